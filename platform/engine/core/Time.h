#pragma once
// Frame time of the running engine (main thread only). Scaled values follow the time scale;
// unscaled and real-time values do not. Everything reads 0 when no runtime runs.

#include <cstdint>

namespace Vantor::Engine {

struct Time {
    static double time();                  // scaled seconds since start-up, at the frame's start
    static double unscaledTime();          // unscaled seconds since start-up, at the frame's start
    static double realtimeSinceStartup();  // the clock now
    static float deltaTime();              // scaled seconds since the previous frame
    static float unscaledDeltaTime();
    static int64_t frameCount();
    static float timeScale();
    static void SetTimeScale(float scale);
};

}  // namespace Vantor::Engine
