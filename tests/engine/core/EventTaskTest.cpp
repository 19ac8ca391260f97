/*
 * Pins down when and on which thread callbacks run. Event handlers are called directly inside
 * Invoke, while a task's continuation waits in a queue until Runtime::Tick drains it, whichever
 * thread completed the task. Subscriptions and the scoped log sink work by lifetime: what they
 * attach stays attached only while the holder lives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/engine/core/Event.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Engine {
namespace {

TEST(EventTest, ReassigningASubscriptionAttachesOnceAndHandlersMayChangeTheList) {
    Event<int> event;
    int calls = 0;
    Subscription counting;
    // Each assignment drops the subscription held before, so one handler is left after three
    // rounds and Invoke(2) adds 2, not 6.
    for (int i = 0; i < 3; ++i) counting = event.Add([&](int v) { calls += v; });
    event.Invoke(2);
    EXPECT_EQ(calls, 2);
    // The total goes from 2 to 3 in the Invoke that removes the counting handler, and stays at 3
    // in the next one.
    const Subscription ending = event.Add([&](int) { counting.Reset(); });
    event.Invoke(1);  // the snapshot still calls the removed handler once
    EXPECT_EQ(calls, 3);
    event.Invoke(1);
    EXPECT_EQ(calls, 3);
}

TEST(EventTest, ConcurrentAddsAreNeverLost) {
    Event<> event;
    std::atomic<int> calls = 0;
    constexpr int kThreads = 8, kPerThread = 200;
    std::vector<std::thread> threads;
    // Each thread touches only its own slot of a vector sized beforehand, so held needs no lock
    // and the event alone is shared between them.
    std::vector<Subscriptions> held(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                held[static_cast<size_t>(t)] += event.Add([&] { ++calls; });
        });
    for (auto& th : threads) th.join();
    // Eight threads with 200 adds each make 1600 handlers; a lost one would lower both this count
    // and the calls.
    EXPECT_EQ(event.Count(), static_cast<size_t>(kThreads * kPerThread));
    event.Invoke();
    EXPECT_EQ(calls.load(), kThreads * kPerThread);
}

TEST(TaskTest, CompletedOnAnotherThreadContinuesOnTheMainThread) {
    Runtime runtime{std::make_shared<ManualClock>()};
    TaskSource<std::string> source;
    const auto mainThread = std::this_thread::get_id();
    std::thread::id continuedOn;
    std::string value;
    source.GetTask().ContinueOnMainThread([&](const Task<std::string>& t) {
        continuedOn = std::this_thread::get_id();
        value = t.Result();
    });
    // The join guarantees that the result is set before the next line, so an empty value there
    // means the continuation is queued, not merely slow.
    std::thread([&] { source.SetResult("done"); }).join();
    EXPECT_TRUE(value.empty());  // nothing runs until the main thread drains its queue
    runtime.Tick();
    EXPECT_EQ(value, "done");
    EXPECT_EQ(continuedOn, mainThread);
    EXPECT_FALSE(source.SetError("late"));  // completes once
}

TEST(TaskTest, AContinuationOnACompletedTaskIsPostedNotRunInline) {
    Runtime runtime{std::make_shared<ManualClock>()};
    std::vector<std::string> order;
    Task<int>::FromResult(7).ContinueOnMainThread(
        [&](const Task<int>& t) { order.push_back("continued " + std::to_string(t.Result())); });
    // The task is already complete when the continuation is added, yet this line comes first in
    // the order, so code after a registration can rely on running before the continuation.
    order.push_back("registered");
    runtime.Tick();
    EXPECT_EQ(order, (std::vector<std::string>{"registered", "continued 7"}));
}

TEST(TaskTest, StatusesAndErrors) {
    TaskSource<int> faulted;
    faulted.SetError("network unreachable");
    EXPECT_TRUE(faulted.GetTask().IsFaulted());
    // A faulted task counts as completed, so IsCompleted alone does not mean success.
    EXPECT_TRUE(faulted.GetTask().IsCompleted());
    EXPECT_EQ(faulted.GetTask().Error(), "network unreachable");
    EXPECT_EQ(faulted.GetTask().ErrorCode(), "");
    TaskSource<int> coded;
    coded.SetError("ERROR_WRONG_PASSWORD", "the password is wrong");
    EXPECT_EQ(coded.GetTask().Fault(), (Failure{"ERROR_WRONG_PASSWORD", "the password is wrong"}));
    // Error() joins the code and the message with a colon, while Fault() keeps them apart.
    EXPECT_EQ(coded.GetTask().Error(), "ERROR_WRONG_PASSWORD: the password is wrong");
    EXPECT_EQ(Task<>::FromError("NETWORK_ERROR", "down").ErrorCode(), "NETWORK_ERROR");
    EXPECT_TRUE(Task<>::FromResult().Fault().message.empty());
    TaskSource<> cancelled;
    cancelled.SetCancelled();
    EXPECT_TRUE(cancelled.GetTask().IsCanceled());
    EXPECT_TRUE(Task<>::FromResult().IsCompletedSuccessfully());
    EXPECT_FALSE(Task<int>().IsValid());
}

TEST(LogTest, CaptureSinkSeesLinesWhileAttached) {
    auto sink = std::make_shared<CaptureSink>();
    {
        ScopedSink scoped(sink);
        Log::Warning("Missing String: x");
    }
    // The scope has ended here, so this line must not reach the sink.
    Log::Warning("after");
    EXPECT_TRUE(sink->Contains(LogLevel::Warning, "Missing String"));
    EXPECT_FALSE(sink->Contains("after"));
}

}  // namespace
}  // namespace Vantor::Engine
