// Subscriptions that end with their holder, and replies bound weakly to their owner.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Singleton.h"
#include "platform/engine/core/Weak.h"

namespace Vantor::Engine {
namespace {

TEST(Subscription, FiresWhileHeldAndNeverAfterItIsDestroyedOrReset) {
    Event<int> changed;
    int sum = 0;
    {
        // The block bounds the life of the subscription: its destructor removes the handler, so
        // the later Invoke(10) leaves the sum at 1.
        const Subscription held = changed.Add([&](int v) { sum += v; });
        changed.Invoke(1);
        EXPECT_EQ(changed.Count(), 1u);
    }
    changed.Invoke(10);
    EXPECT_EQ(sum, 1);
    EXPECT_TRUE(changed.Empty());

    Subscription reset = changed.Add([&](int v) { sum += v; });
    reset.Reset();
    EXPECT_FALSE(reset.Active());
    changed.Invoke(100);
    EXPECT_EQ(sum, 1);
}

TEST(Subscription, AMovedSubscriptionKeepsOneHandlerAndReassignmentDropsTheOld) {
    Event<> ping;
    int first = 0, second = 0;
    Subscription a = ping.Add([&] { ++first; });
    // The move hands the one handler over to b without adding another, which is why the count
    // stays at 1.
    Subscription b = std::move(a);
    ping.Invoke();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(ping.Count(), 1u);
    b = ping.Add([&] { ++second; });  // the first handler goes
    ping.Invoke();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(ping.Count(), 1u);
}

TEST(Subscription, OutlivingItsEventIsHarmlessAndOthersHandlersAreUntouched) {
    int other = 0;
    std::optional<Subscription> held;
    {
        Event<> gone;
        held.emplace(gone.Add([] {}));
        const Subscription others = gone.Add([&] { ++other; });
        held->Reset();  // removes its own entry only
        gone.Invoke();
        // This subscription is still held when the block ends and destroys the event, which sets
        // up the case checked below.
        held.emplace(gone.Add([] {}));
    }
    held.reset();  // the event went first: nothing to remove, no crash
    EXPECT_EQ(other, 1);
}

TEST(Subscription, AHandlerMayEndItsOwnSubscriptionWhileCalled) {
    Event<> once;
    int calls = 0;
    Subscription self;
    // The variable is declared before it is assigned so that the lambda can capture it by
    // reference. Its Reset then removes the handler in the middle of that handler's own call.
    self = once.Add([&] {
        ++calls;
        self.Reset();
    });
    once.Invoke();
    once.Invoke();
    EXPECT_EQ(calls, 1);
}

struct Owner : Component {
    int replies = 0;
};

TEST(BindWeak, AReplyAfterItsOwnerIsDestroyedDoesNothing) {
    Runtime runtime(std::make_shared<ManualClock>());
    auto* object = runtime.CreateObject("Owner");
    auto* owner = object->AddComponent<Owner>();
    int calls = 0;
    // The lambda captures a raw pointer, which does not keep the owner alive; the wrapper decides
    // at each call whether the body may run.
    const std::function<void(int)> reply = BindWeak(*owner, [owner, &calls](int n) {
        ++calls;
        owner->replies += n;  // would write into freed memory once the owner is gone
    });
    reply(2);
    EXPECT_EQ(owner->replies, 2);
    runtime.Destroy(object);
    runtime.Tick();  // deleted at the end of the frame
    reply(5);
    // The counter lives in the test and not in the owner, so it can still be read here; a value of
    // 2 would mean that the body ran after the deletion.
    EXPECT_EQ(calls, 1);
}

TEST(BindWeak, AReplyAfterItsOwnerIsDestroyedRunsTheFallbackNotTheBody) {
    Runtime runtime(std::make_shared<ManualClock>());
    auto* object = runtime.CreateObject("Owner");
    auto* owner = object->AddComponent<Owner>();
    int fallbacks = 0;
    std::string heard;
    // As a request's reply: the body records on the owner, and the waiter hears either way.
    const std::function<std::string(int)> reply = BindWeak(
        *owner,
        [owner, &heard](int n) {
            owner->replies += n;
            heard += "body ";
            return std::string("answered");
        },
        [&](int) {
            // The fallback takes the same argument and returns the same type as the body, but must
            // not touch the owner, which is gone whenever it runs.
            ++fallbacks;
            heard += "fallback ";
            return std::string("owner gone");
        });
    EXPECT_EQ(reply(2), "answered");
    EXPECT_EQ(owner->replies, 2);
    runtime.Destroy(object);
    runtime.Tick();
    EXPECT_EQ(reply(5), "owner gone");
    EXPECT_EQ(fallbacks, 1);
    // Each call ran exactly one of the two functions: the body for 2 and the fallback for 5.
    EXPECT_EQ(heard, "body fallback ");
}

TEST(Runtime, AFrameHookRunsUntilItsSubscriptionGoes) {
    Runtime runtime(std::make_shared<ManualClock>());
    std::string ran;
    Subscription late = runtime.AddHook(Runtime::HookPhase::Late, [&] { ran += "L"; });
    {
        const Subscription input = runtime.AddHook(Runtime::HookPhase::Input, [&] { ran += "I"; });
        runtime.Tick();
    }
    runtime.Tick();
    late.Reset();
    runtime.Tick();
    // The first frame runs the input hook before the late one although the late one was added
    // first, giving IL. The second frame has only the late hook, giving the last L, and the third
    // runs neither.
    EXPECT_EQ(ran, "ILL");
}

TEST(BindWeak, ASharedOwnerIsHeldOnlyForTheCall) {
    auto counter = std::make_shared<int>(0);
    // With a shared owner the body receives the object as a reference, so it need not capture the
    // shared_ptr, which would keep the owner alive.
    auto add = BindWeak(counter, [](int& value, int n) { value += n; });
    add(3);
    EXPECT_EQ(*counter, 3);
    const std::weak_ptr<int> watch = counter;
    counter.reset();
    // The bound function still exists here, yet the object is already gone, so no strong reference
    // is kept between calls.
    EXPECT_TRUE(watch.expired());
    add(4);  // nothing: the owner is gone
}

// A manager that lives once: the first claims the slot, a second removes its own object.
class OnlyOne final : public Component {
  public:
    // Keeps the outcome of the claim so that a test can see who won before the losing object is
    // removed.
    void Awake() override { claimed = ClaimSingleton(*this, slot); }
    void OnDestroy() override { ReleaseSingleton(*this, slot); }
    // The slot is shared by the whole process, so it has to be emptied when its holder is
    // destroyed, or it would outlast the runtime that made it.
    static inline Ref<OnlyOne> slot;
    bool claimed = false;
};

TEST(Singleton, TheFirstKeepsTheSlotASecondLeavesAndTheSlotEmptiesWithItsHolder) {
    Runtime runtime(std::make_shared<ManualClock>());
    auto* first = runtime.CreateObject("First")->AddComponent<OnlyOne>();
    auto* second = runtime.CreateObject("Second")->AddComponent<OnlyOne>();
    // No frame has run yet, so Awake was already called within AddComponent.
    EXPECT_TRUE(first->claimed);
    EXPECT_FALSE(second->claimed);
    // The second component may be read only up to this point, as the frame deletes the object it
    // sits on.
    runtime.Tick();
    EXPECT_EQ(runtime.FindObject("Second"), nullptr);
    EXPECT_EQ(LiveInstance(OnlyOne::slot), first);
    // Destroying the holder reaches OnDestroy, which releases the slot, so the next lookup finds
    // no live instance.
    runtime.Destroy(&first->gameObject());
    runtime.Tick();
    EXPECT_EQ(LiveInstance(OnlyOne::slot), nullptr);
}

}  // namespace
}  // namespace Vantor::Engine
