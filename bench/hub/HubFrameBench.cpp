// The hub with a large catalogue: building every carousel and tile from a generated index of
// 2,000 games in 200 carousels, and one frame of the hub with all those tiles present.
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
#include "app/host/HostServices.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "platform/engine/ui/UiComponents.h"
#include "platform/engine/video/VideoPlayer.h"

namespace {

using namespace Vantor;

// Measures what a large catalogue costs the hub. GeneratedIndex writes the catalogue as JSON,
// HubBench brings up a runtime with the hub scene and a cache folder full of icons, and Build
// turns the parsed index into carousel rows. BM_HubBuild times parsing and building on a fresh
// HubBench in each iteration, while BM_HubFrame builds once untimed, lets the screen settle and
// then times single ticks. App time comes from a manual clock, so it has to be advanced before
// each tick.
constexpr int kGames = 2000;
constexpr int kCarousels = 200;
constexpr int kTilesPerCarousel = 20;
constexpr int kIcons = 40;  // distinct icon files, all already in the cache

// The number wraps at kIcons, so game 40 shares 0.png with game 0 and game 1999 gets 39.png. The
// path after the host mirrors the content/icons folder that HubBench fills, so the two must change
// together.
std::string IconUrl(int i) {
    return "http://127.0.0.1:9/content/icons/" + std::to_string(i % kIcons) + ".png";
}

std::string GeneratedIndex() {
    std::string json = R"({"indexVersion": 1, "games": [)";
    for (int g = 0; g < kGames; ++g) {
        // Games 9, 19, 29 and so on are marked, 200 of the 2,000.
        const bool soon = g % 10 == 9;
        json += (g ? "," : "") + std::string(R"({"id": "game)") + std::to_string(g) +
                R"(", "displayName": "Game )" + std::to_string(g) + R"(", "iconPath": ")" +
                IconUrl(g) + R"(", "commingSoon": )" + (soon ? "true" : "false") + "}";
    }
    json += R"(], "carousels": [)";
    // Order runs against the document: carousel 0 gets 200 and carousel 199 gets 1, so an
    // ascending sort has to reverse the list.
    for (int c = 0; c < kCarousels; ++c) {
        json +=
            (c ? "," : "") + std::string(R"({"id": "c)") + std::to_string(c) + R"(", "order": )" +
            std::to_string(kCarousels - c) +
            R"(, "carouselTranslation": [{"languageCode": "en", "title": "Carousel"}], "games": [)";
        // 200 carousels of 20 tiles need 4,000 entries, so the ids wrap and each game is listed
        // twice: carousel 99 ends with game1999 and carousel 100 starts again at game0.
        for (int t = 0; t < kTilesPerCarousel; ++t)
            json += (t ? "," : "") + std::string("\"game") +
                    std::to_string((c * kTilesPerCarousel + t) % kGames) + "\"";
        json += "]}";
    }
    return json + "]}";
}

// Members are destroyed in reverse order, so the runtime goes before the clock, the temporary
// folder and the log sink that were set up for it.
struct HubBench {
    HubBench() : sink(std::make_shared<Engine::CaptureSink>()), scoped(sink) {
        Engine::RegisterUiComponents();
        Engine::RegisterVideoComponents();
        RegisterCatalogueComponents();
        RegisterGamePageComponents();
        Engine::RuntimeOptions options;
        options.contentDir = VANTOR_CONTENT_DIR;
        runtime = std::make_unique<Engine::Runtime>(clock, options);
        runtime->Provide(std::make_shared<AppServices>());
        ProvideHostServices(*runtime, nullptr);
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
        ParseIndex(document, index);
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
    const std::string document = GeneratedIndex();
    Index index;
};

void BM_HubBuild(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<HubBench>();
        state.ResumeTiming();
        // Parsed again here so that parsing counts in the measured time; the constructor's own
        // parse ran while the timer was paused.
        Index index;
        ParseIndex(bench->document, index);
        bench->index = std::move(index);
        benchmark::DoNotOptimize(bench->Build());
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    state.counters["tiles"] = kCarousels * kTilesPerCarousel;
}
BENCHMARK(BM_HubBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HubFrame(benchmark::State& state) {
    HubBench bench;
    const size_t tiles = bench.Build();
    // Settle: first updates, disk reads and decodes of the cached icons.
    for (int i = 0; i < 30; ++i) {
        // The manual clock stands still between calls, so these 30 ticks cover exactly half a
        // second of app time.
        bench.clock->Advance(1.0 / 60);
        bench.runtime->Tick();
    }
    for (auto _ : state) {
        bench.clock->Advance(1.0 / 60);
        bench.runtime->Tick();
    }
    state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_HubFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
