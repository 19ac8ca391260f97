/*
 * Runs coroutines on a component and checks in which frame each step happens. The fixture owns a
 * hand-driven clock and a runtime built on it; a routine runs up to its first wait inside
 * StartRoutine, and afterwards moves on only when Frame advances the clock and ticks the runtime.
 * Routines report through logs, counters and flags in the test body, which must therefore outlive
 * them. The cases cover timed waits, conditions, tasks, nested routines, custom wait objects and
 * the ways a routine is ended early.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {
namespace {

struct Host : Component {
    std::vector<std::string> steps;
};

class RoutineTest : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared: the runtime needs the clock, and the
    // host needs the runtime. Reordering these three lines would use an object before it exists.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Runtime runtime{clock};
    Host* host = runtime.CreateObject("host")->AddComponent<Host>();

    // The clock moves before the tick, so the waits checked in this tick already see the new time.
    void Frame(double dt = 0.1) {
        clock->Advance(dt);
        runtime.Tick();
    }
};

// Takes the host as a pointer parameter, which is copied into the coroutine frame and so stays
// readable after each suspension.
Routine Steps(Host* h) {
    h->steps.push_back("begin");
    co_await NextFrame();
    h->steps.push_back("frame");
    co_await WaitForSeconds(1.0f);
    h->steps.push_back("seconds");
    co_await WaitForSecondsRealtime(0.5f);
    h->steps.push_back("realtime");
}

TEST_F(RoutineTest, RunsToFirstWaitThenResumesFrameByFrame) {
    runtime.Tick();
    auto handle = host->StartRoutine(Steps(host));
    // There has been no tick since StartRoutine, so "begin" was written inside that call.
    EXPECT_EQ(host->steps, (std::vector<std::string>{"begin"}));
    Frame();
    EXPECT_EQ(host->steps.back(), "frame");
    // The one-second wait began in the previous frame. This frame brings it to 0.5 s, which is too
    // little; the next adds 0.6 s, making 1.1 s, and the routine goes on.
    Frame(0.5);
    EXPECT_EQ(host->steps.back(), "frame");
    Frame(0.6);
    EXPECT_EQ(host->steps.back(), "seconds");
    EXPECT_FALSE(handle.IsDone());
    Frame(0.6);
    EXPECT_EQ(host->steps.back(), "realtime");
    EXPECT_TRUE(handle.IsDone());
}

TEST_F(RoutineTest, ScaledWaitsFollowTheTimeScaleAndRealtimeWaitsDoNot) {
    runtime.Tick();
    Time::SetTimeScale(0);
    bool scaled = false, real = false;
    // The flag is passed as a parameter and not captured. The closure is a temporary that is gone
    // after this statement, while the suspended routine would still reach for its captures;
    // parameters live in the coroutine frame.
    host->StartRoutine([](bool* done) -> Routine {
        co_await WaitForSeconds(0.1f);
        *done = true;
    }(&scaled));
    host->StartRoutine([](bool* done) -> Routine {
        co_await WaitForSecondsRealtime(0.1f);
        *done = true;
    }(&real));
    // Five frames of 0.1 s make 0.5 s of real time, well past the 0.1 s wait, while at a scale of
    // 0 the scaled time gains nothing.
    for (int i = 0; i < 5; ++i) Frame(0.1);
    EXPECT_FALSE(scaled);
    EXPECT_TRUE(real);
}

TEST_F(RoutineTest, WaitUntilWhileTaskAndNestedRoutine) {
    runtime.Tick();
    bool flag = false;
    TaskSource<int> source;
    std::vector<std::string> log;
    auto inner = [](std::vector<std::string>* l) -> Routine {
        co_await NextFrame();
        co_await NextFrame();
        l->push_back("inner done");
    };
    // Capturing by reference works here because the closure has a name and lives, like the
    // variables it refers to, until the end of the test.
    auto outer = [&]() -> Routine {
        co_await WaitUntil([&] { return flag; });
        log.push_back("until");
        co_await WaitWhile([&] { return flag; });
        log.push_back("while");
        co_await source.GetTask();
        log.push_back("task " + std::to_string(source.GetTask().Result()));
        co_await inner(&log);
        log.push_back("outer done");
    };
    auto handle = host->StartRoutine(outer());
    Frame();
    EXPECT_TRUE(log.empty());
    flag = true;
    Frame();
    // Only one entry is added: the same step that logs "until" goes straight on to WaitWhile,
    // which holds because flag is still true.
    EXPECT_EQ(log, (std::vector<std::string>{"until"}));
    flag = false;
    Frame();
    EXPECT_EQ(log.back(), "while");
    // The result is set on another thread, and join makes sure that it is there before the next
    // frame looks for it.
    std::thread([&] { source.SetResult(7); }).join();
    Frame();
    EXPECT_EQ(log.back(), "task 7");
    // The inner routine started in the frame that logged "task 7" and waits for two frames. This
    // one ends only its first wait, so the log does not change.
    Frame();
    EXPECT_EQ(log.back(), "task 7");
    // The frame in which the outer routine takes over again is left open; ten frames are merely
    // the upper bound.
    EXPECT_TRUE(runtime.TickUntil([&] { return handle.IsDone(); }, 10));
    EXPECT_EQ(log,
              (std::vector<std::string>{"until", "while", "task 7", "inner done", "outer done"}));
}

// A nested routine with nothing to wait for runs inside the outer one's step: a chain of them
// (cache hits) ends in the frame it started.
TEST_F(RoutineTest, NestedRoutinesThatEndAtOnceCostNoFrame) {
    runtime.Tick();
    std::vector<std::string> log;
    auto immediate = [](std::vector<std::string>* l, int i) -> Routine {
        l->push_back("inner " + std::to_string(i));
        co_return;
    };
    auto waiting = [](std::vector<std::string>* l) -> Routine {
        co_await NextFrame();
        l->push_back("waited");
    };
    auto outer = [&]() -> Routine {
        for (int i = 0; i < 3; ++i) co_await immediate(&log, i);
        log.push_back("after immediate");
        co_await waiting(&log);
        log.push_back("outer done");
    };
    auto handle = host->StartRoutine(outer());
    // No tick lies between StartRoutine and this check, so all three nested routines and the line
    // after them ran inside that one call.
    EXPECT_EQ(log, (std::vector<std::string>{"inner 0", "inner 1", "inner 2", "after immediate"}));
    EXPECT_FALSE(handle.IsDone()) << "a nested routine that waits still suspends the outer one";
    EXPECT_TRUE(runtime.TickUntil([&] { return handle.IsDone(); }, 5));
    EXPECT_EQ(log.back(), "outer done");
}

// A wait object of the kind app code writes: it keeps the routine waiting while its task runs.
class TaskWait {
  public:
    explicit TaskWait(Task<int> task) : m_task(std::move(task)) {}
    // The class has no base and no awaiter methods, so this member is what lets co_await accept
    // it. The routine stays suspended for as long as it returns true.
    bool keepWaiting() const { return !m_task.IsCompleted(); }

  private:
    Task<int> m_task;
};

TEST_F(RoutineTest, WaitObjectsKeepWaitingUntilTheirTaskEnds) {
    runtime.Tick();
    TaskSource<int> source;
    int resumed = 0;
    auto waiting = [](TaskSource<int> s, int* count) -> Routine {
        co_await TaskWait(s.GetTask());  // a temporary made inside the co_await expression
        ++*count;
        co_await TaskWait(s.GetTask());
        ++*count;
    };
    host->StartRoutine(waiting(source, &resumed));
    Frame();
    EXPECT_EQ(resumed, 0);
    source.SetResult(1);
    Frame();
    // The second wait is made when the task has already ended. The extra frame leaves room for it,
    // so the test does not settle whether such a wait costs a frame.
    Frame();
    EXPECT_EQ(resumed, 2);
}

// Sits in a routine as a local variable and sets the flag from its destructor, which makes the
// destruction of the coroutine frame visible from outside.
struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

TEST_F(RoutineTest, StopsWhenHostHiddenOrDestroyedOrAsked) {
    runtime.Tick();
    bool destroyed = false;
    int ticks = 0;
    auto forever = [&](bool* d) -> Routine {
        Guard guard{d};
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    };
    auto handle = host->StartRoutine(forever(&destroyed));
    Frame();
    // The first tick was counted inside StartRoutine and the second in the frame just run.
    EXPECT_EQ(ticks, 2);
    host->SetEnabled(false);  // disabling only the component keeps routines running
    Frame();
    EXPECT_EQ(ticks, 3);
    host->gameObject().SetActive(false);
    // Checked without a frame in between: deactivating the object ends its routines within the
    // call.
    EXPECT_TRUE(handle.IsDone());
    EXPECT_TRUE(destroyed);  // the frame's locals were destroyed
    Frame();
    EXPECT_EQ(ticks, 3);

    host->gameObject().SetActive(true);
    // The flag has to be lowered before each new run, since the previous guard left it true and
    // would make the next check pass for nothing.
    destroyed = false;
    auto second = host->StartRoutine(forever(&destroyed));
    host->StopRoutine(second);
    EXPECT_TRUE(second.IsDone());
    EXPECT_TRUE(destroyed);

    destroyed = false;
    auto third = host->StartRoutine(forever(&destroyed));
    runtime.Destroy(&host->gameObject());
    // The checks for the third routine come after a frame, so they also hold if the object is
    // removed later than the Destroy call.
    Frame();
    EXPECT_TRUE(third.IsDone());
    EXPECT_TRUE(destroyed);
}

TEST_F(RoutineTest, RefusedOnInactiveObjectAndStoppableFromInside) {
    host->gameObject().SetActive(false);
    EXPECT_TRUE(host->StartRoutine(Steps(host)).IsDone());
    // The first statement of Steps writes "begin", so an empty list proves that the body never
    // began.
    EXPECT_TRUE(host->steps.empty());
    host->gameObject().SetActive(true);
    int after = 0;
    auto selfStopping = [](Host* h, int* count) -> Routine {
        co_await NextFrame();
        h->StopAllRoutines();
        ++*count;  // the rest of this step still runs; the routine ends at its next wait
        co_await NextFrame();
        ++*count;
    };
    auto handle = host->StartRoutine(selfStopping(host, &after));
    Frame();
    // The first frame brings the count to 1 and ends the routine at its second wait. This one
    // would raise it to 2 if the routine were still scheduled.
    Frame();
    EXPECT_TRUE(handle.IsDone());
    EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace Vantor::Engine
