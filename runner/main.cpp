// vantor-hub: runs the app's frame loop on the real clock.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"

using namespace Vantor::Engine;

namespace {

// Spins an object so the loop has something to do until the app's scenes are wired in.
struct Spinner : Component {
    void Update() override { rectTransform().localRotation += 90.0f * Time::deltaTime(); }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--seconds") seconds = std::atof(argv[i + 1]);
    Logger::Get().AddSink(std::make_shared<StderrSink>());
    Runtime runtime{std::make_shared<RealClock>(), RuntimeOptions{.contentDir = VANTOR_CONTENT_DIR}};
    runtime.SetTargetFrameRate(60);
    auto* spinner = runtime.CreateObject("Spinner")->AddComponent<Spinner>();
    const auto frame = std::chrono::microseconds(1'000'000 / runtime.targetFrameRate());
    while (Time::realtimeSinceStartup() < seconds) {
        const auto start = std::chrono::steady_clock::now();
        runtime.Tick();
        std::this_thread::sleep_until(start + frame);
    }
    std::printf("ran %lld frames; spinner at %.0f degrees\n",
                static_cast<long long>(Time::frameCount()), spinner->rectTransform().localRotation);
    return 0;
}
