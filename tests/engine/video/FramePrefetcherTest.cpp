#include "platform/engine/video/FramePrefetcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/engine/video/VideoTestSupport.h"

namespace Vantor::Engine {
namespace {

using namespace Testing;

// Bounded polling: the worker's progress is on its own thread.
bool QueuedWithin(const detail::FramePrefetcher& prefetcher, size_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (prefetcher.Queued() < frames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return prefetcher.Queued() >= frames;
}

// A player that showed a frame of its own (the worker was late) restarts the worker from it:
// frames already decoded past it stay queued, so the worker never goes back to the key frame.
TEST(FramePrefetcherTest, RestartingBehindTheWorkerKeepsTheFramesAfterIt) {
    const auto& reference = ReferenceFrames(Portrait());
    detail::FramePrefetcher prefetcher(Portrait());
    prefetcher.Restart(10);
    ASSERT_TRUE(QueuedWithin(prefetcher, detail::FramePrefetcher::kQueuedFrames));

    prefetcher.Restart(11);
    EXPECT_EQ(prefetcher.Queued(), detail::FramePrefetcher::kQueuedFrames - 1);
    Texture target;
    for (int64_t frame = 12; frame < 40; ++frame) {
        ASSERT_TRUE(prefetcher.Take(frame, target)) << "frame " << frame << " waited for";
        EXPECT_EQ(Fingerprint(target), reference[static_cast<size_t>(frame)]) << frame;
    }
}

// A frame far from what the worker holds is not waited for: the caller decodes it, and the
// restart from there drops what no longer follows on.
TEST(FramePrefetcherTest, AFrameFarAheadIsNotWaitedForAndARestartThereStartsAfresh) {
    const auto& reference = ReferenceFrames(Portrait());
    detail::FramePrefetcher prefetcher(Portrait());
    prefetcher.Restart(0);
    ASSERT_TRUE(QueuedWithin(prefetcher, detail::FramePrefetcher::kQueuedFrames));
    Texture target;
    EXPECT_FALSE(prefetcher.Take(60, target));
    EXPECT_EQ(target.version, 0u);

    prefetcher.Restart(60);
    ASSERT_TRUE(QueuedWithin(prefetcher, 1));
    ASSERT_TRUE(prefetcher.Take(61, target));
    EXPECT_EQ(Fingerprint(target), reference[61]);

    prefetcher.Restart(5);  // back: the queued frames after 61 do not follow 5
    ASSERT_TRUE(QueuedWithin(prefetcher, 1));
    ASSERT_TRUE(prefetcher.Take(6, target));
    EXPECT_EQ(Fingerprint(target), reference[6]);
}

}  // namespace
}  // namespace Vantor::Engine
