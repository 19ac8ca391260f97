/*
 * Decodes sample clips and checks frame order, pixels, seeking, files that are still growing, and
 * files that cannot be opened. An opened decoder already stands on frame 0; from there it steps or
 * seeks, and its current frame is written to a texture whose fingerprint is compared with the
 * reference frame of the same number. Running out of bytes in a partial file is told apart from
 * the real end of the clip, and bytes added later are seen only after a reopen. Cases that need
 * the ffmpeg tools are skipped when those give no result.
 */
#include "platform/engine/video/VideoDecoder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "tests/engine/video/VideoTestSupport.h"

namespace Vantor::Engine {
namespace {

using namespace Testing;

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The
// decoder is moved out of the result.
VideoDecoder OpenOrFail(const std::filesystem::path& path) {
    auto opened = VideoDecoder::Open(path);
    EXPECT_TRUE(opened) << opened.error().message;
    return std::move(opened).value();
}

// Byte just past the video packet `index` (in file order), from ffprobe; nullopt without it.
std::optional<size_t> VideoPacketEnd(const std::filesystem::path& clip, int index) {
    const std::string command =
        "ffprobe -v error -select_streams v -show_entries packet=pos,size "
        "-of default=nw=1 '" +
        clip.string() + "' 2>/dev/null";
    // The deleter closes the pipe on every way out of the function.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    // A missing ffprobe does not show up here, since the shell itself still starts. It leaves the
    // output empty, and the size check below then returns nullopt.
    if (!pipe) return std::nullopt;
    std::vector<std::pair<size_t, size_t>> packets;  // position, size
    size_t size = 0;
    char line[128];
    while (std::fgets(line, sizeof line, pipe.get())) {
        const std::string text = line;
        // For each packet the size line comes before the position line, so the size is remembered
        // until the position completes the pair.
        if (text.starts_with("size=")) size = std::stoul(text.substr(5));
        if (text.starts_with("pos=")) packets.emplace_back(std::stoul(text.substr(4)), size);
    }
    // Puts the packets in file order, whatever order they were listed in.
    std::sort(packets.begin(), packets.end());
    // The index counts from 0, so index 40 needs at least 41 packets.
    if (static_cast<int>(packets.size()) <= index) return std::nullopt;
    return packets[index].first + packets[index].second;
}

// A clip with the stream values it has to report. PrintTo makes the test output show the name
// instead of the raw bytes of the struct.
struct ClipCase {
    std::string name;
    std::filesystem::path path;
    VideoInfo info;
    friend void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }
};

class VideoClipInfo : public ::testing::TestWithParam<ClipCase> {};

TEST_P(VideoClipInfo, ReportsStreamInfoAndDecodesEveryFrameInOrder) {
    const auto& expected = GetParam().info;
    VideoDecoder decoder = OpenOrFail(GetParam().path);
    EXPECT_EQ(decoder.Info().width, expected.width);
    EXPECT_EQ(decoder.Info().height, expected.height);
    EXPECT_DOUBLE_EQ(decoder.Info().frameRate, expected.frameRate);
    EXPECT_EQ(decoder.Info().frameCount, expected.frameCount);
    EXPECT_EQ(decoder.Info().audioTrackCount, expected.audioTrackCount);

    EXPECT_EQ(decoder.CurrentFrame(), 0);
    // Starts at 1 because frame 0 is current as soon as the clip is open; each successful step
    // then has to reach exactly the next number.
    int64_t frames = 1;
    DecodeStatus status;
    while ((status = decoder.DecodeNext()) == DecodeStatus::Ok) {
        ASSERT_EQ(decoder.CurrentFrame(), frames);
        ++frames;
    }
    EXPECT_EQ(status, DecodeStatus::EndOfStream);
    EXPECT_EQ(frames, expected.frameCount);
    // The end is sticky and keeps the last frame.
    EXPECT_EQ(decoder.DecodeNext(), DecodeStatus::EndOfStream);
    // Frames count from 0, so the 120 frames of the portrait clip end at 119.
    EXPECT_EQ(decoder.CurrentFrame(), expected.frameCount - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, VideoClipInfo,
    ::testing::Values(ClipCase{"Portrait", Portrait(), {540, 960, 30.0, 120, 1}},
                      ClipCase{"Landscape", Landscape(), {960, 540, 25.0, 75, 0}}),
    [](const auto& param) { return param.param.name; });

TEST(VideoDecoder, FirstFrameIsARealPictureInRgba) {
    VideoDecoder decoder = OpenOrFail(Portrait());
    Texture texture;
    // Writing a frame has to raise the version, which is how a changed texture can be recognised.
    const uint64_t versionBefore = texture.version;
    ASSERT_TRUE(decoder.WriteFrame(texture));
    ASSERT_EQ(texture.width, 540);
    ASSERT_EQ(texture.height, 960);
    ASSERT_EQ(texture.rgba.size(), 540u * 960u * 4u);
    EXPECT_GT(texture.version, versionBefore);

    // Compares the three colour bytes of each pixel with those of the first and stops at the first
    // difference. A buffer filled with one colour would have the right size and still fail here.
    bool varies = false;
    for (size_t i = 4; i < texture.rgba.size() && !varies; i += 4)
        varies = !std::equal(texture.rgba.begin() + i, texture.rgba.begin() + i + 3,
                             texture.rgba.begin());
    EXPECT_TRUE(varies) << "every pixel has the same colour";
    // Every fourth byte is alpha and has to be opaque. ASSERT stops at the first bad pixel instead
    // of reporting half a million.
    for (size_t i = 3; i < texture.rgba.size(); i += 4) ASSERT_EQ(texture.rgba[i], 0xff);
}

// Seeks in both directions, onto and around key frames (every 30 frames), and past the end.
void ExpectSeeksLandExactly(VideoDecoder& decoder, const std::vector<uint64_t>& reference) {
    const auto last = static_cast<int64_t>(reference.size()) - 1;
    Texture texture;
    for (const int64_t frame : {int64_t{61}, int64_t{0}, int64_t{29}, int64_t{30}, int64_t{31},
                                int64_t{59}, last, int64_t{1}, int64_t{89}, int64_t{45}}) {
        // Names the frame in a failure message, as the checks are the same for each one.
        SCOPED_TRACE(frame);
        ASSERT_EQ(decoder.SeekTo(frame), DecodeStatus::Ok);
        EXPECT_EQ(decoder.CurrentFrame(), frame);
        ASSERT_TRUE(decoder.WriteFrame(texture));
        EXPECT_EQ(Fingerprint(texture), reference[frame]);
    }
    // A seek past the end is not refused: it reports the end and leaves the decoder on the last
    // frame.
    EXPECT_EQ(decoder.SeekTo(last + 50), DecodeStatus::EndOfStream);
    EXPECT_EQ(decoder.CurrentFrame(), last);
    // Decoding continues normally after a seek.
    ASSERT_EQ(decoder.SeekTo(10), DecodeStatus::Ok);
    ASSERT_EQ(decoder.DecodeNext(), DecodeStatus::Ok);
    EXPECT_EQ(decoder.CurrentFrame(), 11);
    ASSERT_TRUE(decoder.WriteFrame(texture));
    EXPECT_EQ(Fingerprint(texture), reference[11]);
}

TEST(VideoDecoder, SeekLandsOnTheRequestedFrame) {
    VideoDecoder decoder = OpenOrFail(Portrait());
    ExpectSeeksLandExactly(decoder, ReferenceFrames(Portrait()));
}

// A codec on several threads gives the frames later, not other pixels: every frame in order,
// and seeks either way.
TEST(VideoDecoder, SeveralThreadsDecodeTheSameFrames) {
    const auto& reference = ReferenceFrames(Portrait());
    // The second argument asks for two decoding threads.
    auto opened = VideoDecoder::Open(Portrait(), 2);
    ASSERT_TRUE(opened) << opened.error().message;
    VideoDecoder decoder = std::move(opened).value();
    Texture texture;
    for (size_t frame = 0; frame < reference.size(); ++frame) {
        ASSERT_EQ(decoder.CurrentFrame(), static_cast<int64_t>(frame));
        ASSERT_TRUE(decoder.WriteFrame(texture));
        EXPECT_EQ(Fingerprint(texture), reference[frame]) << frame;
        // Skips the step after the last frame, so the call below the loop is the first to meet the
        // end.
        if (frame + 1 < reference.size()) {
            ASSERT_EQ(decoder.DecodeNext(), DecodeStatus::Ok);
        }
    }
    EXPECT_EQ(decoder.DecodeNext(), DecodeStatus::EndOfStream);
    ExpectSeeksLandExactly(decoder, reference);
}

// Containers without a key-frame index seek by time and may land late; the decoder corrects that.
class VideoOtherContainers : public ::testing::TestWithParam<std::string> {};

TEST_P(VideoOtherContainers, SeekLandsOnTheRequestedFrame) {
    TempDir dir;
    const auto remuxed = dir.path() / ("clip." + GetParam());
    // Copies the encoded video without encoding it again, so the pixels still match the reference
    // frames of the original clip. The audio is left out.
    const std::string command = "ffmpeg -v error -y -i '" + Portrait().string() +
                                "' -c copy -an '" + remuxed.string() + "'";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ffmpeg is not available";
    VideoDecoder decoder = OpenOrFail(remuxed);
    ExpectSeeksLandExactly(decoder, ReferenceFrames(Portrait()));
}

INSTANTIATE_TEST_SUITE_P(Remuxed, VideoOtherContainers, ::testing::Values("mkv", "ts"));

// Where the written bytes end: inside a packet (the demuxer returns it truncated) or exactly after
// one (the demuxer reports the end of the file).
struct GrowthCase {
    std::string name;
    std::function<std::optional<size_t>()> prefix;
    friend void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }
};

class VideoGrowingFile : public ::testing::TestWithParam<GrowthCase> {};

// Goes through the life of a file that is still being written: decode to the last written frame,
// reopen after more bytes have come, and reopen again once it is complete.
TEST_P(VideoGrowingFile, RunsOutOfDataThenResumesAfterReopen) {
    const std::optional<size_t> prefix = GetParam().prefix();
    if (!prefix) GTEST_SKIP() << "ffprobe is not available";
    TempDir dir;
    GrowingFile file(Portrait(), dir.path() / "growing.mp4");
    const auto& reference = ReferenceFrames(Portrait());
    file.GrowTo(*prefix);

    VideoDecoder decoder = OpenOrFail(file.path());
    DecodeStatus status;
    // Steps until something other than a frame comes back; the status is checked after the loop.
    while ((status = decoder.DecodeNext()) == DecodeStatus::Ok) {
    }
    ASSERT_EQ(status, DecodeStatus::OutOfData);
    const int64_t reached = decoder.CurrentFrame();
    // The prefix has to hold more than the first frame and less than the whole clip, whose last
    // frame is 119; otherwise the test would prove nothing.
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 119);
    Texture texture;
    ASSERT_TRUE(decoder.WriteFrame(texture)) << "the last frame stays available";
    EXPECT_EQ(Fingerprint(texture), reference[reached]);

    // Appended bytes are not seen by the open decoder, which keeps answering OutOfData.
    file.GrowTo(*prefix + 250 * 1000);
    EXPECT_EQ(decoder.DecodeNext(), DecodeStatus::OutOfData);

    // Asks for the frame after the last one shown, so playback goes on without a gap or a repeat.
    ASSERT_EQ(decoder.Reopen(reached + 1), DecodeStatus::Ok);
    EXPECT_EQ(decoder.CurrentFrame(), reached + 1);
    ASSERT_TRUE(decoder.WriteFrame(texture));
    EXPECT_EQ(Fingerprint(texture), reference[reached + 1]);

    file.Complete();
    // With the whole file written, the same loop ends with the end of the stream instead of a lack
    // of data.
    ASSERT_EQ(decoder.Reopen(100), DecodeStatus::Ok);
    while ((status = decoder.DecodeNext()) == DecodeStatus::Ok) {
    }
    EXPECT_EQ(status, DecodeStatus::EndOfStream);
    EXPECT_EQ(decoder.CurrentFrame(), 119);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, VideoGrowingFile,
    ::testing::Values(GrowthCase{"InsideAPacket", [] { return std::optional<size_t>(150000); }},
                      GrowthCase{"AfterAPacket", [] { return VideoPacketEnd(Portrait(), 40); }}),
    [](const auto& param) { return param.param.name; });

TEST(VideoDecoder, SeekPastTheWrittenBytesStopsAtTheLastFrameThere) {
    TempDir dir;
    GrowingFile file(Portrait(), dir.path() / "growing.mp4");
    file.GrowTo(300 * 1000);
    VideoDecoder decoder = OpenOrFail(file.path());
    // Frame 110 exists in the clip but not yet in the file, so the answer is OutOfData and not the
    // EndOfStream given for a frame past the last one.
    EXPECT_EQ(decoder.SeekTo(110), DecodeStatus::OutOfData);
    const int64_t reached = decoder.CurrentFrame();
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 110);
    Texture texture;
    ASSERT_TRUE(decoder.WriteFrame(texture));
    EXPECT_EQ(Fingerprint(texture), ReferenceFrames(Portrait())[reached]);
}

// A way to make an unusable file, with a part of the message that opening it has to give.
struct BadFile {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;  // null: the file does not exist
    std::string reason;
    friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

class VideoBadInput : public ::testing::TestWithParam<BadFile> {};

TEST_P(VideoBadInput, OpenFailsWithAMessage) {
    TempDir dir;
    const auto path = dir.path() / "clip.mp4";
    // Without a maker nothing is written, and the path stays missing.
    if (GetParam().make) GetParam().make(path);
    auto opened = VideoDecoder::Open(path);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find(GetParam().reason), std::string::npos)
        << opened.error().message;
    // A file still arriving (no key frame yet) is told from a missing or a broken one.
    static const std::map<std::string, std::string> codeOf = {
        {"file not found", "NOT_FOUND"},
        {"not a video file", "CORRUPT"},
        {"no video stream", "CORRUPT"},
        {"no complete key frame", "INCOMPLETE"}};
    // The lookup throws for a reason that is not in the map, so a case with a new reason needs an
    // entry there as well.
    EXPECT_EQ(opened.error().code, codeOf.at(GetParam().reason));
}

// Returns the start of the portrait clip, as many bytes as the given function works out from its
// contents. It takes a plain function pointer, so the lambdas passed to it cannot capture
// anything, and the length must not exceed the clip.
std::string SampleBytes(size_t (*length)(const std::vector<char>&)) {
    const auto bytes = ReadBytes(Portrait());
    return std::string(bytes.data(), length(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Files, VideoBadInput,
    ::testing::Values(
        BadFile{"Missing", nullptr, "file not found"},
        BadFile{"Empty", [](const auto& p) { WriteBytes(p, ""); }, "not a video file"},
        BadFile{"Garbage",
                [](const auto& p) {
                    std::string noise(64 * 1024, '\0');
                    // Computed from the index, so the bytes look random but are the same in each
                    // run. The arithmetic is unsigned, where wrapping around is well defined.
                    for (size_t i = 0; i < noise.size(); ++i)
                        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
                    WriteBytes(p, noise);
                },
                "not a video file"},
        BadFile{"Text", [](const auto& p) { WriteBytes(p, "<html>not found</html>\n"); },
                "not a video file"},
        BadFile{"HeaderStartOnly",
                [](const auto& p) {
                    // The return type is spelled out because a plain 100 would make the lambda
                    // return int, which does not convert to the expected function pointer.
                    WriteBytes(p, SampleBytes([](const auto&) -> size_t { return 100; }));
                },
                "no video stream"},
        BadFile{"IndexOnly",
                [](const auto& p) {
                    // Cut exactly where the media data begins: the index is whole, but not one
                    // byte of a frame is there.
                    WriteBytes(p, SampleBytes([](const auto& b) { return MediaDataOffset(b); }));
                },
                "no complete key frame"},
        BadFile{"IndexAndPartOfTheKeyFrame",
                [](const auto& p) {
                    // Goes 4000 bytes into the media data, enough to begin the key frame but not
                    // to finish it.
                    WriteBytes(
                        p, SampleBytes([](const auto& b) { return MediaDataOffset(b) + 4000; }));
                },
                "no complete key frame"},
        BadFile{"Folder", [](const auto& p) { std::filesystem::create_directory(p); },
                "file not found"}),
    [](const auto& param) { return param.param.name; });

TEST(VideoDecoder, OpenNeedsOnlyTheIndexAndTheFirstKeyFrame) {
    TempDir dir;
    GrowingFile file(Portrait(), dir.path() / "growing.mp4");
    // 24 x 1024 = 24576 bytes, enough for the index and the first key frame; the decoder opens on
    // frame 0 without waiting for the rest.
    file.GrowTo(24 * 1024);
    VideoDecoder decoder = OpenOrFail(file.path());
    EXPECT_EQ(decoder.CurrentFrame(), 0);
    EXPECT_EQ(decoder.Info().frameCount, 120) << "the count comes from the index, not the bytes";
}

}  // namespace
}  // namespace Vantor::Engine
