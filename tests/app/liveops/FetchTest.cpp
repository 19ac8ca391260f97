// Fetching the sample index from the emulator: cold, warm and stale caches, broken documents,
// the five-download bound as the server counts it, waiting callers and time-outs.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/liveops/CacheFiles.h"
#include "app/liveops/PostBlocks.h"
#include "tests/app/liveops/LiveopsWorld.h"

namespace Vantor::Dadadez::Messaging {
namespace {

using Testing::Ids;
using Testing::LiveopsWorld;

// This is the order in which a caller with the default options of LiveopsWorld gets the sample
// posts. The index has another order: welcome stands first there and last here.
const std::vector<std::string> kSampleOrder = {"skyfarm_harvest", "beachball_newplayer",
                                               "gemrush_event", "legacyquest_return", "welcome"};

TEST(Fetch, SampleIndexColdWarmAndStale) {
    LiveopsWorld world;
    auto index = world.RemoteIndex();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->baseUrl, world.ContentUrl() + "/liveops/posts/");

    // Cold: every post is downloaded and cached.
    auto posts = world.Fetch(index);
    EXPECT_EQ(Ids(posts), kSampleOrder);
    EXPECT_EQ(world.log->Count("[ZAD+] FetchJson() Cache miss: doing a GET on "), 5u);
    EXPECT_TRUE(world.log->Contains("[ZAD+] ParseIndex(): version=7 - baseUrl=" + index->baseUrl +
                                    " posts=5"));
    EXPECT_TRUE(world.log->Contains("[ZAD+] FetchMessages(): completed with 5 messages"));
    EXPECT_TRUE(std::filesystem::exists(world.PostCacheDir() + "welcome.json"));
    // The featured post and four others, all unread.
    EXPECT_EQ(world.messaging->UnreadMessagesCount(), 5);

    // Warm: nothing is downloaded, and the server's files are not even needed.
    world.log->Clear();
    // With the folder gone a post could not be downloaded and would be missing from the result.
    // The index still arrives, because it is read from the server's configuration.
    std::filesystem::remove_all(world.ContentDir() / "liveops" / "posts");
    posts = world.Fetch(world.RemoteIndex());
    EXPECT_EQ(Ids(posts), kSampleOrder);
    EXPECT_EQ(world.log->Count("[ZAD+] FetchJson() Cache hit: "), 5u);
    EXPECT_EQ(world.log->Count("Cache miss"), 0u);
    EXPECT_TRUE(world.lastFetchEndedAtOnce) << "cached posts are read without waiting a frame";

    // Stale: a new version in the index changes the address, so that post alone is fetched again.
    std::filesystem::copy(std::filesystem::path(VANTOR_CONTENT_DIR) / "liveops" / "posts",
                          world.ContentDir() / "liveops" / "posts");
    world.log->Clear();
    index = world.RemoteIndex();
    (*index->posts)[0].version = 2;  // welcome
    posts = world.Fetch(index);
    EXPECT_EQ(posts.size(), 5u);
    EXPECT_EQ(world.log->Count("[ZAD+] FetchJson() Cache miss: doing a GET on "), 1u);
    EXPECT_TRUE(world.log->Contains(
        "[ZAD+] GetPostCache(): Cache URL has changed so we missed the cache: "));
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Warning,
                                    "[ZAD+] FetchJson() index and post mismatch") == false);
    // The cached file also records the address it was downloaded from. The version is part of that
    // address, which is how a new number in the index makes the old copy stale.
    const auto cached = CacheFiles::Read(world.PostCacheDir() + "welcome.json");
    ASSERT_TRUE(cached);
    EXPECT_NE(cached->find("welcome.json?version=2"), std::string::npos);
}

TEST(Fetch, BrokenDocumentsAreLeftOutAndNeverSpoilTheCache) {
    LiveopsWorld world;
    world.WriteContent("liveops/posts/bad.json", "{\"id\": \"bad\", \"version\": \"two\"}");
    // The values present have the right types, so this document is read without error and dropped
    // only by the check for completeness. That is why it reaches the cache while bad.json does
    // not.
    world.WriteContent(
        "liveops/posts/incomplete.json",
        "{\"id\": \"incomplete\", \"group\": \"g\", \"version\": 1, \"status\": \"live\"}");
    auto index = world.RemoteIndex();
    index->posts->push_back({.group = "g", .version = 1, .status = "live", .filename = "bad.json"});
    index->posts->push_back(
        {.group = "g", .version = 1, .status = "live", .filename = "incomplete.json"});
    index->posts->push_back(
        {.group = "g", .version = 1, .status = "live", .filename = "missing.json"});
    // Joined to the cache folder, this name would point one level above it. The check further down
    // looks for the file there.
    index->posts->push_back(
        {.group = "g", .version = 1, .status = "live", .filename = "../escape.json"});
    const auto posts = world.Fetch(index);
    EXPECT_EQ(Ids(posts), kSampleOrder);
    EXPECT_TRUE(world.log->Contains(
        Engine::LogLevel::Error,
        "[ZAD+] FetchJson() failed to parse JSON: filename=bad.json group=g version=1 URL="));
    EXPECT_TRUE(world.log->Contains(" : version: expected an integer"));
    EXPECT_TRUE(world.log->Contains(
        Engine::LogLevel::Warning,
        "[ZAD+] FetchJson() post data incomplete - filtering out: id=incomplete"));
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Error,
                                    "[ZAD+] FetchJson() Error on download filename=missing.json"));
    EXPECT_FALSE(std::filesystem::exists(world.PostCacheDir() + "bad.json"));
    EXPECT_TRUE(std::filesystem::exists(world.PostCacheDir() + "incomplete.json"));  // cached as is
    EXPECT_FALSE(
        std::filesystem::exists(world.folder.Path() / "data" / "LiveopsMessaging" / "escape.json"));

    // A cache file spoilt on disk costs a download, which replaces it.
    std::ofstream(world.PostCacheDir() + "welcome.json") << "{ not json";
    // Opening the stream truncates the file, so it is left with no bytes at all, a different case
    // from the unreadable text above. Both temporary streams close at the end of their statement,
    // before the fetch begins.
    std::ofstream(world.PostCacheDir() + "gemrush_event.json") << "";
    world.log->Clear();
    EXPECT_EQ(Ids(world.Fetch(world.RemoteIndex())), kSampleOrder);
    EXPECT_TRUE(
        world.log->Contains(Engine::LogLevel::Error,
                            "[ZAD+] GetPostCache() failed to read cache file: welcome.json - "));
    EXPECT_TRUE(world.log->Contains(
        Engine::LogLevel::Error, "[ZAD+] GetPostCache() cache file is empty: gemrush_event.json"));
    EXPECT_EQ(world.log->Count("Cache miss"), 2u);

    // No index at all: nothing is called back; an index without posts delivers an empty list.
    bool called = false;
    // Started by hand because world.Fetch() waits for a delivery, and here there is none: it would
    // run into its limits and report a failure.
    world.host->StartRoutine(
        world.messaging->FetchMessages([&](const PostList&) { called = true; }, nullptr, nullptr));
    EXPECT_FALSE(called);
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Error,
                                    "[ZAD+] FetchMessages(): Given index object is null!"));
    EXPECT_TRUE(world.Fetch(std::make_shared<RichInboxIndex>()).empty());
}

TEST(Fetch, AtMostFiveDownloadsAtOnceByTheServersCount) {
    // The delay of 40 ms keeps answers pending long enough for requests to overlap. With instant
    // answers the peak might stay below five and the last check would fail.
    LiveopsWorld world(40);
    auto index = std::make_shared<RichInboxIndex>();
    index->baseUrl = world.ContentUrl() + "/liveops/posts/";
    index->posts.emplace();
    const auto sample =
        CacheFiles::Read((world.ContentDir() / "liveops/posts/welcome.json").string());
    ASSERT_TRUE(sample);
    for (int i = 0; i < 17; ++i) {
        const std::string name = "copy" + std::to_string(i) + ".json";
        std::string text = *sample;
        // The 9 characters are the word welcome and its two quotes, so each copy gets an id of its
        // own, such as copy3 for i = 3. If the text were absent, find() would return npos and
        // replace() would throw.
        text.replace(text.find("\"welcome\""), 9, "\"copy" + std::to_string(i) + "\"");
        world.WriteContent("liveops/posts/" + name, text);
        index->posts->push_back(
            {.group = "onboarding", .version = 1, .status = "live", .filename = name});
    }
    world.server.ResetPeakContentRequests();
    const auto posts = world.Fetch(index);
    EXPECT_EQ(posts.size(), 17u);
    // An exact five checks both sides: no more than five at once, and the allowance is really used
    // rather than posts being fetched one by one.
    EXPECT_EQ(world.server.PeakContentRequests(), 5);
}

// The delay keeps the first fetch open while the second caller asks. Both routines start with no
// frame between them, so the second finds the first still running and adds no downloads of its
// own.
TEST(Fetch, CallersWhoAskDuringAFetchShareItsOnePass) {
    LiveopsWorld world(30);
    std::vector<std::string> deliveries;
    auto index = world.RemoteIndex();
    for (const char* who : {"first", "second"}) {
        const std::string name = who;
        world.host->StartRoutine(world.messaging->FetchMessages(
            [&deliveries, name](const PostList& posts) {
                deliveries.push_back(name + ":" + std::to_string(posts.size()));
            },
            index, LiveopsWorld::Options()));
    }
    EXPECT_TRUE(world.messaging->IsFetching());
    EXPECT_TRUE(world.log->Contains(
        "[ZAD+] FetchMessages(): already fetching, adding to response backlog."));
    ASSERT_TRUE(world.TickUntil([&] { return deliveries.size() == 2; }));
    EXPECT_EQ(deliveries, (std::vector<std::string>{"first:5", "second:5"}));
    EXPECT_EQ(world.log->Count("Cache miss: doing a GET"), 5u);
    EXPECT_FALSE(world.messaging->IsFetching());
}

// Two clocks are in play: the server's 300 ms pass in real time, the caller's limit in manual
// time. The frames below can therefore use up the limit while the downloads are still on their
// way.
TEST(Fetch, ACallerWhoseTimeLimitPassesGetsOnlyItsTimeout) {
    LiveopsWorld world(300);
    bool results = false;
    int timeouts = 0;
    auto options = LiveopsWorld::Options();
    options->SetTimeout(0.05f);  // 3 frames of manual time
    options->SetOnTimeout([&] { ++timeouts; });
    world.host->StartRoutine(world.messaging->FetchMessages(
        [&](const PostList&) { results = true; }, world.RemoteIndex(), options));
    // Five frames of 1/60 second make about 0.083 seconds, which is past the limit of 0.05.
    world.TickFrames(5);
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(
        world.log->Contains("[ZAD+] Timeout occured while fetching; invoking `OnTimeout()`..."));
    // The download pass goes on after its caller has timed out. It is run to its end, with manual
    // time standing still, to show that late posts are not delivered and the time-out is not
    // reported twice.
    ASSERT_TRUE(world.TickUntil([&] { return !world.messaging->IsFetching(); }));
    EXPECT_FALSE(results);
    EXPECT_EQ(timeouts, 1);
}

// The unread count is made of the unread posts that are not featured, plus one if the first
// featured post is unread. The read marks are rewritten before each fetch to try these parts
// separately.
TEST(Fetch, FeaturedPostCountsOnlyWhenItIsTheFirstFeaturedAndUnread) {
    LiveopsWorld world;
    // Replaces the whole stored list, so ids from an earlier call are forgotten. The ids a and b
    // are stored as a,b.
    auto read = [&](std::initializer_list<const char*> ids) {
        std::string marks;
        for (const char* id : ids) marks += (marks.empty() ? "" : ",") + std::string(id);
        world.settings->SetString("zediziv_read_messages", marks);
    };
    read({"welcome", "gemrush_event", "legacyquest_return", "beachball_newplayer"});
    auto posts = world.Fetch(world.RemoteIndex());
    EXPECT_EQ(world.messaging->UnreadMessagesCount(), 1);  // the featured one
    EXPECT_TRUE(posts[0]->categories[0] == "Feature" && !posts[0]->isRead);
    read({"welcome", "gemrush_event", "legacyquest_return", "beachball_newplayer",
          "skyfarm_harvest"});
    world.Fetch(world.RemoteIndex());
    EXPECT_EQ(world.messaging->UnreadMessagesCount(), 0);

    // A second featured post that is unread but not first in order adds nothing.
    auto text = *CacheFiles::Read(world.PostCacheDir() + "welcome.json");
    // The cached copy is edited instead of the server's: the index version is unchanged, so the
    // next fetch reads this file. The 6 characters are the word News with its quotes.
    text.replace(text.find("\"News\""), 6, "\"Feature\"");
    std::ofstream(world.PostCacheDir() + "welcome.json") << text;
    // welcome is left out and so is unread, while the first featured post is read. As a News post
    // welcome would count as 1; as a second featured one it counts as 0.
    read({"gemrush_event", "legacyquest_return", "beachball_newplayer", "skyfarm_harvest"});
    world.Fetch(world.RemoteIndex());
    EXPECT_EQ(world.messaging->UnreadMessagesCount(), 0);
}

TEST(Fetch, ConditionalPostsFollowThePlayedDayAndButtonsReachTheCaller) {
    LiveopsWorld world;
    auto options = LiveopsWorld::Options();
    options->SetGetPlayedDay([] { return 10; });
    std::vector<std::string> clicks;
    options->SetOnButtonClick([&](const RichInboxPost& post, const std::string& url) {
        clicks.push_back(post.id + " " + url);
    });
    // With this off a click is reported to the callback above and the link is not passed to the
    // system.
    options->SetHandleOpenUrl(false);
    const auto posts = world.Fetch(world.RemoteIndex(), options);
    ASSERT_EQ(posts.size(), 5u);
    EXPECT_EQ(posts[1]->id, "oldtown_veteran");
    const auto& blocks = posts[1]->GetTranslation("ar")->Blocks();
    // The lambda is called on the spot and gives the first button of the post, or null if there is
    // none. The cast relies on the Type() check just before it.
    const auto* button = [&]() -> const ButtonBlock* {
        for (const auto& b : blocks)
            if (b->Type() == IRichInboxPostBlock::BlockType::Button)
                return static_cast<const ButtonBlock*>(b.get());
        return nullptr;
    }();
    ASSERT_TRUE(button);
    button->Click(world.os.get());
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_TRUE(clicks[0].starts_with(
        "oldtown_veteran "
        "https://vantor.example/play/oldtown?gamePromoted=oldtown&utm_campaign=veteran"));
    EXPECT_TRUE(world.os->openedUrls.empty());  // the caller opens links itself
}

TEST(CacheCleanup, RemovesFilesUnusedForTheGivenDays) {
    LiveopsWorld world(0, false);
    const std::string dir = world.PostCacheDir();
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "old.json") << "{}";
    std::ofstream(dir + "fresh.json") << "{}";
    const int64_t eightDaysAgo = CacheFiles::LocalNow() - 8 * 86400;
    // The first entry is the access time, the second the modification time, which UTIME_OMIT
    // leaves as it is. Only the access time is old, so the removal shows that cleanup goes by last
    // access.
    const timespec times[2] = {{static_cast<time_t>(eightDaysAgo), 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "old.json").c_str(), times, 0), 0);
    const auto handle = world.host->StartRoutine(world.messaging->CleanupCache(dir, 7));
    world.TickFrames(60);  // one second: still waiting
    EXPECT_TRUE(std::filesystem::exists(dir + "old.json"));
    // Together 60 + 150 frames are 3.5 seconds, so the cleanup has to do its work between 1 and
    // 3.5 seconds after the start.
    world.TickFrames(150);
    EXPECT_TRUE(handle.IsDone());
    EXPECT_FALSE(std::filesystem::exists(dir + "old.json"));
    EXPECT_TRUE(std::filesystem::exists(dir + "fresh.json"));
    EXPECT_TRUE(world.log->Contains("[ZAD+] CleanupCache() removing unused cache (last access "));
    // A missing folder ends at once.
    EXPECT_TRUE(world.host->StartRoutine(world.messaging->CleanupCache(dir + "none/", 7)).IsDone());
}

TEST(CacheFiles, AMissingFileIsToldFromOneThatCannotBeWritten) {
    LiveopsWorld world(0, false);
    const std::string dir = world.PostCacheDir();
    const auto missing = CacheFiles::Read(dir + "none.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "NOT_FOUND");
    EXPECT_EQ(missing.error().message, "cannot open: No such file or directory");

    // The folder does not exist yet: the write beside the file cannot be created.
    const auto unwritable = CacheFiles::Write(dir + "sub/post.json", "{}");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().code, "IO_ERROR");

    std::filesystem::create_directories(dir);
    ASSERT_TRUE(CacheFiles::Write(dir + "post.json", "{}"));
    // A failed read becomes an empty text here, so the comparison fails instead of using a value
    // that is not there.
    EXPECT_EQ(CacheFiles::Read(dir + "post.json").value_or(""), "{}");
}

}  // namespace
}  // namespace Vantor::Dadadez::Messaging
