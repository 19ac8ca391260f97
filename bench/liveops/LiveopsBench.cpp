// The LiveOps library as users feel it: an inbox of 100 posts fetched with a cold cache from an
// emulator that answers each request after 20 ms (at most five downloads in flight, so the floor
// is ceil(100 / 5) x 20 ms = 400 ms; the "vs_limit" counter is the measured time over that
// floor), and a 20 KB post body cut into blocks and converted to label markup.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/liveops/LiveopsMessaging.h"
#include "app/liveops/PostBlocks.h"
#include "emulator/Server.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/net/WebRequest.h"
#include "platform/engine/services/SettingsStore.h"
#include "platform/engine/services/TemporaryFolder.h"

namespace {

using namespace Vantor;
using namespace Vantor::Dadadez::Messaging;

// Compares fetching an inbox through LiveopsMessaging with fetching the same files through bare
// web requests, and separately times the conversion of a long HTML body. Both fetch benchmarks
// write the posts to a temporary folder, serve them from a local emulator with a fixed delay per
// request, and tick a runtime on the main thread until everything has arrived. The first starts a
// routine on a host component and waits for its callback; the second keeps its own window of five
// requests. The conversion benchmark uses neither server nor runtime.
constexpr int k_posts = 100;
constexpr int k_delayMs = 20;

// Empty on purpose: the fetch is a routine, and a routine needs a component to run on.
class Host final : public Engine::Component {};

// The id, group, version and status agree with the index entry that BM_LiveopsFetch100Posts adds
// for the same number. Sort orders repeat from 0 to 6, so posts 1 and 8 both get 1 and sorting has
// ties to settle.
std::string PostText(int i) {
    return R"({"id": "post)" + std::to_string(i) +
           R"(", "group": "bench", "version": 1, "status": "live", "title": "Post",
        "startDatetime": 1, "endDatetime": 2000000000, "sortOrder": )" +
           std::to_string(i % 7) +
           R"(, "translations": [{"languageCode": "en", "subject": "S", "body": "<p>Body</p>"}]})";
}

// `count` posts written as files under a temporary folder and served by an emulator that answers
// each content request after `delayMs`, with the index that names them. `error` says why the
// emulator did not start.
struct ServedPosts {
    ServedPosts(const char* folderName, int count, int delayMs) : folder(folderName) {
        const auto content = folder.Path() / "content";
        std::filesystem::create_directories(content / "liveops" / "posts");
        index->posts.emplace();
        for (int i = 0; i < count; ++i) {
            const std::string name = "post" + std::to_string(i) + ".json";
            std::ofstream(content / "liveops" / "posts" / name) << PostText(i);
            index->posts->push_back(
                {.group = "bench", .version = 1, .status = "live", .filename = name});
        }
        Emulator::Options options;
        options.dataDir = folder.Path() / "emulator";
        options.contentDir = content;
        options.contentDelayMs = delayMs;
        const auto started = server.Start(options);
        if (!started.ok) {
            error = started.error;
            return;
        }
        baseUrl = started.baseUrl;
        index->baseUrl = baseUrl + "/content/liveops/posts/";
    }

    Engine::TemporaryFolder folder;
    Emulator::Server server;
    std::shared_ptr<RichInboxIndex> index = std::make_shared<RichInboxIndex>();
    std::string baseUrl;
    std::string error;
};

void BM_LiveopsFetch100Posts(benchmark::State& state) {
    ServedPosts served("vantor-bench-liveops", k_posts, k_delayMs);
    if (!served.error.empty()) {
        state.SkipWithError(served.error.c_str());
        return;
    }
    const auto& folder = served.folder;
    const auto& index = served.index;

    auto clock = std::make_shared<Engine::RealClock>();
    Engine::Runtime runtime{clock};
    auto* host = runtime.CreateObject("host")->AddComponent<Host>();
    Engine::WebClient client;
    int run = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        MessagingEnvironment env;
        env.clock = std::make_shared<SystemMessagingClock>();
        env.settings = std::make_shared<Engine::SettingsStore>(folder.Path() / "settings.json");
        env.persistentDataPath = (folder.Path() / ("data" + std::to_string(run++))).string();
        env.webClient = &client;
        LiveopsMessaging messaging(host, env);
        size_t delivered = 0;
        bool done = false;
        const auto begin = std::chrono::steady_clock::now();
        host->StartRoutine(messaging.FetchMessages(
            [&](const PostList& posts) {
                delivered = posts.size();
                done = true;
            },
            index, std::make_shared<RichInboxFetchOptions>(30.0f)));
        while (!done) {
            runtime.Tick();
            if (runtime.queue()->Pending() == 0) std::this_thread::yield();
        }
        totalSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        host->StopAllRoutines();  // the cache clean-ups
        if (delivered != k_posts) state.SkipWithError("not every post arrived");
    }
    const double floorSeconds = std::ceil(k_posts / 5.0) * k_delayMs / 1000.0;
    state.counters["vs_limit"] =
        totalSeconds / static_cast<double>(state.iterations()) / floorSeconds;
    state.counters["peak_in_flight"] = served.server.PeakContentRequests();
}
BENCHMARK(BM_LiveopsFetch100Posts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same 100 downloads through the engine's web requests alone, five at a time: what the
// server and the network cost without the library.
void BM_RawFetch100PostsBaseline(benchmark::State& state) {
    ServedPosts served("vantor-bench-liveops-raw", k_posts, k_delayMs);
    if (!served.error.empty()) {
        state.SkipWithError(served.error.c_str());
        return;
    }
    auto clock = std::make_shared<Engine::RealClock>();
    Engine::Runtime runtime{clock};
    Engine::WebClient client;
    for (auto _ : state) {
        int next = 0;
        int finished = 0;
        std::vector<Engine::WebRequest> inFlight;
        auto startOne = [&] {
            auto request = Engine::WebRequest::Get(served.baseUrl + "/content/liveops/posts/post" +
                                                   std::to_string(next++) + ".json?version=1");
            request.Send(client);
            inFlight.push_back(std::move(request));
        };
        while (next < 5) startOne();
        while (finished < k_posts) {
            runtime.Tick();
            for (size_t i = 0; i < inFlight.size();) {
                if (!inFlight[i].IsDone()) {
                    ++i;
                    continue;
                }
                ++finished;
                inFlight.erase(inFlight.begin() + static_cast<long>(i));
                if (next < k_posts) startOne();
            }
            if (runtime.queue()->Pending() == 0) std::this_thread::yield();
        }
    }
}
BENCHMARK(BM_RawFetch100PostsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same inbox read again from a warm cache: every post is on disk, so the fetch needs no
// network and should not spread over frames. "frames" counts the runtime ticks from the start of
// the fetch to its results.
void BM_LiveopsWarmFetch(benchmark::State& state) {
    const int posts = static_cast<int>(state.range(0));
    ServedPosts served("vantor-bench-liveops-warm", posts, 0);
    if (!served.error.empty()) {
        state.SkipWithError(served.error.c_str());
        return;
    }
    const auto& folder = served.folder;
    const auto& index = served.index;

    auto clock = std::make_shared<Engine::RealClock>();
    Engine::Runtime runtime{clock};
    auto* host = runtime.CreateObject("host")->AddComponent<Host>();
    Engine::WebClient client;
    MessagingEnvironment env;
    env.clock = std::make_shared<SystemMessagingClock>();
    env.settings = std::make_shared<Engine::SettingsStore>(folder.Path() / "settings.json");
    env.persistentDataPath = (folder.Path() / "data").string();
    env.webClient = &client;
    LiveopsMessaging messaging(host, env);
    // Returns the ticks the fetch took, or -1 when not every post arrived.
    auto fetch = [&] {
        size_t delivered = 0;
        bool done = false;
        host->StartRoutine(messaging.FetchMessages(
            [&](const PostList& list) {
                delivered = list.size();
                done = true;
            },
            index, std::make_shared<RichInboxFetchOptions>(30.0f)));
        int ticks = 0;
        while (!done) {
            runtime.Tick();
            ++ticks;
            if (runtime.queue()->Pending() == 0) std::this_thread::yield();
        }
        host->StopAllRoutines();  // the cache clean-ups
        runtime.Tick();           // the next frame, which lets the stopped ones go
        return delivered == static_cast<size_t>(posts) ? ticks : -1;
    };
    if (fetch() < 0) {  // fills the cache
        state.SkipWithError("the cold fetch lost posts");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        const int ticks = fetch();
        if (ticks < 0) {
            state.SkipWithError("not every post arrived");
            break;
        }
        frames += ticks;
    }
    state.counters["frames"] =
        static_cast<double>(frames) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_LiveopsWarmFetch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Filtering and sorting a large inbox: every post carries an app-version filter and passes.
void BM_FilterPosts(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    PostList posts;
    for (int i = 0; i < count; ++i) {
        auto post = std::make_shared<RichInboxPost>();
        post->id = "post" + std::to_string(i);
        post->group = "bench";
        post->version = 1;
        post->status = "live";
        post->startDatetime = 1;
        post->endDatetime = 2000000000;
        post->sortOrder = i % 7;
        post->gameVersion = i % 2 ? ">=1.2.0" : "<9.10.3";
        post->platforms = {"Android", "iOS"};
        post->translations.emplace_back().languageCode = "en";
        posts.push_back(std::move(post));
    }
    MessagingEnvironment env;
    env.clock = std::make_shared<SystemMessagingClock>();
    env.appVersion = "4.12.1";
    LiveopsMessaging messaging(nullptr, env);
    auto options = std::make_shared<RichInboxFetchOptions>(30.0f);
    options->SetUtcTimeSeconds(1000);
    messaging.SetOptions(options);
    for (auto _ : state) {
        auto kept = LiveopsMessaging::SortPosts(messaging.FilterPosts(posts));
        if (kept.size() != posts.size()) state.SkipWithError("posts were filtered out");
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_FilterPosts)->Arg(10000)->Unit(benchmark::kMillisecond);

std::string Body20KB() {
    std::string body;
    int i = 0;
    // Whole sections are appended until the size reaches 20,480 bytes, so the body ends up
    // slightly longer than that and never stops inside a tag.
    while (body.size() < 20 * 1024) {
        body += "<h2>Section " + std::to_string(i) +
                "</h2>"
                "<p style=\"color: rgb(20, 40, 200); text-align: center\">Some <b>bold</b>, "
                "<em>stressed</em> &amp; <span style=\"color: red\">red</span> words.</p>"
                "<ul><li>First point</li>\n<li>Second <strong>point</strong></li></ul>"
                "<img src=\"https://cdn.example/pic" +
                std::to_string(i) +
                ".png\">"
                "<p>More text with <a href=\"https://vantor.example/x?gamePromoted=skyfarm&amp;n=" +
                std::to_string(i) + "\">a link</a> inside.</p>";
        ++i;
    }
    return body;
}

void BM_LiveopsConvert20KBody(benchmark::State& state) {
    const std::string body = Body20KB();
    size_t markup = 0;
    for (auto _ : state) {
        const auto blocks = ParseHtml(body, "en", "bench", nullptr, true);
        // Checking the type first is what makes the static_cast valid; blocks of other types add
        // nothing to the sum.
        for (const auto& block : blocks)
            if (block->Type() == IRichInboxPostBlock::BlockType::RichText)
                markup += static_cast<const RichTextBlock&>(*block).RichLabelText().size();
        benchmark::DoNotOptimize(markup);
    }
    // Throughput is counted in bytes of HTML read, not of markup produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_LiveopsConvert20KBody)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
