// The hub with a large catalogue: building every carousel and tile from a generated index (the
// argument is the number of tiles, in 200 carousels, one game for every two tiles), and one idle
// frame of the hub with all those tiles present. Both should grow with the tiles at most
// linearly (the build) or not at all (the idle frame).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/catalogue/CarouselContainer.h"
#include "app/catalogue/CarouselRow.h"
#include "app/catalogue/IndexParser.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/AppServices.h"
#include "app/gamepage/GamePageComponents.h"
#include "app/host/HostDependencies.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/UiComponents.h"
#include "platform/engine/video/VideoPlayer.h"

namespace {

using namespace Vantor;

constexpr int kCarousels = 200;
constexpr int kIcons = 40;  // distinct icon files, all already in the cache

// The number wraps at kIcons, so game 40 shares 0.png with game 0 and game 1999 gets 39.png. The
// path after the host mirrors the content/icons folder that HubBench fills, so the two must change
// together.
std::string IconUrl(int i) {
    return "http://127.0.0.1:9/content/icons/" + std::to_string(i % kIcons) + ".png";
}

std::string GeneratedIndex(int tiles) {
    const int games = tiles / 2;
    const int perCarousel = tiles / kCarousels;
    std::string json = R"({"indexVersion": 1, "games": [)";
    for (int g = 0; g < games; ++g) {
        const bool soon = g % 10 == 9;
        json += (g ? "," : "") + std::string(R"({"id": "game)") + std::to_string(g) +
                R"(", "displayName": "Game )" + std::to_string(g) + R"(", "iconPath": ")" +
                IconUrl(g) + R"(", "commingSoon": )" + (soon ? "true" : "false") + "}";
    }
    json += R"(], "carousels": [)";
    for (int c = 0; c < kCarousels; ++c) {
        json +=
            (c ? "," : "") + std::string(R"({"id": "c)") + std::to_string(c) + R"(", "order": )" +
            std::to_string(kCarousels - c) +
            R"(, "carouselTranslation": [{"languageCode": "en", "title": "Carousel"}], "games": [)";
        for (int t = 0; t < perCarousel; ++t)
            json += (t ? "," : "") + std::string("\"game") +
                    std::to_string((c * perCarousel + t) % games) + "\"";
        json += "]}";
    }
    return json + "]}";
}

struct HubBench {
    explicit HubBench(int tiles)
        : sink(std::make_shared<Engine::CaptureSink>()),
          scoped(sink),
          document(GeneratedIndex(tiles)) {
        Engine::RegisterUiComponents();
        Engine::RegisterVideoComponents();
        RegisterCatalogueComponents();
        RegisterGamePageComponents();
        Engine::RuntimeOptions options;
        options.contentDir = VANTOR_CONTENT_DIR;
        runtime = std::make_unique<Engine::Runtime>(clock, options);
        runtime->Provide(std::make_shared<AppServices>());
        ProvideHostDependencies(*runtime, nullptr);
        const auto icon =
            std::filesystem::path(VANTOR_CONTENT_DIR) / "media/catalogue/icons/CandyCove.png";
        for (int i = 0; i < kIcons; ++i) {
            const auto file = data.Path() / "content/icons" / (std::to_string(i) + ".png");
            std::filesystem::create_directories(file.parent_path());
            std::filesystem::copy_file(icon, file,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        runtime->LoadSceneFile(VANTOR_HUB_TEST_SCENE, 1);
        hub = hubScreen::Instance();
        hub->SetCachePath(data.Path().string());
        hub->hubPanel->SetActive(true);
        (void)ParseIndex(document, index);
    }
    // Builds every carousel; returns the number of tiles made.
    size_t Build() {
        hub->m_carouselContainer->Populate(index);
        size_t tiles = 0;
        for (auto* row : runtime->FindObjectsOfType<CarouselRow>()) tiles += row->m_games.size();
        return tiles;
    }

    std::shared_ptr<Engine::CaptureSink> sink;
    Engine::ScopedSink scoped;
    Engine::TemporaryFolder data{"hubbench"};
    std::shared_ptr<Engine::ManualClock> clock = std::make_shared<Engine::ManualClock>();
    std::unique_ptr<Engine::Runtime> runtime;
    hubScreen* hub = nullptr;
    const std::string document;
    Index index;
};

void BM_HubBuild(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<HubBench>(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        Index index;
        if (!ParseIndex(bench->document, index)) state.SkipWithError("index refused");
        bench->index = std::move(index);
        benchmark::DoNotOptimize(bench->Build());
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    state.counters["tiles"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_HubBuild)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HubFrame(benchmark::State& state) {
    HubBench bench(static_cast<int>(state.range(0)));
    const size_t tiles = bench.Build();
    // Settle: first updates, disk reads and decodes of the cached icons.
    for (int i = 0; i < 30; ++i) {
        bench.clock->Advance(1.0 / 60);
        bench.runtime->Tick();
    }
    for (auto _ : state) {
        bench.clock->Advance(1.0 / 60);
        bench.runtime->Tick();
    }
    state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_HubFrame)->Arg(4000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// A finger dragging the hub's list up and down over all those tiles: each frame's pointer move
// finds the object under the finger (the raycast) before the drag moves the list.
void BM_HubDragFrame(benchmark::State& state) {
    HubBench bench(static_cast<int>(state.range(0)));
    const size_t tiles = bench.Build();
    for (int i = 0; i < 30; ++i) {
        bench.clock->Advance(1.0 / 60);
        bench.runtime->Tick();
    }
    auto& events = Engine::EventSystem::For(*bench.runtime);
    const Engine::Vector2 size = bench.runtime->screenSize();
    Engine::Vector2 at{size.x / 2, size.y / 2};
    events.PointerDown(at);
    bench.runtime->Tick();
    float step = 12;
    int moves = 0;
    for (auto _ : state) {
        if (++moves % 40 == 0) step = -step;  // back and forth, so the finger stays on the list
        at.y += step;
        events.PointerMove(at);
        bench.clock->Advance(1.0 / 60);
        bench.runtime->Tick();
    }
    events.PointerUp(at);
    bench.runtime->Tick();
    state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_HubDragFrame)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
