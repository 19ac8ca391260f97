// The info popup, the error banner and the activity indicators on a bare runtime.
#include <gtest/gtest.h>

#include "app/signin/LoadingCircle.h"
#include "app/signin/SpinningWheelScript.h"
#include "app/signin/errorNotification.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/FakeDevice.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Engine::GameObject;
using Testing::Click;

// Exercises the sign-in widgets without the app's scene, on runtimes driven by a manual clock so
// that time passes only by ticking. The fixture assembles an info popup by hand from plain
// objects, and its tests open it with Show, press its buttons or the back key, and watch the
// callback counters and whether it is still open. The banner and indicator tests each build a
// runtime of their own and check how animation and rotation follow the time ticked.
struct PopupFixture : ::testing::Test {
    PopupFixture() {
        Engine::ProvideDeviceKit(runtime, {.device = device});
        // The device begins its frame in the runtime's Input phase, so a back key simulated
        // between ticks is taken up by the next Tick. PressBack depends on that.
        frameHook =
            runtime.AddHook(Engine::Runtime::HookPhase::Input, [this] { device->BeginFrame(); });
        auto* root = runtime.CreateObject("PopupInfo");
        // Inactive while the references are filled in, so Open() starts out false and the popup
        // comes up through Show alone.
        root->SetActive(false);
        popup = root->AddComponent<popupInfoScreen>();
        popup->titleText = Text(root, "Title");
        popup->infoText = Text(root, "Info");
        // The caption sits one level below its button. OkAloneSitsInTheMiddle climbs from okText
        // to its parent to reach the button's rectangle, so this nesting has to stay.
        popup->okText = Text(ButtonObject(root, "Ok"), "Caption");
        popup->cancelText = Text(ButtonObject(root, "Cancel"), "Caption");
        popup->closeButton = ButtonObject(root, "Close")->GetComponent<Engine::Button>();
    }
    GameObject* ButtonObject(GameObject* parent, const char* name) {
        auto* o = runtime.CreateObject(name, parent);
        o->AddComponent<Engine::Button>();
        return o;
    }
    Engine::RichTextLabel* Text(GameObject* parent, const char* name) {
        return runtime.CreateObject(name, parent)->AddComponent<Engine::RichTextLabel>();
    }
    bool Open() const { return popup->gameObject().activeInHierarchy(); }
    void PressBack() {
        device->SimulateBackKey();
        runtime.Tick();
    }

    // Declaration order matters here: members are initialised from top to bottom, and both the
    // device kit and the constructor use this device. Destruction runs in reverse, so the runtime
    // goes before the services and the device.
    std::shared_ptr<Engine::FakeDevice> device = std::make_shared<Engine::FakeDevice>();
    Engine::ScopedDeviceKit services{{.device = device}};
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    Engine::Subscription frameHook;
    popupInfoScreen* popup = nullptr;
    int oks = 0, cancels = 0;
};

TEST_F(PopupFixture, ShowsTextsAndCancelOnlyWithACancelAction) {
    popup->Show(
        "Title", "Body", "OK", "Cancel", [&] { ++oks; }, [&] { ++cancels; });
    EXPECT_EQ(popup->titleText->text, "Title");
    EXPECT_EQ(popup->okText->text, "OK");
    EXPECT_TRUE(popup->CancelButton()->gameObject().activeSelf());
    ASSERT_TRUE(Click(popup->OkButton()));
    EXPECT_EQ(oks, 1);
    EXPECT_TRUE(Open());  // OK leaves the popup to its action
    ASSERT_TRUE(Click(popup->CancelButton()));
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(Open());

    popup->Show(
        "T", "B", "OK", "", [&] { ++oks; }, nullptr);
    EXPECT_FALSE(popup->CancelButton()->gameObject().activeSelf());
    ASSERT_TRUE(Click(popup->closeButton.Get()));
    EXPECT_FALSE(Open());
    popup->Show("T", "B", "OK", "", nullptr, nullptr);
    PressBack();
    EXPECT_FALSE(Open());
    // Still 1 from the first showing: closing a popup shown without a cancel action must not run
    // the callback left over from an earlier Show.
    EXPECT_EQ(cancels, 1);
}

// Without Cancel, OK moves to the middle of its panel; with it, OK goes back beside it.
TEST_F(PopupFixture, OkAloneSitsInTheMiddle) {
    auto& panel = popup->gameObject().rect();
    panel.sizeDelta = {800, 600};
    auto& ok = popup->okText->gameObject().parent()->rect();
    // Anchored to the panel's centre, so an x of 0 means the middle and -170 means left of it,
    // with room for Cancel on the right.
    ok.anchorMin = ok.anchorMax = {0.5f, 0.5f};
    ok.sizeDelta = {300, 100};
    ok.anchoredPosition = {-170, -180};
    popup->Show("T", "B", "OK", "", nullptr, nullptr);
    EXPECT_FLOAT_EQ(ok.anchoredPosition.x, 0);
    // An empty function still counts as a cancel action; what matters is that one is given.
    popup->Show("T", "B", "OK", "Cancel", nullptr, [] {});
    EXPECT_FLOAT_EQ(ok.anchoredPosition.x, -170);
}

TEST_F(PopupFixture, WithoutBackButtonIgnoresTheBackKeyUntilShownAgain) {
    popup->ShowWithoutBackButton("T", "B", "OK", "Cancel", nullptr, [&] { ++cancels; });
    PressBack();
    EXPECT_TRUE(Open());
    // Shown again while still open: the key works again.
    popup->Show("T", "B", "OK", "Cancel", nullptr, [&] { ++cancels; });
    PressBack();
    EXPECT_FALSE(Open());
    EXPECT_EQ(cancels, 1);
}

TEST(ErrorBanner, RestartsWhenPlayedTwiceAndHidesAtTheEnd) {
    // The content's banner graph: "anim_notifications" plays for 3 s.
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>(),
                            {.contentDir = VANTOR_CONTENT_DIR}};
    auto* object = runtime.CreateObject("Banner");
    object->SetActive(false);
    auto* animator = object->AddComponent<Engine::Animator>();
    animator->controller = "animators/anim_notifications.json";
    auto* banner = object->AddComponent<errorNotification>();

    banner->Play();
    runtime.TickFrames(120);  // 2 s
    banner->Play();
    // Two seconds into a 3 s clip the normalized time would be about 0.67, so a value below 0.1
    // proves that the second Play started the clip again.
    EXPECT_LT(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.1f);
    runtime.TickFrames(120);
    EXPECT_TRUE(object->activeSelf());  // restarted, so still up 4 s after the first play
    // The restarted clip has already run 2 s of its 3, which leaves about 60 frames; the limit of
    // 90 allows some slack.
    EXPECT_TRUE(runtime.TickUntil([&] { return !object->activeSelf(); }, 90));
    EXPECT_FALSE(banner->IsPlaying());
}

TEST(ActivityIndicators, WheelFollowsGameTimeAndCircleKeepsTurningWhilePaused) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    auto* wheel = runtime.CreateObject("Wheel")->AddComponent<SpinningWheelScript>();
    auto* circle = runtime.CreateObject("Circle")->AddComponent<LoadingCircle>();
    runtime.TickFrames(2, 0.5);
    const float wheelAfterRun = wheel->rectTransform().localRotation;
    EXPECT_GT(wheelAfterRun, 0);
    EXPECT_LT(circle->rectTransform().localRotation, 0);

    Engine::Time::SetTimeScale(0);
    const float circleBefore = circle->rectTransform().localRotation;
    runtime.TickFrames(2, 0.5);
    EXPECT_FLOAT_EQ(wheel->rectTransform().localRotation, wheelAfterRun);
    // Two frames of half a second make 1 s of unscaled time, in which the circle turns 250 degrees
    // in the negative direction although game time stands still.
    EXPECT_NEAR(circle->rectTransform().localRotation, circleBefore - 250.0f, 1.0f);
    // The time scale is global, so it is put back for the tests that run after this one in the
    // same process.
    Engine::Time::SetTimeScale(1);
}

}  // namespace
}  // namespace Vantor
