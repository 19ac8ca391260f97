// Parsing a large catalogue index: the cost the hub pays once per build, on the main thread.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/catalogue/IndexParser.h"

namespace {

// Quotes without escaping, so the text must hold no quote, backslash or control character; the
// callers here pass only made-up ids, names and addresses.
std::string Q(const std::string& text) {
    return "\"" + text + "\"";
}

// One game entry with three translations of three screenshots each. CarouselJson and the featuring
// in MakeIndex refer to games by the same "game" plus number, so the id pattern must change in all
// three places together.
std::string GameJson(int i) {
    const auto id = "game" + std::to_string(i);
    const auto media = "https://cdn.example/media/" + id;
    std::string translations;
    for (const char* code : {"en", "fr", "es"}) {
        if (!translations.empty()) translations += ",";
        translations +=
            "{\"languageCode\":" + Q(code) + ",\"languageName\":\"L\",\"title\":" + Q(id) +
            ",\"description\":\"A long description of the game " + id +
            " that runs for a sentence or two.\",\"videoStreamUrl\":" + Q(media + "/v.mp4") +
            ",\"videoSplashUrl\":" + Q(media + "/s.mp4") + ",\"screenshotPaths\":[" +
            Q(media + "/1.jpg") + "," + Q(media + "/2.jpg") + "," + Q(media + "/3.jpg") + "]}";
    }
    return "{\"id\":" + Q(id) + ",\"displayName\":" + Q("Game " + std::to_string(i)) +
           ",\"group\":\"g\",\"status\":\"live\",\"version\":3,\"iconPath\":" +
           Q(media + "/icon.png") +
           ",\"iconPathComingSoon\":\"\",\"portrait\":" + (i % 2 ? "true" : "false") +
           ",\"rating\":\"plus_12\",\"appSize\":\"120\",\"appDeveloper\":\"Studio\","
           "\"gameCategory\":{\"id\":\"c\",\"categoryName\":\"puzzle\",\"description\":\"d\","
           "\"gameCategoryTranslation\":[{\"languageCode\":\"en\",\"languageName\":\"English\","
           "\"title\":\"Puzzle\"}]},\"gameTranslation\":[" +
           translations +
           "],\"gameAvailableLanguages\":[{\"id\":\"en\",\"name\":\"English\"},{\"id\":\"fr\","
           "\"name\":\"French\"}],\"dynamicLink\":" +
           Q("https://link.example/" + id + "?gamePromoted=" + id) +
           ",\"gameNameInternal\":" + Q(id) +
           ",\"appIdIos\":\"123\",\"urlScheme\":" + Q(id + "://") +
           ",\"commingSoon\":false,\"preRegistrationAvailable\":false}";
}

// Lists twenty consecutive games starting at i * 7: carousel 3 of 200 games holds game21 to
// game40, and neighbours share thirteen. The remainder keeps each id within the games present, so
// `games` must be above zero.
std::string CarouselJson(int i, int games) {
    std::string ids;
    for (int k = 0; k < 20; ++k) {
        if (k) ids += ",";
        ids += Q("game" + std::to_string((i * 7 + k) % games));
    }
    // The order repeats after 17 carousels, so 0 and 17 tie; each fifth carousel, from 0 on, has
    // its last flag true.
    return "{\"id\":" + Q("c" + std::to_string(i)) +
           ",\"displayName\":\"C\",\"group\":\"g\",\"status\":\"live\",\"iconPath\":\"\","
           "\"version\":1,\"order\":" +
           std::to_string(i % 17) +
           ",\"carouselTranslation\":[{\"languageCode\":\"en\",\"languageName\":\"English\","
           "\"title\":\"T\",\"subtitle\":\"S\"}],\"games\":[" +
           ids + "],\"commingSoon\":" + (i % 5 == 0 ? "true" : "false") + "}";
}

// Needs at least one game, because the featuring always names game0.
std::string MakeIndex(int games, int carousels) {
    std::string doc = "{\"indexVersion\":1,\"baseUrl\":\"https://cdn.example/\",\"games\":[";
    for (int i = 0; i < games; ++i) doc += (i ? "," : "") + GameJson(i);
    doc += "],\"carousels\":[";
    for (int i = 0; i < carousels; ++i) doc += (i ? "," : "") + CarouselJson(i, games);
    doc += "],\"featurings\":[{\"gameId\":\"game0\",\"videoUrl\":\"https://cdn.example/v.mp4\"}]}";
    return doc;
}

void BM_ParseIndex(benchmark::State& state) {
    // Built once, outside the timed loop, so only parsing is measured. The Index is new in each
    // round, and its destruction falls within the timed part.
    const auto doc = MakeIndex(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        Vantor::Index index;
        const auto result = Vantor::ParseIndex(doc, index);
        // SkipWithError does not leave the function: the rest of this round still runs, and the
        // loop then ends at its next check.
        if (!result) state.SkipWithError(result.error().message.c_str());
        benchmark::DoNotOptimize(index.games.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(doc.size()));
    state.counters["doc_bytes"] = static_cast<double>(doc.size());
}
// The arguments are games, then carousels. The second pair is ten times the first in both, which
// shows whether the cost grows in line with the document.
BENCHMARK(BM_ParseIndex)->Args({200, 20})->Args({2000, 200})->Unit(benchmark::kMillisecond);

// The yardstick: a plain nlohmann parse of the same bytes into its own tree, nothing more.
void BM_NlohmannParse(benchmark::State& state) {
    const auto doc = MakeIndex(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // The last argument turns exceptions off, so malformed text comes back as a discarded
        // value, tested next.
        auto tree = nlohmann::json::parse(doc, nullptr, false);
        if (tree.is_discarded()) state.SkipWithError("not JSON");
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(doc.size()));
}
// The same pairs as for BM_ParseIndex, so the two results can be compared row by row.
BENCHMARK(BM_NlohmannParse)->Args({200, 20})->Args({2000, 200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
