#pragma once
// The one wait of the tests: frames (or a bare main-thread queue) run until a condition holds,
// bounded in frames and in wall time instead of sleeping. Network answers arrive on other threads,
// so between frames the pump lets them in: it yields, or with a `settle` bound polls until the
// queue has work.

#include <chrono>
#include <thread>

#include "platform/engine/core/Clock.h"
#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Testing {

template <class Condition>
bool PumpUntil(Engine::MainThreadQueue& queue, Condition condition,
               std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        queue.Drain();
        if (condition()) return true;
        std::this_thread::yield();
    }
    queue.Drain();
    return condition();
}

struct FrameBounds {
    int maxFrames = 20000;
    double realSeconds = 10;
    double dt = 1.0 / 60;                 // manual time per frame; 0 keeps it standing still
    std::chrono::milliseconds settle{0};  // per frame, at most this long waiting for work
};

// Frames of `dt` on the manual clock until `done` holds; false when a bound ran out first.
template <class Condition>
bool PumpFrames(Engine::Runtime& runtime, Engine::ManualClock& clock, Condition done,
                FrameBounds bounds = {}) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(bounds.realSeconds));
    for (int frame = 0; frame < bounds.maxFrames; ++frame) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        clock.Advance(bounds.dt);
        runtime.Tick();
        const auto settled = std::chrono::steady_clock::now() + bounds.settle;
        do {
            if (runtime.queue()->Pending() != 0 || done()) break;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < settled);
    }
    return done();
}

// Exactly `frames` frames of `dt`, whatever arrives.
inline void RunFrames(Engine::Runtime& runtime, Engine::ManualClock& clock, int frames,
                      double dt = 1.0 / 60) {
    for (int i = 0; i < frames; ++i) {
        clock.Advance(dt);
        runtime.Tick();
    }
}

}  // namespace Vantor::Testing
