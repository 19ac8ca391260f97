/*
 * Steps animators through the test runtime and checks the current state, its normalized time and
 * the values that curves write to the animated objects. MakeAnimated loads a graph by its path,
 * while MakeSwitch parses the small graph below, which has each kind of transition. Triggers and
 * bools take effect on the next frame, whereas Play changes the state and applies its curves at
 * once. The expected times rest on 60 frames a second. The refused graphs go straight to the
 * parser and need no runtime.
 */
#include "platform/engine/ui/Animator.h"

#include <gtest/gtest.h>

#include "platform/engine/core/Log.h"
#include "platform/engine/ui/AnimatorController.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/UiSystem.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

// idle --go--> pressed --(end)--> idle;  idle --slide=true--> content --slide=false--> idle;
// any state --reset--> idle.
constexpr const char* kSwitchGraph = R"({
  "parameters": [{"name": "slide", "type": "bool", "default": false}],
  "layers": [{
    "defaultState": "idle",
    "anyState": [{"to": "idle", "trigger": "reset"}],
    "states": [
      {"name": "idle", "length": 1, "loop": true,
       "transitions": [{"to": "pressed", "trigger": "go"}, {"to": "content", "bool": "slide"}]},
      {"name": "pressed", "length": 0.2,
       "curves": [{"path": "Knob", "property": "anchoredPosition.x", "keys": [[0, 0], [0.2, 100]]}],
       "transitions": [{"to": "idle", "onEnd": true}]},
      {"name": "content", "length": 0.5,
       "curves": [{"path": "Knob", "property": "anchorMin.x", "keys": [[0, 0], [0.5, -1]]},
                  {"path": "Knob", "property": "anchorMax.x", "keys": [[0, 1], [0.5, 0]]}],
       "transitions": [{"to": "idle", "bool": "slide", "value": false}]}
    ]}]})";

// MakeAnimated sets the group to the one on the object it made last. MakeSwitch leaves it alone,
// so a test that uses only the switch must not read it.
class AnimatorTest : public Testing::UiTest {
  protected:
    Animator* MakeAnimated(const std::string& controller) {
        GameObject* o = Box("Animated", canvas, {0, 0, 100, 100});
        // The object is switched off while it is put together, so the animator cannot wake before
        // its controller path is set.
        o->SetActive(false);
        group = o->AddComponent<CanvasGroup>();
        auto* animator = o->AddComponent<Animator>();
        animator->controller = controller;
        o->SetActive(true);  // wakes with its graph, as scene objects do
        return animator;
    }
    Animator* MakeSwitch() {
        GameObject* o = Box("Switch", canvas, {0, 0, 100, 100});
        // The curves find their target by the path "Knob" below the animator's object, so this
        // name must match the one in the graph.
        Box("Knob", o, {0, 0, 10, 10});
        auto* animator = o->AddComponent<Animator>();
        // The graph is handed over directly, without a file. If it does not parse, the expectation
        // reports why and the animator gets no controller.
        auto parsed = AnimatorController::Parse(kSwitchGraph);
        EXPECT_TRUE(parsed) << parsed.error().message;
        animator->SetController(parsed.value_or(nullptr));
        return animator;
    }
    static std::string State(const Animator& a) { return a.GetCurrentAnimatorStateInfo(0).name; }

    CanvasGroup* group = nullptr;
};

TEST_F(AnimatorTest, BlackVeilFadesOutToFullAlphaAndEndsInItsNamedState) {
    Animator* veil = MakeAnimated("animators/black_veil.json");
    ASSERT_TRUE(veil->hasController());
    EXPECT_TRUE(veil->GetCurrentAnimatorStateInfo(0).IsName("black_veil_start"));
    EXPECT_EQ(group->alpha, 0);

    ASSERT_TRUE(runtime.TickUntil(
        [&] { return veil->GetCurrentAnimatorStateInfo(0).IsName("black_veil_fadeout"); }));
    // The time is taken on the frame that first shows the new state. Both durations are measured
    // with a tolerance of 0.05 s, about three frames, since a transition can only be seen on a
    // frame boundary.
    const double enteredAt = runtime.timeState().time;
    EXPECT_LT(veil->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.1f);
    EXPECT_NEAR(enteredAt, 0.1, 0.05);

    ASSERT_TRUE(runtime.TickUntil(
        [&] { return veil->GetCurrentAnimatorStateInfo(0).normalizedTime >= 1; }));
    EXPECT_NEAR(runtime.timeState().time - enteredAt, 0.5, 0.05);
    EXPECT_TRUE(veil->GetCurrentAnimatorStateInfo(0).IsName("black_veil_fadeout"));
    // The exact comparison needs the curve to stop at its last key, even when the final step goes
    // past the end of the state.
    EXPECT_EQ(group->alpha, 1);
    Frames(30);  // the last state holds
    EXPECT_TRUE(veil->GetCurrentAnimatorStateInfo(0).IsName("black_veil_fadeout"));

    // Showing the veil again plays it from the start.
    veil->gameObject().SetActive(false);
    veil->gameObject().SetActive(true);
    EXPECT_TRUE(veil->GetCurrentAnimatorStateInfo(0).IsName("black_veil_start"));
    EXPECT_EQ(group->alpha, 0);
}

// The graph raises alpha and lowers it again within one state. After 60 frames, about a second, it
// is fully shown, and at the end it is back at 0.
TEST_F(AnimatorTest, BannerPlaysFromTheStartEachTimeAndFadesBackOut) {
    Animator* banner = MakeAnimated("animators/anim_notifications.json");
    banner->Play("anim_notifications", 0, 0);
    Frames(60);
    EXPECT_EQ(group->alpha, 1);
    banner->Play("anim_notifications", 0, 0);  // a second play restarts it
    // No frame has run since Play, so this shows that the restart happens inside the call itself.
    EXPECT_EQ(banner->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
    ASSERT_TRUE(runtime.TickUntil(
        [&] { return banner->GetCurrentAnimatorStateInfo(0).normalizedTime >= 1; }));
    EXPECT_TRUE(banner->GetCurrentAnimatorStateInfo(0).IsName("anim_notifications"));
    EXPECT_EQ(group->alpha, 0);
}

TEST_F(AnimatorTest, TriggersBoolsAndEndsDriveTransitions) {
    Animator* a = MakeSwitch();
    GameObject* knob = a->gameObject().Find("Knob");
    Frame();
    EXPECT_EQ(State(*a), "idle");

    a->SetTrigger("go");
    Frame();
    EXPECT_EQ(State(*a), "pressed");
    ASSERT_TRUE(
        runtime.TickUntil([&] { return a->GetCurrentAnimatorStateInfo(0).normalizedTime >= 1; }));
    // Time is past the last key at 0.2 s, so the curve gives exactly that key's value of 100.
    EXPECT_EQ(knob->rect().anchoredPosition.x, 100);
    Frame();  // the end is seen first, then left
    EXPECT_EQ(State(*a), "idle");
    // These frames in idle would lead to pressed again if the trigger were still set, since idle
    // leaves on "go".
    Frames(5);
    EXPECT_EQ(State(*a), "idle");  // the trigger was used up

    // Both calls come before the next frame, so no step ever sees the trigger set.
    a->SetTrigger("go");
    a->ResetTrigger("go");
    Frame();
    EXPECT_EQ(State(*a), "idle");

    a->SetBool("slide", true);
    EXPECT_TRUE(a->GetBool("slide"));
    Frame();
    EXPECT_EQ(State(*a), "content");
    Frames(60);
    EXPECT_EQ(State(*a), "content");  // no end transition: it stays
    // Slid by its parent's whole width, whatever that width is.
    EXPECT_EQ(knob->rect().anchorMin.x, -1);
    EXPECT_EQ(knob->rect().anchorMax.x, 0);
    a->SetBool("slide", false);
    Frame();
    EXPECT_EQ(State(*a), "idle");

    a->Play("pressed", 0, 0.5f);
    EXPECT_EQ(State(*a), "pressed");
    // The offset is a fraction of the state's length: half of 0.2 s is 0.1 s, midway between the
    // keys 0 and 100. The value is there before a frame has run.
    EXPECT_EQ(knob->rect().anchoredPosition.x, 50);
    // The state pressed leaves by itself only at its end, so this early return to idle has to come
    // from the any-state transition.
    a->SetTrigger("reset");
    Frame();
    EXPECT_EQ(State(*a), "idle");
}

// An animator may sleep once its state has ended, does not loop and has no transition on its end.
// From then on only a change from outside can move it, so each such change has to wake it.
TEST_F(AnimatorTest, SleepsAtRestAndWakesForItsParameters) {
    Animator* a = MakeSwitch();
    Frames(3);
    EXPECT_FALSE(a->asleep()) << "a looping state never rests";
    a->SetBool("slide", true);
    // Forty frames are about 0.67 s, enough to pass the end of the state and fall asleep.
    Frames(40);  // content: 0.5 s, no end transition
    EXPECT_EQ(State(*a), "content");
    EXPECT_TRUE(a->asleep());
    // The system's own count must agree with the flag, and this is the only animator in the test.
    EXPECT_EQ(UiSystem::For(runtime).awakeAnimatorCount(), 0u);
    EXPECT_GE(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1);

    a->SetBool("slide", true);  // no change: still asleep
    EXPECT_TRUE(a->asleep());
    a->SetBool("slide", false);
    // The change wakes the animator inside the setter, before the next frame. The transition
    // itself still waits for that frame.
    EXPECT_FALSE(a->asleep());
    Frame();
    EXPECT_EQ(State(*a), "idle");

    a->Play("pressed", 0, 0);
    Frames(30);  // pressed ends and goes back to idle on its own
    EXPECT_EQ(State(*a), "idle");
    a->SetBool("slide", true);
    Frames(40);
    ASSERT_TRUE(a->asleep());
    a->SetTrigger("reset");  // an any-state transition wakes it too
    Frame();
    // The bool "slide" is still true, yet idle is seen here, so a step takes one transition and
    // does not run on into the next.
    EXPECT_EQ(State(*a), "idle");

    // With "slide" still true, idle moves to content again on the next frame. The 40 frames cover
    // that step and the 0.5 s of content, so the animator is asleep once more.
    Frames(40);
    ASSERT_TRUE(a->asleep()) << State(*a);
    a->gameObject().SetActive(false);
    a->gameObject().SetActive(true);  // enabling restarts it, awake
    EXPECT_FALSE(a->asleep());
    EXPECT_EQ(State(*a), "idle");
}

TEST_F(AnimatorTest, SpeedScalesTimeAndUnknownStatesAreRefused) {
    Animator* a = MakeSwitch();
    Frame();  // the runtime's first frame has no length
    a->speed = 2;
    a->Play("idle", 0, 0.25f);
    Frames(15);  // 0.25 s at double speed, in a state of 1 s
    // Fifteen frames are 0.25 s, doubled to 0.5 s by the speed. Added to the starting offset of
    // 0.25, that gives 0.75 of the one-second state.
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f, 1e-3);

    // The sink collects log lines while the scoped object lives, so it must be attached before the
    // call that warns.
    const auto log = std::make_shared<CaptureSink>();
    const ScopedSink attach(log);
    a->Play("nowhere");
    // An unknown name leaves the running state in place instead of stopping the animator.
    EXPECT_EQ(State(*a), "idle");
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "no state 'nowhere'"));
}

// A trigger whose target is already the current state must still be consumed. If it stayed set, it
// would pull the button back to Normal soon after Pressed was entered, which the three extra
// frames would show.
TEST_F(AnimatorTest, RedundantAnyStateTriggerIsSpentRatherThanFiringLater) {
    Animator* button = MakeAnimated("animators/button_press.json");
    button->SetTrigger("Normal");  // already Normal
    Frame();
    button->SetTrigger("Pressed");
    Frame();
    EXPECT_EQ(State(*button), "Pressed");
    Frames(3);
    EXPECT_EQ(State(*button), "Pressed");
}

// The error is a part of the expected message, not the whole of it, so a case can name just the
// place, just the reason or both.
struct BadGraph {
    const char* name;
    const char* json;
    const char* error;
};

class BadGraphTest : public ::testing::TestWithParam<BadGraph> {};

// The parser returns a failure and builds no graph. The code is the same for all the cases, so the
// message has to tell them apart.
TEST_P(BadGraphTest, IsRefusedWithItsPlace) {
    const auto result = AnimatorController::Parse(GetParam().json);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "CORRUPT");
    EXPECT_NE(result.error().message.find(GetParam().error), std::string::npos)
        << result.error().message;
}

// Places in the messages count from zero, as in layers[0].states[0]. Besides values of the wrong
// type or range, the cases cover names that must fit together: transition targets, the default
// state and repeated states.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadGraphTest,
    ::testing::Values(
        BadGraph{"notJson", "{layers: ", "not valid JSON"},
        BadGraph{"noLayers", R"({"layers": []})", "graph.layers: needs at least one layer"},
        BadGraph{"zeroLength", R"({"layers": [{"states": [{"name": "a", "length": 0}]}]})",
                 "layers[0].states[0].length: must be a positive number"},
        BadGraph{
            "unknownProperty",
            R"({"layers": [{"states": [{"name": "a", "curves": [{"property": "color", "keys": [[0, 1]]}]}]}]})",
            "layers[0].states[0].curves[0].property: unknown property 'color'"},
        BadGraph{
            "badKey",
            R"({"layers": [{"states": [{"name": "a", "curves": [{"property": "active", "keys": [[0]]}]}]}]})",
            "keys[0]: must be [time, value]"},
        BadGraph{
            "unknownTarget",
            R"({"layers": [{"states": [{"name": "a", "transitions": [{"to": "b", "onEnd": true}]}]}]})",
            "transitions[0].to: no state named 'b'"},
        BadGraph{"noCondition",
                 R"({"layers": [{"states": [{"name": "a", "transitions": [{"to": "a"}]}]}]})",
                 "needs a trigger, a bool or onEnd"},
        BadGraph{"duplicateState", R"({"layers": [{"states": [{"name": "a"}, {"name": "a"}]}]})",
                 "'a' is used twice"},
        BadGraph{"unknownDefault",
                 R"({"layers": [{"defaultState": "z", "states": [{"name": "a"}]}]})",
                 "defaultState: no state named 'z'"},
        BadGraph{"wrongType", R"({"layers": [{"states": [{"name": 3}]}]})",
                 "name: must be a string"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(AnimatorTest, MissingGraphIsLoggedOnceAndTheAnimatorDoesNothing) {
    const auto log = std::make_shared<CaptureSink>();
    const ScopedSink attach(log);
    Animator* first = MakeAnimated("animators/missing.json");
    Animator* second = MakeAnimated("animators/missing.json");
    // Two animators ask for the same path, but the failure is logged once, so a graph used by many
    // objects does not flood the log.
    EXPECT_EQ(log->Count("Animator graph 'animators/missing.json': cannot read"), 1u);
    // With no graph, triggers and Play have no effect, and callers need not ask hasController
    // first.
    first->SetTrigger("x");
    second->Play("y");
    Frames(2);
    EXPECT_FALSE(first->hasController());
    EXPECT_EQ(first->GetCurrentAnimatorStateInfo(0).name, "");
    EXPECT_FALSE(first->GetCurrentAnimatorStateInfo(0).IsName(""));

    first->controller = "animators/black_veil.json";  // a new path is read on the next step
    Frame();
    EXPECT_TRUE(first->GetCurrentAnimatorStateInfo(0).IsName("black_veil_start"));
}

}  // namespace
}  // namespace Vantor::Engine
