// The simulator's idle hub frame, headless (the software renderer): the app signed in on the real
// hub scene with the sample catalogue, every icon arrived, nothing moving. One frame is the app's
// and engine's step plus the renderer's: an unchanged screen is recorded but not drawn again
// (BM_SimulatorHubFrame); BM_SimulatorHubRedraw draws it anyway, the cost of a frame that changed.
#include <benchmark/benchmark.h>

#include "app/catalogue/hubScreen.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Runtime.h"
#include "runner/sim/Display.h"
#include "runner/sim/Renderer.h"
#include "runner/sim/Simulator.h"
#include "tests/app/support/TestWorld.h"

namespace {

using namespace Vantor;

struct HubOnScreen {
    HubOnScreen() : world(Options()), display(1080, 1920) {
        world.Start();
        ready = world.TickUntil([] {
            auto* system = zirivaDadoSystem::Instance();
            return system && system->IsInit() && system->m_remoteConfigCompleted;
        });
        ready = ready && world.runtime().LoadScene(1) && world.TickUntil([] {
            return hubScreen::Instance() && hubScreen::Instance()->GetInit();
        });
        renderer.emplace(display.renderer(), Runner::DefaultVisuals());
        // Icons arrive, animations end.
        for (int i = 0; i < 600; ++i) Frame();
    }
    static Testing::TestWorldOptions Options() {
        Testing::TestWorldOptions options;
        options.startImmediately = false;
        options.screen.width = 1080;
        options.screen.height = 1920;
        return options;
    }
    void Frame() {
        world.clock().Advance(1.0 / 60);
        world.runtime().Tick();
        renderer->Draw(world.runtime());
    }

    Testing::TestWorld world;
    Runner::HeadlessDisplay display;
    std::optional<Runner::Renderer> renderer;
    bool ready = false;
};

void BM_SimulatorHubFrame(benchmark::State& state) {
    HubOnScreen hub;
    if (!hub.ready) state.SkipWithError("the hub did not come up");
    for (auto _ : state) hub.Frame();
    state.counters["texts"] = static_cast<double>(hub.renderer->drawnTexts().size());
}
BENCHMARK(BM_SimulatorHubFrame)->Unit(benchmark::kMillisecond);

void BM_SimulatorHubRedraw(benchmark::State& state) {
    HubOnScreen hub;
    if (!hub.ready) state.SkipWithError("the hub did not come up");
    for (auto _ : state) {
        hub.world.clock().Advance(1.0 / 60);
        hub.world.runtime().Tick();
        hub.renderer->Redraw(hub.world.runtime());
    }
}
BENCHMARK(BM_SimulatorHubRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
