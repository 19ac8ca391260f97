// The frame loop's cost for a large, mostly idle scene, and the cost of instantiating a prefab.
#include <benchmark/benchmark.h>

#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {
namespace {

// Has no Update of its own, so it stands for the components a frame should spend little on.
struct Idle : Component {
    int value = 0;
    static void Describe(FieldSet<Idle>& f) { f.Field("value", &Idle::value); }
};

// Its Update does next to nothing, so the measurement shows the cost of the call rather than of
// the work.
struct Busy : Component {
    Ref<GameObject> target;
    static void Describe(FieldSet<Busy>& f) { f.Field("target", &Busy::target); }
    void Update() override { counter += 1; }
    int counter = 0;
};

void BuildScene(Runtime& runtime, int objects) {
    // Rows of 100 objects under containers, like carousels of tiles.
    GameObject* container = nullptr;
    for (int i = 0; i < objects; ++i) {
        // Object 0 already meets this condition, so container is set before its first use; object
        // 100 opens row1.
        if (i % 100 == 0) container = runtime.CreateObject("row" + std::to_string(i / 100));
        GameObject* o = runtime.CreateObject("tile" + std::to_string(i), container);
        o->AddComponent<Idle>();
        // Each tile gets two components, and one tile in ten has a Busy: 10000 tiles make 1000
        // Busy and 19000 Idle.
        if (i % 10 == 0)
            o->AddComponent<Busy>();
        else
            o->AddComponent<Idle>();
    }
}

void BM_FrameLoop(benchmark::State& state) {
    Runtime runtime{std::make_shared<ManualClock>()};
    BuildScene(runtime, static_cast<int>(state.range(0)));
    for (auto _ : state) runtime.Tick();
    // Counts tiles only; the 100 row containers come on top.
    state.counters["objects"] = static_cast<double>(state.range(0));
    state.counters["components"] = static_cast<double>(state.range(0) * 2);
}
BENCHMARK(BM_FrameLoop)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Instantiate50(benchmark::State& state) {
    ComponentRegistry::Global().Register<Idle>("Idle");
    ComponentRegistry::Global().Register<Busy>("Busy");
    Runtime runtime{std::make_shared<ManualClock>()};
    GameObject* prefab = runtime.CreateObject("prefab");
    prefab->SetActive(false);
    // 49 children and the root make the 50 objects copied per iteration.
    for (int i = 0; i < 49; ++i) {
        GameObject* child = runtime.CreateObject("child" + std::to_string(i), prefab);
        child->AddComponent<Idle>();
        // Gives every child a reference field to copy as well as plain values.
        child->AddComponent<Busy>()->target = prefab;
    }
    for (auto _ : state) {
        GameObject* copy = runtime.Instantiate(*prefab);
        benchmark::DoNotOptimize(copy);
        // Copies are destroyed each round so they do not pile up; the figure therefore includes
        // the destruction and one frame.
        runtime.Destroy(copy);
        runtime.Tick();
    }
}
BENCHMARK(BM_Instantiate50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Vantor::Engine

BENCHMARK_MAIN();
