// The progressive video panel over the hub's video cache: when it starts, and how it follows a
// file that is still being downloaded.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/gamepage/videoStream.h"
#include "tests/app/gamepage/GamePageIndex.h"
#include "tests/support/LoopbackServer.h"

namespace Vantor {
namespace {

using Testing::HubSceneWorld;

// Serves one file, but never more of it than the test has released so far.
class TrickleServer {
  public:
    explicit TrickleServer(std::string body)
        : m_body(std::move(body)), m_http(Testing::LoopbackOptions{.threads = 4}) {
        m_http.Get("/v/clip.mp4", [this](const Testing::HttpRequest&, Testing::HttpResponse& res) {
            // The response announces the full size of the body from the start, while the provider
            // hands out the released part, so the client sees a slow download and not a short
            // file.
            res.SetContentProvider(
                m_body.size(), "video/mp4",
                [this](size_t offset, size_t length, Testing::HttpSink& sink) {
                    // m_released and m_stopping are read under the same lock that Release and the
                    // destructor hold when they write them.
                    std::unique_lock lock(m_mutex);
                    // Bounded waits: stopping the server must never hang on this callback.
                    m_more.wait_for(lock, std::chrono::milliseconds(20),
                                    [&] { return m_released > offset || m_stopping; });
                    if (m_stopping) return false;
                    // The inner min keeps the unsigned subtraction from wrapping when the offset
                    // is past what is released. With 90000 released, an offset of 60000 and a
                    // length of 65536 send 30000 bytes; an offset of 90000 sends none.
                    const size_t n = std::min(length, m_released - std::min(m_released, offset));
                    if (n > 0) sink.Write(m_body.data() + offset, n);
                    // True even when nothing was sent: the transfer stays open and goes on once
                    // more is released.
                    return true;
                });
        });
        m_http.Start();
    }
    // The flag is set and the waiters are woken before Stop, so a provider in mid-transfer leaves
    // at its next look. Stop has to run here: the mutex and the condition variable are declared
    // after the server, so they are destroyed before it, while a callback could still be using
    // them.
    ~TrickleServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_more.notify_all();
        m_http.Stop();
    }
    // bytes is a total counted from the start of the body, not an addition to the last call. The
    // cap at the body size keeps the provider from reading past its end.
    void Release(size_t bytes) {
        {
            std::lock_guard lock(m_mutex);
            m_released = std::min(bytes, m_body.size());
        }
        m_more.notify_all();
    }
    std::string Url() const { return m_http.Url("/v/clip.mp4"); }

  private:
    std::string m_body;
    Testing::LoopbackServer m_http;
    std::mutex m_mutex;
    std::condition_variable m_more;
    size_t m_released = 0;
    bool m_stopping = false;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
std::string ReadClip() {
    std::ifstream in(std::filesystem::path(VANTOR_CONTENT_DIR) / "media/video/portrait-540x960.mp4",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VideoStreamTest : public ::testing::Test {
  protected:
    VideoStreamTest() { hub = world.Load(Testing::GamePageIndex()); }

    // A video panel like the scene's: the component, and the player on a child.
    videoStream* MakePanel(bool playOnAwake, const std::string& url) {
        auto* panel = world.runtime->CreateObject("panel", &hub->gameObject());
        // The panel stays inactive until the player, the flag and the address are set, so that its
        // activation at the end finds them in place.
        panel->SetActive(false);
        auto* holder = world.runtime->CreateObject("player", panel);
        auto* player = holder->AddComponent<Engine::VideoPlayer>();
        auto* stream = panel->AddComponent<videoStream>();
        stream->videoPlayerObject = holder;
        stream->playOnAwake = playOnAwake;
        hub->SetupVideoPlayer(*player, hubScreen::createLocalhostUrlVideo(url));
        panel->SetActive(true);
        return stream;
    }

    HubSceneWorld world;
    hubScreen* hub = nullptr;
};

TEST_F(VideoStreamTest, ACompleteFileStartsAtOnceUnlessThePanelWaitsToBeAskedToPlay) {
    world.CacheCompleteVideo("/v/ready.mp4", std::filesystem::path(VANTOR_CONTENT_DIR) /
                                                 "media/video/portrait-540x960.mp4");
    auto* eager = MakePanel(true, "http://127.0.0.1:9/v/ready.mp4");
    auto* idle = MakePanel(false, "http://127.0.0.1:9/v/ready.mp4");
    world.Step();
    EXPECT_TRUE(eager->IsPlaying());
    EXPECT_TRUE(eager->player()->IsPlaying());
    EXPECT_FALSE(idle->IsPlaying());
    // Ten further frames would reveal an idle panel that starts late by itself.
    world.runtime->TickFrames(10);
    EXPECT_FALSE(idle->player()->IsPlaying());

    idle->Play();
    world.Step();
    EXPECT_TRUE(idle->player()->IsPlaying());
    // Thirty frames of play give the pause a frame above 10 to save. The ten frames ticked while
    // paused must not count, hence the narrow window from saved to saved + 3 below.
    world.runtime->TickFrames(30);
    idle->Pause();
    const auto saved = idle->savedFrame();
    EXPECT_GT(saved, 10);
    world.runtime->TickFrames(10);
    idle->Play();
    world.Step();
    EXPECT_TRUE(idle->player()->IsPlaying());
    EXPECT_GE(idle->player()->Frame(), saved) << "playing resumes where the pause left it";
    EXPECT_LT(idle->player()->Frame(), saved + 4);
}

TEST_F(VideoStreamTest, AStalledGrowingFileIsReloadedAndResumesAtTheFurthestFrame) {
    const std::string clip = ReadClip();
    TrickleServer server(clip);
    auto* stream = MakePanel(true, server.Url());
    // Asks for the player at each use instead of holding a pointer across reloads.
    auto player = [&] { return stream->player(); };

    // 90000 bytes are below the 102400 that a start needs; the later 150000 are above it.
    server.Release(90000);
    world.TickUntil([&] { return hub->GetBytesReceived(player()->Url()) >= 90000; });
    world.runtime->TickFrames(5);
    EXPECT_FALSE(stream->IsPlaying()) << "100 KiB are needed before a start";
    EXPECT_FALSE(player()->IsPlaying());

    server.Release(150000);
    ASSERT_TRUE(world.TickUntil([&] { return player()->IsPlaying(); }));
    // It plays what is there, then runs out of data.
    ASSERT_TRUE(world.TickUntil([&] { return !player()->IsPlaying(); }, 3000));
    const auto stalledAt = stream->lastFrame();
    EXPECT_GT(stalledAt, 0);
    world.runtime->TickFrames(10);
    EXPECT_FALSE(player()->IsPlaying()) << "no reload until more than 100 KiB have arrived";

    // At most 150000 bytes were there at the last load, so 260000 adds at least 110000, more than
    // the 102400 a reload needs.
    server.Release(260000);
    ASSERT_TRUE(world.TickUntil([&] { return player()->IsPlaying(); }));
    EXPECT_GE(player()->Frame(), stalledAt);
    EXPECT_LE(player()->Frame(), stalledAt + 2);

    // Once the download is complete the file is reloaded one last time and plays to its end.
    server.Release(clip.size());
    // -1 in place of a byte count means that the file is complete.
    ASSERT_TRUE(world.TickUntil([&] { return hub->GetBytesReceived(player()->Url()) == -1; }));
    ASSERT_TRUE(world.TickUntil(
        [&] {
            // Without the check for a positive count, a player that has not opened the file yet
            // would satisfy the comparison, since 0 - 1 is below the last frame reached.
            return player()->FrameCount() > 0 && stream->lastFrame() >= player()->FrameCount() - 1;
        },
        6000));
}

}  // namespace
}  // namespace Vantor
