// vantor-hub: the app on the desktop. Starts the embedded backend emulator on loopback, wires the
// app to it, loads the sign-in scene and runs the frame loop on the real clock.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "app/core/AppBootstrap.h"
#include "emulator/Server.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/services/DataFolder.h"

using namespace Vantor;

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

struct Options {
    bool headless = false;
    std::filesystem::path device;
    double seconds = 0;    // 0: until stopped
    std::string language;  // empty: the environment's locale
    int width = 1080;
    int height = 1920;
};

int Run(const Options& options) {
    Engine::Logger::Get().AddSink(std::make_shared<Engine::StderrSink>());
    const std::filesystem::path content = VANTOR_CONTENT_DIR;
    std::filesystem::create_directories(options.device);

    Emulator::Server backend;
    Emulator::Options backendOptions;
    backendOptions.dataDir = options.device / "backend";
    backendOptions.contentDir = content;
    const auto started = backend.Start(backendOptions);
    if (!started.ok) {
        Engine::Log::Error("vantor-hub: the backend emulator did not start: " + started.error);
        return 1;
    }
    Engine::Log::Debug("vantor-hub: backend at " + started.baseUrl);

    Engine::Runtime runtime{std::make_shared<Engine::RealClock>(),
                            Engine::RuntimeOptions{.contentDir = content}};
    RegisterAppComponents(Engine::ComponentRegistry::Global());
    AppBootstrapOptions app;
    app.contentDir = content;
    app.deviceDir = options.device / "phone";
    app.backendUrl = started.baseUrl;
    app.device.localeTag = options.language;
    app.device.screen = {.width = options.width,
                         .height = options.height,
                         .orientation = options.width > options.height
                                            ? Engine::ScreenOrientation::LandscapeLeft
                                            : Engine::ScreenOrientation::Portrait};
    ConfigureApp(runtime, app);

    runtime.LoadScene(0);
    if (runtime.targetFrameRate() <= 0) runtime.SetTargetFrameRate(60);
    const auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
        const auto frameStart = std::chrono::steady_clock::now();
        if (options.seconds > 0 &&
            std::chrono::duration<double>(frameStart - start).count() >= options.seconds)
            break;
        runtime.Tick();
        const int fps = runtime.targetFrameRate() > 0 ? runtime.targetFrameRate() : 60;
        std::this_thread::sleep_until(frameStart + std::chrono::microseconds(1'000'000 / fps));
    }
    Engine::Log::Debug("vantor-hub: stopped after " + std::to_string(Engine::Time::frameCount()) +
                       " frames");
    ShutdownApp();
    backend.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Vantor+ hub on the desktop"};
    Options options;
    std::string device;
    cli.add_flag("--headless", options.headless, "run without a window");
    cli.add_option("--device", device,
                   "the simulated device's data folder (a fresh folder is a first install)");
    cli.add_option("--seconds", options.seconds, "stop after this many seconds (0: until stopped)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--language", options.language,
                   "the device locale, e.g. en, fr-FR, ar (default: the environment's)");
    cli.add_option("--width", options.width, "screen width in pixels")->check(CLI::PositiveNumber);
    cli.add_option("--height", options.height, "screen height in pixels")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(cli, argc, argv);
    options.device =
        device.empty() ? Engine::DataFolder::DefaultDeviceFolder() : std::filesystem::path(device);
    // The window comes with the simulator; until then every run is headless.
    options.headless = true;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return Run(options);
}
