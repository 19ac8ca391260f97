// The simulator's idle hub frame, headless (the software renderer): the app on the real
// hub scene with the sample catalogue, every icon arrived, nothing moving. One frame is the app's
// and engine's step plus the renderer's: an unchanged screen is recorded but not drawn again
// (BM_SimulatorHubFrame); BM_SimulatorHubRedraw draws it anyway, the cost of a frame that changed.
#include <benchmark/benchmark.h>

#include <optional>

#include "app/catalogue/hubScreen.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/host/AppBootstrap.h"
#include "app/host/AppHost.h"
#include "emulator/Server.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "runner/sim/Display.h"
#include "runner/sim/Renderer.h"
#include "runner/sim/Simulator.h"

namespace {

using namespace Vantor;

// The app as vantor-hub runs it, on a fresh phone, taken to the hub once start-up has settled.
struct HubOnScreen {
    HubOnScreen() : display(1080, 1920) {
        const std::filesystem::path content = VANTOR_CONTENT_DIR;
        Emulator::Options backend;
        backend.dataDir = folder.Path() / "backend";
        backend.contentDir = content;
        const auto started = emulator.Start(backend);
        if (!started.ok) return;
        runtime.emplace(clock,
                        Engine::RuntimeOptions{.contentDir = content, .screenSize = {1080, 1920}});
        RegisterAppComponents(Engine::ComponentRegistry::Global());
        AppBootstrapOptions app;
        app.contentDir = content;
        app.deviceDir = folder.Path() / "phone";
        app.backendUrl = started.baseUrl;
        ConfigureApp(*runtime, app);
        runtime->LoadScene(0);
        ready = runtime->TickUntil(
            [] {
                auto* system = zirivaDadoSystem::Instance();
                return system && system->IsInit() && system->m_remoteConfigCompleted;
            },
            20000);
        ready =
            ready && runtime->LoadScene(1) &&
            runtime->TickUntil(
                [] { return hubScreen::Instance() && hubScreen::Instance()->GetInit(); }, 20000);
        renderer.emplace(display.renderer(), Runner::DefaultVisuals());
        // Icons arrive, animations end.
        for (int i = 0; i < 600; ++i) Frame();
    }
    ~HubOnScreen() {
        renderer.reset();
        if (runtime) ShutdownApp();
        runtime.reset();
        Engine::WebClient::Shared().CloseConnections();
        emulator.Stop();
    }
    void Frame() {
        clock->Advance(1.0 / 60);
        runtime->Tick();
        renderer->Draw(*runtime);
    }

    Engine::TemporaryFolder folder{"simbench"};
    Emulator::Server emulator;
    std::shared_ptr<Engine::ManualClock> clock = std::make_shared<Engine::ManualClock>();
    std::optional<Engine::Runtime> runtime;
    Runner::HeadlessDisplay display;
    std::optional<Runner::Renderer> renderer;
    bool ready = false;
};

void BM_SimulatorHubFrame(benchmark::State& state) {
    HubOnScreen hub;
    if (!hub.ready) return state.SkipWithError("the hub did not come up");
    for (auto _ : state) hub.Frame();
    state.counters["texts"] = static_cast<double>(hub.renderer->drawnTexts().size());
}
BENCHMARK(BM_SimulatorHubFrame)->Unit(benchmark::kMillisecond);

void BM_SimulatorHubRedraw(benchmark::State& state) {
    HubOnScreen hub;
    if (!hub.ready) return state.SkipWithError("the hub did not come up");
    for (auto _ : state) {
        hub.clock->Advance(1.0 / 60);
        hub.runtime->Tick();
        hub.renderer->Redraw(*hub.runtime);
    }
}
BENCHMARK(BM_SimulatorHubRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
