// Decoding throughput and seek cost of the sample clips, as the video player sees them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/engine/media/Texture.h"
#include "platform/engine/video/VideoDecoder.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor::Engine {
namespace {

const std::filesystem::path kPortrait =
    std::filesystem::path(VANTOR_CONTENT_DIR) / "media/video/portrait-540x960.mp4";

VideoDecoder OpenPortrait(benchmark::State& state) {
    auto opened = VideoDecoder::Open(kPortrait);
    if (!opened) state.SkipWithError(opened.error().message.c_str());
    return std::move(opened).value();
}

// Frames per second decoded in order; argument 1 also converts each frame to RGBA.
void BM_DecodeFrames(benchmark::State& state) {
    const bool convert = state.range(0) != 0;
    auto opened = VideoDecoder::Open(kPortrait);
    if (!opened) return state.SkipWithError(opened.error().message.c_str());
    VideoDecoder decoder = std::move(opened).value();
    Texture texture;
    int64_t frames = 0;
    for (auto _ : state) {
        if (decoder.DecodeNext() != DecodeStatus::Ok) {
            state.PauseTiming();
            decoder.SeekTo(0);
            state.ResumeTiming();
        }
        if (convert) decoder.WriteFrame(texture);
        ++frames;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrames)
    ->ArgName("rgba")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One seek, from a frame far away, to the given frame and shown in RGBA. Key frames come every 30
// frames, so frame 60 is a key frame and frame 89 the worst case (29 frames decoded after it).
void BM_SeekToFrame(benchmark::State& state) {
    const int64_t target = state.range(0);
    VideoDecoder decoder = OpenPortrait(state);
    Texture texture;
    for (auto _ : state) {
        state.PauseTiming();
        decoder.SeekTo(target < 60 ? 110 : 5);
        state.ResumeTiming();
        decoder.SeekTo(target);
        decoder.WriteFrame(texture);
    }
}
BENCHMARK(BM_SeekToFrame)
    ->ArgName("frame")
    ->Arg(60)
    ->Arg(75)
    ->Arg(89)
    ->Unit(benchmark::kMillisecond);

// A reload of a grown file: open again and come back to a frame.
void BM_ReopenAtFrame(benchmark::State& state) {
    VideoDecoder decoder = OpenPortrait(state);
    for (auto _ : state) benchmark::DoNotOptimize(decoder.Reopen(state.range(0)));
}
BENCHMARK(BM_ReopenAtFrame)->ArgName("frame")->Arg(0)->Arg(75)->Unit(benchmark::kMillisecond);

// The player's per-frame step at an engine rate of 60 frames per second (a new video frame every
// other step), looping the clip.
void BM_PlayerStep(benchmark::State& state) {
    VideoPlayer player;
    player.SetUrl(kPortrait.string());
    player.SetLooping(true);
    player.Play();
    if (!player.IsPlaying()) return state.SkipWithError("cannot play the sample");
    for (auto _ : state) player.Advance(1.0 / 60);
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayerStep)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A playing video's cost to the main thread per frame shown, at its own pace: the worker has had
// the frame's time to decode ahead (waited for outside the timing), so this is the swap.
void BM_PlayerFrameOnMainThread(benchmark::State& state) {
    VideoPlayer player;
    player.SetUrl(kPortrait.string());
    player.SetLooping(true);
    player.Play();
    if (!player.IsPlaying()) return state.SkipWithError("the clip did not start");
    const double step = 1.0 / player.FrameRate();
    int64_t swapped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (player.FramesDecodedAhead() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        swapped += player.FramesDecodedAhead() > 0 ? 1 : 0;
        state.ResumeTiming();
        player.Advance(step);
    }
    state.counters["from_worker"] = static_cast<double>(swapped) /
                                    static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_PlayerFrameOnMainThread)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
}  // namespace Vantor::Engine
BENCHMARK_MAIN();
