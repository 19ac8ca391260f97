// The threading contract of the main-thread queue, the runtime's entry points and task
// continuations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/core/Clock.h"
#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Engine {
namespace {

TEST(MainThreadQueueTest, WorkPostedDuringADrainRunsAtTheNextDrainInOrder) {
    MainThreadQueue queue;
    std::vector<std::string> ran;
    // Each nested post happens while a drain is running, so it waits for a later one. The first
    // drain runs "a" and "b" and returns 2 with "a2" pending, the second runs "a2", the third
    // "a3", and the fourth finds nothing and returns 0.
    queue.Post([&] {
        ran.push_back("a");
        queue.Post([&] {
            ran.push_back("a2");
            queue.Post([&] { ran.push_back("a3"); });
        });
    });
    queue.Post([&] { ran.push_back("b"); });

    EXPECT_EQ(queue.Drain(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(queue.Pending(), 1u);
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "a2"}));
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(queue.Drain(), 0u);
    EXPECT_EQ(ran.back(), "a3");
}

TEST(MainThreadQueueTest, ARuntimeRunsPostedWorkOncePerFrame) {
    Runtime runtime(std::make_shared<ManualClock>());
    int frames = 0;
    // Re-posts itself every time it runs: a drain that ran newly posted work would never end.
    std::function<void()> again = [&] {
        ++frames;
        runtime.queue()->Post(again);
    };
    runtime.queue()->Post(again);
    runtime.TickFrames(3);
    // Three frames give exactly three runs; the post made during the third is still queued when
    // the test ends.
    EXPECT_EQ(frames, 3);
}

TEST(ThreadingDeathTest, EntryPointsOffTheMainThreadStopTheProgram) {
    // The threadsafe style runs the statement in a freshly started process instead of a bare fork,
    // which matters because the statement starts a thread. The runtime is created on the child's
    // main thread and ticked from another.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Runtime runtime(std::make_shared<ManualClock>());
            std::thread([&] { runtime.Tick(); }).join();
        },
        "Runtime::Tick called off the main thread");
}

TEST(ThreadingDeathTest, AContinuationNeedsAMainThreadQueue) {
    // Clearing the current queue takes effect in the child process alone, so nothing has to be
    // restored for later tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            MainThreadQueue::SetCurrent(nullptr);
            TaskSource<int> source;
            source.GetTask().ContinueOnMainThread([](const Task<int>&) {});
        },
        "no main-thread queue current");
}

TEST(ThreadingTest, ContinuationsCompletedElsewhereRunOnTheMainThreadAtTheNextFrame) {
    Runtime runtime(std::make_shared<ManualClock>());
    TaskSource<int> source;
    std::thread::id ranOn;
    int value = 0;
    source.GetTask().ContinueOnMainThread([&](const Task<int>& done) {
        ranOn = std::this_thread::get_id();
        value = done.Result();
    });
    // The join orders the reads below after SetResult, so value needs no lock. A value still at 0
    // means completion queued the continuation instead of running it.
    std::thread([&] { source.SetResult(7); }).join();
    EXPECT_EQ(value, 0) << "not on the completing thread";
    runtime.Tick();
    EXPECT_EQ(value, 7);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace Vantor::Engine
