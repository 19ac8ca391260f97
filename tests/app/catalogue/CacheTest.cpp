// The hub's texture cache and progressive video downloads against a loopback content server.

#include <gtest/gtest.h>

#include "app/catalogue/MyDownloadHandler.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/video/VideoPlayer.h"
#include "tests/app/catalogue/HubFixture.h"

namespace Vantor::Testing {

// Drives the hub's image cache and video downloads against a ContentServer and checks the files,
// request counts, reference counts and log that result. The fixture publishes one icon and makes a
// bare hub; each test then asks for an image or sets up a player and ticks the world until the
// work is done, because results arrive over several frames. Files land in the world's data folder
// under the path of their address. A complete video also has a marker file that holds its size,
// and that marker decides whether a later set-up needs the server.
std::string SmallPng() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9d,
        0x74, 0x66, 0x1a, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
        0xcf, 0xc0, 0xf0, 0x1f, 0x86, 0x19, 0x90, 0x39, 0x00, 0x9b, 0x7e, 0x0b, 0xf5, 0x72, 0xb0,
        0xb9, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is passed explicitly because the data contains zero bytes; a string built from
    // the pointer alone would end at the first of them.
    return {reinterpret_cast<const char*>(bytes), sizeof bytes};
}

namespace {

// Compares without printing megabytes of binary on failure.
void ExpectSameBytes(const std::string& actual, const std::string& expected) {
    // The sizes are compared on their own so that a failure prints both numbers, which shows at
    // once whether data is missing or was written twice.
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(actual == expected) << "contents differ";
}

// The i / 977 term keeps the pattern from repeating every 256 bytes. Without it bytes 0 and 1024
// would both be 0; with it byte 1024 is 1, so a block written 1024 bytes off its place is noticed.
std::string VideoBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return bytes;
}

class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Put("/content/images/Icons/A.png", SmallPng());
        hub = world.MakeBareHub();
        // One frame passes before a test begins, so the hub has been ticked once when the first
        // request is made.
        world.runtime->Tick();
    }
    // The object is made inactive before the player is added. These tests look at the address the
    // hub assigns and do not play the video.
    Engine::VideoPlayer* MakePlayer() {
        auto* object = world.runtime->CreateObject("player");
        object->SetActive(false);
        return object->AddComponent<Engine::VideoPlayer>();
    }
    // Ticks until the hub has no pending download. The result is false if the world gives up
    // first, so callers assert it before they look at files.
    bool DownloadsDone() {
        return world.Tick([&] { return hub->PendingDownloadCount() == 0; });
    }

    // Declared before the world, the server is destroyed after it and so outlives a download still
    // under way. iconUrl is built from the server and must also come later.
    ContentServer server;
    HubWorld world;
    hubScreen* hub = nullptr;
    const std::string iconUrl = server.Url("/content/images/Icons/A.png");
};

TEST_F(CacheTest, TwoHoldersShareOneDownloadAndTheLastReleaseDestroysIt) {
    auto first = hub->DownloadAndCacheImage(iconUrl);
    auto second = hub->DownloadAndCacheImage(iconUrl);
    ASSERT_EQ(first, second);
    // Two holders plus the running download make three references. The download gives its own back
    // when the texture arrives, which leaves two.
    EXPECT_EQ(first->references, 3);
    ASSERT_TRUE(world.Tick([&] { return first->texture != nullptr; }));
    EXPECT_EQ(first->references, 2);
    EXPECT_EQ(first->texture->width, 3);
    EXPECT_EQ(server.Requests("/content/images/Icons/A.png"), 1);
    // The stored file has the same bytes as the server's, at the address's path below the data
    // folder.
    EXPECT_EQ(ReadAll(world.data.Path() / "content/images/Icons/A.png"), SmallPng());

    hub->FreeCacheImage(iconUrl);
    EXPECT_NE(first->texture, nullptr);
    // The second release takes the count from 1 to 0: the texture is destroyed and the entry
    // leaves the cache. The test can still read the entry through its own pointer.
    hub->FreeCacheImage(iconUrl);
    EXPECT_EQ(first->texture, nullptr);
    EXPECT_EQ(hub->CachedImageCount(), 0u);
    hub->FreeCacheImage(iconUrl);  // unknown now: ignored
    hub->FreeCacheImage("");
    EXPECT_EQ(hub->DownloadAndCacheImage(""), nullptr);
}

TEST_F(CacheTest, ReleasedBeforeTheDownloadEndsLivesUntilItEnds) {
    auto entry = hub->DownloadAndCacheImage(iconUrl);
    hub->FreeCacheImage(iconUrl);
    // The holder is gone, but the download still counts as a reference, so the entry stays until
    // the download ends. Only then does the count reach 0, and no texture is left behind.
    EXPECT_EQ(hub->CachedImageCount(), 1u);
    ASSERT_TRUE(world.Tick([&] { return hub->CachedImageCount() == 0; }));
    EXPECT_EQ(entry->references, 0);
    EXPECT_EQ(entry->texture, nullptr);
}

TEST_F(CacheTest, ACachedFileIsReadFromDiskAndADamagedOneIsFetchedAgain) {
    const auto brokenFile = world.data.Path() / "content/images/Icons/Broken.png";
    // B.png is put on disk but not on the server, so a texture for it can come from the file
    // alone. The request count of 0 below confirms that.
    WriteAll(world.data.Path() / "content/images/Icons/B.png", SmallPng());
    WriteAll(brokenFile, SmallPng().substr(0, 40));  // cut short
    server.Put("/content/images/Icons/Broken.png", SmallPng());
    auto good = hub->DownloadAndCacheImage(server.Url("/content/images/Icons/B.png"));
    auto broken = hub->DownloadAndCacheImage(server.Url("/content/images/Icons/Broken.png"));
    EXPECT_TRUE(good->pendingLoad);
    ASSERT_TRUE(world.Tick([&] { return good->texture && broken->texture; }));
    EXPECT_EQ(good->texture->width, 3);
    EXPECT_EQ(good->references, 1);
    EXPECT_TRUE(world.log->Contains("texture 3 2"));
    EXPECT_EQ(server.Requests("/content/images/Icons/B.png"), 0);
    EXPECT_EQ(broken->texture->width, 3);
    // The retry replaces the damaged file's load and must not leave a reference of its own: one
    // holder, count 1.
    EXPECT_EQ(broken->references, 1);
    EXPECT_EQ(server.Requests("/content/images/Icons/Broken.png"), 1);
    EXPECT_EQ(ReadAll(brokenFile), SmallPng()) << "the next launch reads a good file";
}

TEST_F(CacheTest, AnAddressWithAParentSegmentIsFetchedButNotStored) {
    server.Put("/content/../escape.png", SmallPng());
    server.Put("/content/%2e%2e/escape.png", SmallPng());
    // Decoded, the two escaped segments are "..", so the path would climb out of content and then
    // out of the data folder. An empty result from CacheFileFor means that there is no place to
    // store the file.
    const auto url = server.Url("/content/%2e%2e/%2e%2e/escape.png");
    EXPECT_TRUE(hub->CacheFileFor(url).empty());
    auto entry = hub->DownloadAndCacheImage(url);
    world.Tick([&] { return hub->CachedImageCount() == 1 && entry->references == 1; });
    // Both places are checked: the folder above the data folder, where two steps up would lead,
    // and the data folder itself, where one step would.
    EXPECT_FALSE(std::filesystem::exists(world.data.Path().parent_path() / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(world.data.Path() / "escape.png"));
}

TEST_F(CacheTest, VideoKeysRoundTripToTheCacheFile) {
    // The key carries the video's path twice: once as its own path, which names the cache file,
    // and once inside the full source address after "url=", which is needed for the download.
    const auto key =
        hubScreen::createLocalhostUrlVideo("https://cdn.example/videos/My%20Clip.mp4?v=2");
    EXPECT_EQ(key,
              "http://localhost:8080/videos/My%20Clip.mp4?url=https://cdn.example/videos/"
              "My%20Clip.mp4?v=2");
    auto* player = MakePlayer();
    hub->SetupVideoPlayer(*player, key);
    // The cache file has the decoded name, with a real space for %20, and the query of the source
    // address is not part of it.
    EXPECT_EQ(player->Url(), world.Root() + "/videos/My Clip.mp4");
    EXPECT_EQ(hub->GetBytesReceived(player->Url()), 0) << "registered, file not opened yet";

    auto* refused = MakePlayer();
    // A key whose path climbs out of the cache folder is refused, and the player keeps its empty
    // address. A plain address that is not a key is refused in the same way.
    hub->SetupVideoPlayer(
        *refused, hubScreen::createLocalhostUrlVideo("https://cdn.example/a/%2e%2e/%2e%2e/x.mp4"));
    EXPECT_TRUE(refused->Url().empty());
    hub->SetupVideoPlayer(*refused, "https://cdn.example/not-a-key.mp4");
    EXPECT_TRUE(refused->Url().empty());
}

TEST_F(CacheTest, AVideoDownloadsOnceAndLeavesAMarkerWithItsSize) {
    const auto body = VideoBytes(300 * 1024);
    server.Put("/content/videos/clip.mp4", body);
    const auto key = hubScreen::createLocalhostUrlVideo(server.Url("/content/videos/clip.mp4"));
    auto* a = MakePlayer();
    auto* b = MakePlayer();
    hub->SetupVideoPlayer(*a, key);
    // The second set-up joins the download of the first, so both players get the same file and the
    // server sees one request.
    hub->SetupVideoPlayer(*b, key);
    EXPECT_EQ(a->Url(), b->Url());
    ASSERT_TRUE(DownloadsDone());
    const auto file = world.data.Path() / "content/videos/clip.mp4";
    EXPECT_EQ(server.Requests("/content/videos/clip.mp4"), 1);
    ExpectSameBytes(ReadAll(file), body);
    // The marker holds the size as decimal text, here 300 * 1024 = "307200". Once it is written,
    // GetBytesReceived answers -1 for complete instead of a byte count.
    EXPECT_EQ(ReadAll(MyDownloadHandler::MarkerFor(file)), std::to_string(body.size()));
    EXPECT_EQ(hub->GetBytesReceived(a->Url()), -1);

    // Complete now: a later set-up makes no request at all.
    hub->SetupVideoPlayer(*MakePlayer(), key);
    // The condition is never true, so this just runs five frames, enough time for an unwanted
    // request to be noticed.
    world.Tick([] { return false; }, 5);
    EXPECT_EQ(server.Requests("/content/videos/clip.mp4"), 1);
    EXPECT_EQ(hub->GetBytesReceived(a->Url()), -1);
}

TEST_F(CacheTest, APartialFileIsResumedWithRangeAndAppended) {
    const auto body = VideoBytes(200 * 1024);
    server.Put("/content/videos/part.mp4", body);
    const auto file = world.data.Path() / "content/videos/part.mp4";
    // The first 70000 of 204800 bytes are already there. The download has to ask for the rest from
    // offset 70000 and append it, keeping what is on disk.
    WriteAll(file, body.substr(0, 70000));
    auto* player = MakePlayer();
    hub->SetupVideoPlayer(
        *player, hubScreen::createLocalhostUrlVideo(server.Url("/content/videos/part.mp4")));
    ASSERT_TRUE(DownloadsDone());
    EXPECT_EQ(server.RangesSeen(), (std::vector<std::string>{"bytes=70000-"}));
    ExpectSameBytes(ReadAll(file), body);
    EXPECT_EQ(ReadAll(MyDownloadHandler::MarkerFor(file)), std::to_string(body.size()));
}

TEST_F(CacheTest, AWholeFileWithoutItsMarkerIsCompletedByTheUnsatisfiableRangeAnswer) {
    // The app was stopped after the last block was written, before the marker.
    const auto body = VideoBytes(90 * 1024);
    server.Put("/content/videos/done.mp4", body);
    const auto file = world.data.Path() / "content/videos/done.mp4";
    WriteAll(file, body);
    const auto key = hubScreen::createLocalhostUrlVideo(server.Url("/content/videos/done.mp4"));
    hub->SetupVideoPlayer(*MakePlayer(), key);
    ASSERT_TRUE(DownloadsDone());
    // The file has 92160 bytes, so the request starts at 92160, just past the last byte. HTTP
    // calls such a range unsatisfiable, and the hub takes that answer as proof that the file is
    // whole and writes the marker.
    EXPECT_EQ(server.RangesSeen(),
              (std::vector<std::string>{"bytes=" + std::to_string(body.size()) + "-"}));
    ExpectSameBytes(ReadAll(file), body);
    EXPECT_EQ(ReadAll(MyDownloadHandler::MarkerFor(file)), std::to_string(body.size()));

    // Complete now: no further request, however often the video is set up again.
    hub->SetupVideoPlayer(*MakePlayer(), key);
    world.Tick([] { return false; }, 5);
    EXPECT_EQ(server.Requests("/content/videos/done.mp4"), 1);
}

TEST_F(CacheTest, AWholeFileAnsweredToARangeRequestRestartsTheFile) {
    // The server now sends the whole file although a range was asked for. Appending it would give
    // 1000 + 153600 bytes, so the download must start again at the beginning of the file.
    server.ignoreRange = true;
    const auto body = VideoBytes(150 * 1024);
    server.Put("/content/videos/whole.mp4", body);
    const auto file = world.data.Path() / "content/videos/whole.mp4";
    WriteAll(file, body.substr(0, 1000));
    hub->SetupVideoPlayer(
        *MakePlayer(), hubScreen::createLocalhostUrlVideo(server.Url("/content/videos/whole.mp4")));
    ASSERT_TRUE(DownloadsDone());
    ExpectSameBytes(ReadAll(file), body);
    EXPECT_EQ(ReadAll(MyDownloadHandler::MarkerFor(file)), std::to_string(body.size()));
}

TEST_F(CacheTest, AFailedDownloadLeavesNoMarkerAndRestartsAfterAGrowingWait) {
    const auto body = VideoBytes(120 * 1024);
    const std::string path = "/content/videos/flaky.mp4";
    server.Put(path, body);
    server.failNext = 2;
    auto* player = MakePlayer();
    hub->SetupVideoPlayer(*player, hubScreen::createLocalhostUrlVideo(server.Url(path)));
    const auto file = world.data.Path() / "content/videos/flaky.mp4";
    // Waits for the log entry as well as the request, because the server counts a request before
    // the hub has dealt with its answer.
    ASSERT_TRUE(
        world.Tick([&] { return server.Requests(path) == 1 && world.log->Contains("500"); }));
    EXPECT_FALSE(std::filesystem::exists(MyDownloadHandler::MarkerFor(file)));
    EXPECT_EQ(ReadAll(file), "") << "the error body is never written";
    // A failed download stays pending, since it is waiting for its next attempt.
    EXPECT_EQ(hub->PendingDownloadCount(), 1u);

    // The player asks for progress every frame; the download is tried again only after 1 s, then
    // after 2 s more.
    const auto queryUntilRequest = [&](int count) {
        // Measures how long the next request takes to arrive, in the engine's unscaled time. A
        // timeout gives -1, which fails the comparisons with the minimum waits below.
        const double start = Engine::Time::unscaledTime();
        const bool sent = world.Tick(
            [&] {
                // While the download is failing or waiting, the byte count must never be negative:
                // -1 would tell the player that the video is complete.
                EXPECT_GE(hub->GetBytesReceived(player->Url()), 0);
                return server.Requests(path) == count;
            },
            400);
        return sent ? Engine::Time::unscaledTime() - start : -1.0;
    };
    // The bounds are 0.05 s under the waits of 1 s and 2 s, because the clock is read shortly
    // after the failure that started the wait.
    EXPECT_GE(queryUntilRequest(2), 0.95);
    // The second failure must be logged before the next measurement starts; otherwise the time
    // until that failure would be counted as part of the wait.
    ASSERT_TRUE(world.Tick([&] { return world.log->Count("500") >= 2; }));
    EXPECT_GE(queryUntilRequest(3), 1.95);
    EXPECT_EQ(server.Requests(path), 3);
    ASSERT_TRUE(DownloadsDone());
    ExpectSameBytes(ReadAll(file), body);
    EXPECT_EQ(hub->GetBytesReceived(player->Url()), -1);
}

TEST_F(CacheTest, AMissingVideoNeverCountsAsComplete) {
    auto* player = MakePlayer();
    hub->SetupVideoPlayer(
        *player, hubScreen::createLocalhostUrlVideo(server.Url("/content/videos/none.mp4")));
    // A 404 is treated like other failures: the byte count stays at 0 or more, no marker appears
    // and the download remains pending.
    ASSERT_TRUE(world.Tick([&] {
        return server.Requests("/content/videos/none.mp4") == 1 &&
               hub->GetBytesReceived(player->Url()) >= 0 && world.log->Contains("404");
    }));
    world.Tick([] { return false; }, 3);
    EXPECT_FALSE(std::filesystem::exists(
        MyDownloadHandler::MarkerFor(world.data.Path() / "content/videos/none.mp4")));
    EXPECT_EQ(hub->PendingDownloadCount(), 1u);
}

TEST_F(CacheTest, ActionsQueuedWhileRunningWaitForTheNextFrame) {
    std::vector<int> order;
    hub->RunOnMainThread([&] {
        order.push_back(1);
        hub->RunOnMainThread([&] { order.push_back(3); });
    });
    // Joining the thread before the tick makes the order certain: 1 is queued first and 2 second.
    // 3 is queued while 1 runs, so it waits for the second tick, which keeps an action that queues
    // itself again from holding up a frame for ever.
    std::thread([&] { hub->RunOnMainThread([&] { order.push_back(2); }); }).join();
    world.runtime->Tick();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    world.runtime->Tick();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace Vantor::Testing
