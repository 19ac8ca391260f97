// The simulator's hub frame, headless (the software renderer, which keeps its pixels, so only
// what changed is drawn again): the app on the real hub scene with the sample catalogue, every
// icon arrived. One frame is the app's and engine's step plus the renderer's.
// - BM_SimulatorHubFrame: the hub as it comes up, its first featured video playing.
// - BM_SimulatorIdleFrame: nothing moving and no video: the screen is recorded, not drawn.
// - BM_SimulatorVideoFrame: only the featured video changes: its rectangle is drawn again.
// - BM_SimulatorFullRedraw (and the older BM_SimulatorHubRedraw): every pixel drawn each frame,
//   the cost of a frame where everything changed.
// "drawn_share" is the mean share of the screen's pixels drawn per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

#include "app/catalogue/hubScreen.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/videoStream.h"
#include "app/host/AppBootstrap.h"
#include "app/host/AppHost.h"
#include "emulator/Server.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "platform/engine/video/VideoPlayer.h"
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
        renderer->SetPartialRedraw(true);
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
        const auto area = renderer->lastDrawnArea();
        drawnShare += static_cast<double>(area.width) * area.height / (1080.0 * 1920.0);
    }
    // The streams that keep the videos going stop first, or they start them again.
    void PauseVideos() {
        for (auto* stream : runtime->FindObjectsOfType<videoStream>()) stream->SetEnabled(false);
        for (auto* player : runtime->FindObjectsOfType<Engine::VideoPlayer>()) player->Pause();
    }
    int PlayingVideos() const {
        int playing = 0;
        for (auto* player : runtime->FindObjectsOfType<Engine::VideoPlayer>())
            playing += player->IsPlaying() ? 1 : 0;
        return playing;
    }
    double TakeDrawnShare(int64_t frames) {
        const double share = drawnShare / static_cast<double>(std::max<int64_t>(1, frames));
        drawnShare = 0;
        return share;
    }
    double drawnShare = 0;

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

void BM_SimulatorIdleFrame(benchmark::State& state) {
    HubOnScreen hub;
    if (!hub.ready) return state.SkipWithError("the hub did not come up");
    hub.PauseVideos();
    for (int i = 0; i < 10; ++i) hub.Frame();
    hub.TakeDrawnShare(1);
    for (auto _ : state) hub.Frame();
    state.counters["drawn_share"] = hub.TakeDrawnShare(state.iterations());
    state.counters["videos_playing"] = hub.PlayingVideos();
}
BENCHMARK(BM_SimulatorIdleFrame)->Unit(benchmark::kMillisecond);

void BM_SimulatorVideoFrame(benchmark::State& state) {
    HubOnScreen hub;
    if (!hub.ready) return state.SkipWithError("the hub did not come up");
    if (hub.PlayingVideos() == 0) return state.SkipWithError("no featured video plays");
    hub.TakeDrawnShare(1);
    for (auto _ : state) hub.Frame();
    state.counters["drawn_share"] = hub.TakeDrawnShare(state.iterations());
    state.counters["videos_playing"] = hub.PlayingVideos();
}
BENCHMARK(BM_SimulatorVideoFrame)->Unit(benchmark::kMillisecond);

void BM_SimulatorFullRedraw(benchmark::State& state) {
    HubOnScreen hub;
    if (!hub.ready) return state.SkipWithError("the hub did not come up");
    for (auto _ : state) {
        hub.clock->Advance(1.0 / 60);
        hub.runtime->Tick();
        hub.renderer->Redraw(*hub.runtime);
    }
}
BENCHMARK(BM_SimulatorFullRedraw)->Unit(benchmark::kMillisecond);

// The older name of the same measurement, kept so earlier figures can be compared.
void BM_SimulatorHubRedraw(benchmark::State& state) {
    BM_SimulatorFullRedraw(state);
}
BENCHMARK(BM_SimulatorHubRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
