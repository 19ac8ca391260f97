/*
 * Drives a VideoPlayer inside a Runtime on a manual clock and checks its position, events and
 * pixels after a chosen number of engine frames. The fixture builds a player on an inactive
 * object, attaches a recorder to its events, then activates it; a test advances time with Step and
 * reads the result. Pixels are compared as fingerprints of the target texture against those of the
 * same clip decoded frame by frame with VideoDecoder. Parameterised suites repeat one scenario
 * over engine frame times, ways to reload a growing file, and sources that open or fail.
 */
#include "platform/engine/video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "tests/engine/video/VideoTestSupport.h"

namespace Vantor::Engine {
namespace {

using namespace Testing;

// Everything a player raised, in order.
struct Recorder {
    struct Error {
        std::string url;
        std::string message;
    };
    std::vector<Error> errors;
    int prepared = 0;
    int loopPoints = 0;
    std::vector<int64_t> frames;

    Subscriptions listening;

    // The handlers capture this, so a recorder has to stay at its address once attached. Attaching
    // it to a second player adds that player's events to the same lists and counters.
    void Attach(VideoPlayer& player) {
        listening += player.errorReceived.Add([this](const std::string& url, const std::string& m) {
            errors.push_back({url, m});
        });
        listening += player.prepareCompleted.Add([this] { ++prepared; });
        listening += player.loopPointReached.Add([this] { ++loopPoints; });
        listening += player.frameReady.Add([this](int64_t frame) { frames.push_back(frame); });
    }
};

class VideoPlayerTest : public ::testing::Test {
  protected:
    VideoPlayerTest() : runtime(clock, RuntimeOptions{.contentDir = VANTOR_CONTENT_DIR}) {
        RegisterVideoComponents();
        runtime.Tick();  // the first frame has no delta
    }

    // A player on its own object, configured before it wakes (as a scene sets its fields).
    VideoPlayer& MakePlayer(const std::filesystem::path& url, bool playOnAwake = false) {
        GameObject* object = runtime.CreateObject("video");
        // Inactive while the component is added, so waking happens at SetActive(true) below, when
        // the URL and the autoplay flag are already set.
        object->SetActive(false);
        auto* player = object->AddComponent<VideoPlayer>();
        player->SetUrl(url.string());
        player->SetPlayOnAwake(playOnAwake);
        // Attached before activation, so that anything raised while the object wakes is recorded
        // as well.
        recorder.Attach(*player);
        object->SetActive(true);
        return *player;
    }

    // The default step is one frame of the 30 fps portrait clip, so Step(n) should move a playing
    // clip on by n frames.
    void Step(int frames, double dt = 1.0 / 30) { runtime.TickFrames(frames, dt); }

    // Hashes the pixel bytes of the current target. The player needs a target texture by then: one
    // set by the test, or the one that preparing makes.
    static uint64_t Shown(const VideoPlayer& player) {
        return Fingerprint(*player.TargetTexture());
    }

    // Members are initialised in declaration order and the runtime's constructor takes the clock,
    // so the clock has to stay above it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Runtime runtime;
    Recorder recorder;
    // Index i holds the fingerprint of frame i. The vector lives in a static cache, so the clip is
    // decoded for the first test that needs it and the reference stays valid for the later ones.
    const std::vector<uint64_t>& portrait = ReferenceFrames(Portrait());
};

TEST_F(VideoPlayerTest, PrepareOpensTheClipAndShowsItsFirstFrameInTheTarget) {
    VideoPlayer& player = MakePlayer(Portrait());
    const TexturePtr target = MakeTexture("feature");
    player.SetTargetTexture(target);
    EXPECT_FALSE(player.IsPrepared());
    // Before preparing, the position is -1 rather than 0, which tells "nothing shown" apart from
    // "first frame shown".
    EXPECT_EQ(player.Frame(), -1);
    EXPECT_EQ(player.FrameCount(), 0);

    player.Prepare();
    ASSERT_TRUE(player.IsPrepared());
    EXPECT_EQ(recorder.prepared, 1);
    EXPECT_EQ(player.Frame(), 0);
    // 120 frames at 30 fps make a clip of 4 s whose last frame is 119; the later tests count on
    // these numbers.
    EXPECT_EQ(player.FrameCount(), 120);
    EXPECT_DOUBLE_EQ(player.FrameRate(), 30.0);
    EXPECT_EQ(player.Width(), 540);
    EXPECT_EQ(player.Height(), 960);
    // The caller's texture is resized and filled in place, not replaced, so whoever already holds
    // the pointer sees the picture.
    EXPECT_EQ(player.TargetTexture(), target);
    EXPECT_EQ(target->width, 540);
    EXPECT_EQ(target->height, 960);
    EXPECT_EQ(Fingerprint(*target), portrait[0]);
    EXPECT_EQ(recorder.frames, std::vector<int64_t>{0});
    EXPECT_FALSE(player.IsPlaying()) << "preparing does not start playback";

    player.Prepare();
    EXPECT_EQ(recorder.prepared, 1) << "a prepared player is not prepared again";
}

TEST_F(VideoPlayerTest, PrepareMakesATargetWhenNoneIsSet) {
    VideoPlayer& player = MakePlayer(Landscape());
    player.Prepare();
    ASSERT_NE(player.TargetTexture(), nullptr);
    EXPECT_EQ(player.TargetTexture()->width, 960);
    EXPECT_EQ(player.TargetTexture()->height, 540);
}

// A separate fixture, so that the tests with a frame time parameter run once per value while the
// plain ones run once.
class VideoPlaybackRate : public VideoPlayerTest, public ::testing::WithParamInterface<double> {};

// One second of engine time shows frame 30 of a 30 fps clip, whatever the engine's frame rate.
TEST_P(VideoPlaybackRate, ShowsTheFrameDueAtTheElapsedTime) {
    const double dt = GetParam();
    VideoPlayer& player = MakePlayer(Portrait());
    player.Play();
    ASSERT_TRUE(player.IsPlaying());
    int64_t previous = player.Frame();
    // Rounded, because 1.0 / dt may land just below a whole number and truncation would then lose
    // a tick. A dt of 1/24 gives 24 ticks, 0.5 gives 2.
    const int ticks = static_cast<int>(std::lround(1.0 / dt));
    for (int i = 0; i < ticks; ++i) {
        Step(1, dt);
        ASSERT_GE(player.Frame(), previous);
        // A tick may not jump further than its own time allows: at 1/24 s that is 1.25 frames, so
        // at most 2; at 0.5 s it is 15.
        ASSERT_LE(player.Frame() - previous, static_cast<int64_t>(std::ceil(dt * 30)));
        previous = player.Frame();
    }
    EXPECT_EQ(player.Frame(), 30);
    EXPECT_EQ(Shown(player), portrait[30]);
    EXPECT_TRUE(recorder.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(EngineFrameTimes, VideoPlaybackRate,
                         ::testing::Values(1.0 / 60, 1.0 / 30, 1.0 / 24, 0.1, 0.5),
                         [](const auto& param) {
                             // Test names within a suite must differ, and rounding to milliseconds
                             // keeps these apart: 17, 33, 42, 100 and 500.
                             return "Every" + std::to_string(std::lround(param.param * 1000)) +
                                    "ms";
                         });

TEST_F(VideoPlayerTest, PlaysOnRealTimeWhileGameTimeIsPaused) {
    VideoPlayer& player = MakePlayer(Portrait());
    // A scale of 0 stops game time, so the 10 frames reached below can come only from unscaled
    // time.
    Time::SetTimeScale(0);
    player.Play();
    Step(10);
    EXPECT_EQ(player.Frame(), 10);
}

TEST_F(VideoPlayerTest, PauseKeepsTheFrameAndPlayResumesFromIt) {
    VideoPlayer& player = MakePlayer(Portrait());
    player.Play();
    Step(15);
    player.Pause();
    EXPECT_FALSE(player.IsPlaying());
    // A full second passes while paused. It must not be made up on resuming: 15 + 15 gives frame
    // 30, where counting the pause would give 60.
    Step(30);
    EXPECT_EQ(player.Frame(), 15);
    EXPECT_TRUE(player.IsPrepared());
    player.Play();
    Step(15);
    EXPECT_EQ(player.Frame(), 30);
}

TEST_F(VideoPlayerTest, SettingTheFrameSeeksAndPlaybackContinuesFromThere) {
    VideoPlayer& player = MakePlayer(Portrait());
    player.Prepare();
    // On a prepared player a seek takes effect within the call: position, pixels and the frame
    // event are checked without a step in between.
    player.SetFrame(77);
    EXPECT_EQ(player.Frame(), 77);
    EXPECT_EQ(Shown(player), portrait[77]);
    EXPECT_EQ(recorder.frames.back(), 77);
    // Seeking backwards has to give the same pixels as decoding in order from the start.
    player.SetFrame(12);
    EXPECT_EQ(Shown(player), portrait[12]);

    player.Play();
    Step(30);
    // Time counts from the frame last sought, so 12 + 30 steps gives 42.
    EXPECT_EQ(player.Frame(), 42);
    EXPECT_EQ(Shown(player), portrait[42]);
}

TEST_F(VideoPlayerTest, AFrameSetBeforePreparingIsShownWhenPrepared) {
    VideoPlayer& player = MakePlayer(Portrait());
    // With no clip open the request is only remembered: Frame() stays -1 until Prepare opens the
    // clip directly at 45.
    player.SetFrame(45);
    EXPECT_EQ(player.Frame(), -1);
    player.Prepare();
    EXPECT_EQ(player.Frame(), 45);
    EXPECT_EQ(Shown(player), portrait[45]);
    EXPECT_EQ(recorder.frames, std::vector<int64_t>{45}) << "frame 0 is not shown on the way";
}

TEST_F(VideoPlayerTest, WithoutLoopingPlaybackStopsOnTheLastFrameAndPlayStartsOver) {
    VideoPlayer& player = MakePlayer(Portrait());
    player.Play();
    // Ten steps more than the clip has frames, to show that the position holds at 119 and that the
    // loop point is raised once, not again on each step past the end.
    Step(130);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.Frame(), 119);
    EXPECT_EQ(Shown(player), portrait[119]);
    EXPECT_EQ(recorder.loopPoints, 1);
    EXPECT_TRUE(recorder.errors.empty());

    // Play on a clip that has ended rewinds within the call, before any step, and that rewind does
    // not count as a loop point.
    player.Play();
    EXPECT_EQ(player.Frame(), 0);
    Step(30);
    EXPECT_EQ(player.Frame(), 30);
    EXPECT_EQ(recorder.loopPoints, 1);
}

// Given the worker time to decode ahead (bounded polling), frames come from its queue: the same
// pixels, the same events, the end and the loop point found as before.
TEST_F(VideoPlayerTest, FramesDecodedAheadOnTheWorkerShowTheSamePixels) {
    VideoPlayer& player = MakePlayer(Portrait());
    player.SetLooping(true);
    player.Play();
    int fromWorker = 0;
    for (int i = 0; i < 125; ++i) {
        // Uses the real clock, since the worker runs in real time while the engine's clock stands
        // still between steps. If the deadline passes, the step is taken anyway and just not
        // counted in fromWorker.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (player.FramesDecodedAhead() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        fromWorker += player.FramesDecodedAhead() > 0 ? 1 : 0;
        Step(1);
        // Checked before the next line turns the frame into an index, where -1 would become a huge
        // one.
        ASSERT_GE(player.Frame(), 0);
        ASSERT_EQ(Shown(player), portrait[static_cast<size_t>(player.Frame())])
            << "frame " << player.Frame();
    }
    // 125 steps through 120 frames wrap once and end on 125 - 120 = 5.
    EXPECT_EQ(player.Frame(), 5);
    EXPECT_EQ(recorder.loopPoints, 1);
    // Leaves room for some steps on which the worker had nothing ready, yet proves that most
    // frames were queued.
    EXPECT_GT(fromWorker, 100);
    EXPECT_EQ(recorder.frames.size(), 126u) << "frame 0 when prepared, then one per step";
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(VideoPlayerTest, LoopingWrapsToTheFirstFrameAndRaisesTheLoopPoint) {
    VideoPlayer& player = MakePlayer(Portrait());
    player.SetLooping(true);
    player.Play();
    // The last frame is reached without a loop point; that comes with the 120th step, which leaves
    // frame 119 for frame 0.
    Step(119);
    EXPECT_EQ(player.Frame(), 119);
    EXPECT_EQ(recorder.loopPoints, 0);
    Step(1);
    EXPECT_EQ(player.Frame(), 0);
    EXPECT_EQ(Shown(player), portrait[0]);
    EXPECT_EQ(recorder.loopPoints, 1);
    EXPECT_TRUE(player.IsPlaying());
    Step(10);
    EXPECT_EQ(player.Frame(), 10);
}

TEST_F(VideoPlayerTest, ALongFrameAcrossTheEndWrapsToWhereTheTimeLeadsWhenLooping) {
    VideoPlayer& player = MakePlayer(Portrait());
    player.SetLooping(true);
    player.Play();
    Step(1, 5.0);  // the clip lasts 4 s
    // 5 s into a 4 s loop leaves 1 s, which is frame 30. The single crossing of the end raises a
    // single loop point.
    EXPECT_EQ(player.Frame(), 30);
    EXPECT_EQ(Shown(player), portrait[30]);
    EXPECT_EQ(recorder.loopPoints, 1);
    EXPECT_TRUE(player.IsPlaying());
}

// The two ways to make a player read a file again: set the same URL, prepare and seek back, or
// just call Prepare, which has to return to the reached frame by itself.
enum class Reload { SetUrlAgain, PrepareAgain };

class VideoPlayerGrowingFile : public VideoPlayerTest,
                               public ::testing::WithParamInterface<Reload> {};

// A download in progress: playback stops quietly at the end of the bytes written, and a reload
// once more has arrived resumes at the frame asked for.
TEST_P(VideoPlayerGrowingFile, RunsOutOfDataThenResumesAfterAReload) {
    TempDir dir;
    GrowingFile file(Portrait(), dir.path() / "feature.mp4");
    // A part of the clip that lets it open and play for a while but not to the end; the bounds on
    // reached below confirm this.
    file.GrowTo(150 * 1000);
    VideoPlayer& player = MakePlayer(file.path());
    player.Play();
    ASSERT_TRUE(runtime.TickUntil([&] { return !player.IsPlaying(); }, 200, 1.0 / 30));
    const int64_t reached = player.Frame();
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 119);
    EXPECT_EQ(Shown(player), portrait[reached]);
    // Running dry leaves the clip open on its last good frame, like a pause, and raises neither an
    // error nor a loop point.
    EXPECT_TRUE(player.IsPrepared());
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(recorder.loopPoints, 0) << "running out of data is not the end of the clip";
    Step(10);
    EXPECT_EQ(player.Frame(), reached);
    player.Play();  // without a reload the new bytes are not seen
    Step(3);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.Frame(), reached);
    EXPECT_EQ(Shown(player), portrait[reached]);

    file.Complete();
    if (GetParam() == Reload::SetUrlAgain) {
        player.SetUrl(file.path().string());
        player.Prepare();
        player.SetFrame(reached);
    } else {
        // Prepare does nothing on an ordinary prepared player, but after the data ran out it opens
        // the file again. That is why prepareCompleted is counted twice for both kinds of reload.
        player.Prepare();
    }
    EXPECT_EQ(recorder.prepared, 2);
    EXPECT_EQ(player.Frame(), reached);
    EXPECT_EQ(Shown(player), portrait[reached]);
    player.Play();
    Step(1);
    // The first step after the reload shows the very next frame, so nothing is skipped or repeated
    // where the old data ended.
    EXPECT_EQ(player.Frame(), reached + 1);
    EXPECT_EQ(Shown(player), portrait[reached + 1]);
    ASSERT_TRUE(runtime.TickUntil([&] { return !player.IsPlaying(); }, 200, 1.0 / 30));
    EXPECT_EQ(player.Frame(), 119);
    EXPECT_EQ(recorder.loopPoints, 1);
    EXPECT_TRUE(recorder.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Reloads, VideoPlayerGrowingFile,
                         ::testing::Values(Reload::SetUrlAgain, Reload::PrepareAgain),
                         [](const auto& param) {
                             return param.param == Reload::SetUrlAgain ? "SetUrlAgain"
                                                                       : "PrepareAgain";
                         });

// The URL is a function because the parameters are built before the test's temporary folder
// exists; it also writes whatever file the case needs. The reason is a part of the expected
// message, not all of it. GoogleTest finds PrintTo through the argument's type and prints the name
// instead of raw bytes.
struct BadSource {
    std::string name;
    std::function<std::string(const std::filesystem::path& dir)> url;
    std::string reason;
    friend void PrintTo(const BadSource& c, std::ostream* os) { *os << c.name; }
};

class VideoPlayerBadSource : public VideoPlayerTest,
                             public ::testing::WithParamInterface<BadSource> {};

TEST_P(VideoPlayerBadSource, AreReportedThroughTheErrorEvent) {
    TempDir dir;
    const std::string url = GetParam().url(dir.path());
    VideoPlayer& player = MakePlayer(url);
    player.Play();
    // Play prepares by itself, and the failure arrives during the call: one error, carrying the
    // URL exactly as it was given.
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].url, url);
    EXPECT_NE(recorder.errors[0].message.find(GetParam().reason), std::string::npos)
        << recorder.errors[0].message;
    EXPECT_FALSE(player.IsPrepared());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.Frame(), -1);
    EXPECT_EQ(recorder.prepared, 0);
    Step(5);
    EXPECT_EQ(recorder.errors.size(), 1u) << "nothing is retried by itself";
}

// Covers files that are absent, unreadable as video or cut short, and URLs refused for their
// scheme or host. The upper-case HTTPS case expects the same message as the lower-case http one,
// so the letter case of a scheme must not matter.
INSTANTIATE_TEST_SUITE_P(
    Sources, VideoPlayerBadSource,
    ::testing::Values(
        BadSource{"Missing", [](const auto& d) { return (d / "none.mp4").string(); },
                  "file not found"},
        BadSource{"Garbage",
                  [](const auto& d) {
                      WriteBytes(d / "junk.mp4", std::string(50000, '\x5a'));
                      return (d / "junk.mp4").string();
                  },
                  "not a video file"},
        BadSource{"IndexOnly",
                  [](const auto& d) {
                      // Keeps the bytes up to and including the "mdat" tag, so the index describes
                      // frames whose data is not there.
                      const auto bytes = ReadBytes(Portrait());
                      WriteBytes(d / "index.mp4",
                                 std::string_view(bytes.data(), MediaDataOffset(bytes)));
                      return (d / "index.mp4").string();
                  },
                  "no complete key frame"},
        BadSource{"Http",
                  [](const auto&) {
                      // Ends in .mp4 and carries a second URL in its query; the scheme at the
                      // front has to decide.
                      return std::string("http://127.0.0.1:8080/c/v.mp4?url=https://cdn/v.mp4");
                  },
                  "not fetched"},
        BadSource{"Https", [](const auto&) { return std::string("HTTPS://cdn.example/v.mp4"); },
                  "not fetched"},
        BadSource{"OtherScheme", [](const auto&) { return std::string("ftp://host/v.mp4"); },
                  "unsupported video source"},
        BadSource{"RemoteFileUrl",
                  [](const auto&) { return std::string("file://server/share/v.mp4"); },
                  "not a local file"},
        BadSource{"Empty", [](const auto&) { return std::string(); }, "no video source"}),
    [](const auto& param) { return param.param.name; });

struct GoodSource {
    std::string name;
    std::function<std::string(const std::filesystem::path& dir)> url;
    friend void PrintTo(const GoodSource& c, std::ostream* os) { *os << c.name; }
};

class VideoPlayerLocalSource : public VideoPlayerTest,
                               public ::testing::WithParamInterface<GoodSource> {};

TEST_P(VideoPlayerLocalSource, AreOpened) {
    TempDir dir;
    // The space and the # have to be escaped in a URL but are literal in a plain path, so opening
    // this name shows that each form is read by its own rules.
    std::filesystem::copy_file(Landscape(), dir.path() / "my clip #1.mp4");
    VideoPlayer& player = MakePlayer(GetParam().url(dir.path()));
    player.Prepare();
    // The streamed message is evaluated only when the check fails, so errors[0] is not touched on
    // an empty list.
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors[0].message;
    EXPECT_TRUE(player.IsPrepared());
    EXPECT_EQ(player.Width(), 960);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, VideoPlayerLocalSource,
    ::testing::Values(
        GoodSource{"PlainPath", [](const auto& d) { return (d / "my clip #1.mp4").string(); }},
        GoodSource{"FileUrl",
                   [](const auto& d) { return "file://" + d.string() + "/my%20clip%20%231.mp4"; }},
        GoodSource{"FileUrlOnLocalhost",
                   [](const auto& d) {
                       // The folder path begins with a slash, so localhost is the host and the
                       // rest is the path. This host counts as local, unlike the one in the
                       // RemoteFileUrl case.
                       return "file://localhost" + d.string() + "/my%20clip%20%231.mp4";
                   }},
        GoodSource{"RelativeToContent",
                   [](const auto&) { return std::string("media/video/landscape-960x540.mp4"); }}),
    [](const auto& param) { return param.param.name; });

TEST_F(VideoPlayerTest, AudioMuteIsKeptPerTrackAndFollowsTheSceneDefault) {
    VideoPlayer& player = MakePlayer(Portrait());
    EXPECT_FALSE(player.GetDirectAudioMute(0));
    player.SetDirectAudioMute(0, true);  // before preparing, as a sound toggle does on enable
    player.Prepare();
    EXPECT_EQ(player.AudioTrackCount(), 1);
    EXPECT_TRUE(player.GetDirectAudioMute(0));
    // Muting track 0 leaves the others at the default, even a track this clip does not have.
    EXPECT_FALSE(player.GetDirectAudioMute(1));
    player.Play();
    Step(5);
    EXPECT_EQ(player.Frame(), 5) << "a clip with sound plays its picture";
    player.Stop();
    EXPECT_TRUE(player.GetDirectAudioMute(0)) << "the mute state is not part of the clip";
    player.SetDirectAudioMute(0, false);
    EXPECT_FALSE(player.GetDirectAudioMute(0));

    // Track numbers out of range are ignored when set and read back as not muted.
    player.SetDirectAudioMute(-1, true);
    player.SetDirectAudioMute(1000, true);
    EXPECT_FALSE(player.GetDirectAudioMute(-1));
    EXPECT_FALSE(player.GetDirectAudioMute(1000));

    VideoPlayer& silent = MakePlayer(Landscape());
    silent.Prepare();
    EXPECT_EQ(silent.AudioTrackCount(), 0);
}

TEST_F(VideoPlayerTest, PlayOnAwakeStartsOnTheFirstFrameAndDisablingStops) {
    VideoPlayer& player = MakePlayer(Portrait(), /*playOnAwake=*/true);
    EXPECT_FALSE(player.IsPlaying()) << "starting waits for the first update";
    // This step only starts playback; its time is not counted, so the ten steps that follow end on
    // frame 10, not 11.
    Step(1);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.Frame(), 0) << "the first frame gets its full duration";
    Step(10);
    EXPECT_EQ(player.Frame(), 10);

    // Disabling goes further than Pause: the clip is closed and the position returns to -1.
    player.SetEnabled(false);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsPrepared());
    EXPECT_EQ(player.Frame(), -1);
}

TEST_F(VideoPlayerTest, AutoplayWithoutASourceDoesNothing) {
    VideoPlayer& player = MakePlayer("", /*playOnAwake=*/true);
    // Autoplay with nothing to play stays silent, whereas an explicit Play without a source
    // reports an error.
    Step(3);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(recorder.errors.empty());
}

// The pause a scrolling strip does: remember the frame, disable the player; later seek, enable,
// prepare and play.
TEST_F(VideoPlayerTest, AFrameSavedAcrossDisablingIsResumed) {
    VideoPlayer& player = MakePlayer(Portrait());
    player.Play();
    Step(40);
    // Has to be read before disabling, which resets the position to -1.
    const int64_t saved = player.Frame();
    player.SetEnabled(false);
    Step(5);
    // Sought while disabled: the request must survive enabling, so that Prepare opens at frame 40
    // and two steps lead to 42.
    player.SetFrame(saved);
    player.SetEnabled(true);
    player.Prepare();
    EXPECT_EQ(player.Frame(), saved);
    EXPECT_EQ(Shown(player), portrait[saved]);
    player.Play();
    Step(2);
    EXPECT_EQ(player.Frame(), saved + 2);
}

TEST_F(VideoPlayerTest, SceneFilesSetTheFieldsAndCopiesKeepThem) {
    TempDir dir;
    const auto scene = dir.path() / "video.json";
    WriteBytes(scene, R"({"name": "Video", "objects": [{"name": "Intro", "components": [
        {"type": "VideoPlayer", "fields": {"url": "media/video/portrait-540x960.mp4",
         "playOnAwake": true, "isLooping": true, "audioMute": true}}]}]})");
    ASSERT_NE(runtime.LoadSceneFile(scene), nullptr);
    GameObject* intro = runtime.FindObject("Intro");
    ASSERT_NE(intro, nullptr);
    auto* player = intro->GetComponent<VideoPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Url(), "media/video/portrait-540x960.mp4");
    EXPECT_TRUE(player->IsLooping());
    EXPECT_TRUE(player->GetDirectAudioMute(0)) << "audioMute is the default of every track";
    // A value set for one track overrides the scene's default for that track alone; track 2 still
    // follows it.
    player->SetDirectAudioMute(1, false);
    EXPECT_FALSE(player->GetDirectAudioMute(1));
    EXPECT_TRUE(player->GetDirectAudioMute(2));
    Step(1);
    EXPECT_TRUE(player->IsPlaying());

    // The copy is made while the source is playing; what is checked is that the fields from the
    // scene carry over.
    auto* copy = runtime.Instantiate(*intro)->GetComponent<VideoPlayer>();
    EXPECT_EQ(copy->Url(), player->Url());
    EXPECT_TRUE(copy->IsLooping());
    EXPECT_TRUE(copy->PlayOnAwake());
}

}  // namespace
}  // namespace Vantor::Engine
