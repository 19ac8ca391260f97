// Start-up to the first screen and arrival at the hub, through the real sign-in scene.
#include <gtest/gtest.h>

#include "app/signin/landingScreen.h"
#include "app/signin/popupInfoScreen.h"
#include "tests/app/navigation/NavigationWorld.h"

namespace Vantor::Testing {
namespace {

// Starts the real sign-in scene on a simulated device and checks where the app ends up: landing,
// gate, verification or hub. A test describes the device in a DeviceSetup, and World writes that
// state before it starts the app, so the stored settings choose the path taken. From there the
// test drives the app with clicks, the back key, turns of the device and direct calls on the menu,
// and ticks frames until the expected screen shows. It then compares screens, stored settings and
// analytics records. Records arrive with a delay, so a test waits for one before reading it.
struct World {
    explicit World(const DeviceSetup& setup) : world(NavigationOptions(setup)) {
        // NavigationOptions leaves the app unstarted, which gives this step its chance: the
        // account and settings have to be on the device before Start, because start-up decides
        // from them which screen comes first.
        SeedDevice(world, setup);
        world.Start();
    }
    mainMenu& menu() { return *mainMenu::Instance(); }
    landingScreen* Landing() {
        // Looked up again on each call, because portrait and landscape have separate landing
        // objects and the menu answers for the current orientation. A pointer kept across a turn
        // may belong to the other form.
        auto* object = menu().LandingScreen();
        return object ? object->GetComponent<landingScreen>() : nullptr;
    }
    Engine::Button* LandingButton(const char* name) {
        return menu().LandingScreen()->Find(name)->GetComponent<Engine::Button>();
    }
    // Shown, and one frame later set up (its buttons are hooked before its first update).
    bool ReachLanding() {
        if (!world.TickUntil([this] { return Shown(menu().LandingScreen()); })) return false;
        world.TickFrames(1);
        return true;
    }
    TestWorld world;
};

TEST(Navigation, ReturningVerifiedUserGoesToHubWithAutomaticLoginFunnel) {
    World w({.signedInEarlier = true});
    ASSERT_TRUE(w.world.TickUntil([&] { return InHub(w.world); }));
    EXPECT_EQ(zirivaDadoSystem::Instance()->user->email, kReturningEmail);
    EXPECT_TRUE(w.world.log().Contains("Scenes: Replaced, hub"));
    EXPECT_FALSE(Shown(w.menu().LandingScreen()));
    EXPECT_FALSE(Shown(w.menu().loadingScreen.Get()));
    EXPECT_EQ(w.world.settings().GetInt("previouslyLogged"), 1);

    // Waiting comes first because front() on an empty list is undefined, and the record need not
    // have arrived when the hub appears.
    ASSERT_TRUE(w.world.WaitForAnalytics("event", "total_login_funnel"));
    const auto funnel = w.world.Events("total_login_funnel").front();
    EXPECT_EQ(IntParam(funnel, "is_automatic_login"), 1);
    EXPECT_EQ(IntParam(funnel, "is_login_success"), 1);
    // The stored previouslyLogged already reads 1 above, yet the event has to carry 0, so the
    // event's value cannot be taken from the setting as it stands after the login.
    EXPECT_EQ(IntParam(funnel, "has_been_previously_logged"), 0);
    EXPECT_EQ(IntParam(funnel, "is_gate_active"), 0);
    EXPECT_TRUE(w.world.Events("skip_login").empty());
}

TEST(Navigation, NewUserReachesTheLandingScreen) {
    World w({});
    ASSERT_TRUE(w.ReachLanding());
    EXPECT_TRUE(w.Landing()->isLandingScreen);
    EXPECT_FALSE(Shown(w.menu().loadingScreen.Get()));
    EXPECT_FALSE(Shown(&w.menu().splashAnimator->gameObject()));
    EXPECT_TRUE(Shown(&w.Landing()->tryButtonLastSlide.Get()->gameObject()));
    EXPECT_FALSE(Shown(&w.LandingButton("BackButton")->gameObject()));
    EXPECT_TRUE(w.world.log().Contains("FA: screen_name = \"Landing\""));
    EXPECT_FALSE(InHub(w.world));
}

TEST(Navigation, SkipFromLandingEntersHubAsGuestAndIsRememberedNextRun) {
    World w({});
    ASSERT_TRUE(w.ReachLanding());
    ASSERT_TRUE(Click(w.Landing()->tryButtonLastSlide.Get()));
    // A second press while the veil fades must not start a second transition.
    w.menu().ToHubScreen(true);
    ASSERT_TRUE(w.world.TickUntil([&] { return InHub(w.world); }));
    EXPECT_EQ(w.world.settings().GetString("skipLogin"), "true");
    ASSERT_TRUE(w.world.WaitForAnalytics("event", "landing_exit"));
    EXPECT_EQ(StringParam(w.world.Events("landing_exit").front(), "exit_reason"), "Skip");
    ASSERT_TRUE(w.world.WaitForAnalytics("event", "skip_login"));
    // Thirty more frames give a wrongly started second transition time to report itself. Counting
    // at once could find one record merely because the second was still on its way.
    w.world.TickFrames(30);
    const auto skips = w.world.Events("skip_login");
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(StringParam(skips[0], "screen_source"), "Landing");
    EXPECT_EQ(IntParam(skips[0], "is_automatic"), 0);
    // Entering as a guest must not count as a login, so the key has to be absent altogether, not
    // just 0.
    EXPECT_FALSE(w.world.settings().HasKey("previouslyLogged"));

    // The settings survive the restart, so the stored skipLogin leads straight to the hub. The
    // records survive too: the wait asks for two skip_login events, the first run's and this one,
    // and back() is the newer.
    w.world.Restart();
    ASSERT_TRUE(w.world.TickUntil([&] { return InHub(w.world); }));
    ASSERT_TRUE(w.world.WaitForAnalytics("event", "skip_login", 2));
    const auto again = w.world.Events("skip_login").back();
    EXPECT_EQ(StringParam(again, "screen_source"), "");
    EXPECT_EQ(IntParam(again, "is_automatic"), 1);
}

TEST(Navigation, ForcedRegistrationOverridesSkipAndShowsTheForcedLanding) {
    World w({.strings = {{"skipLogin", "true"}}, .ints = {{"forceRegistration", 1}}});
    ASSERT_TRUE(w.ReachLanding());
    EXPECT_FALSE(InHub(w.world));
    EXPECT_TRUE(zirivaDadoSystem::Instance()->GetDisableSkip());
    EXPECT_FALSE(Shown(&w.Landing()->tryButtonLastSlide.Get()->gameObject()));
    // Compared through the translation key, so the check holds whichever language is current.
    EXPECT_EQ(w.Landing()->unlimitedAccess->text,
              zirivaDadoSystem::GetTranslation("GATE_UNLIMITED_ACCESS"));
    // A forced showing raises the stored total from 0 to 1, and the event below carries the same
    // number. The gate opened over the hub in the next test leaves the total at 0.
    EXPECT_EQ(w.world.settings().GetInt("totalGatesShown"), 1);
    ASSERT_TRUE(w.world.WaitForAnalytics("event", "gate_shown"));
    const auto shown = w.world.Events("gate_shown").front();
    EXPECT_EQ(IntParam(shown, "is_gate_landing"), 1);
    EXPECT_EQ(IntParam(shown, "is_forced"), 1);
    EXPECT_EQ(IntParam(shown, "is_inside_game"), 0);
    EXPECT_EQ(IntParam(shown, "total_forced_gates_shown"), 1);

    ASSERT_TRUE(Click(w.LandingButton("SignUpButton")));
    EXPECT_TRUE(Shown(w.menu().SignupSubscreen()));
    EXPECT_FALSE(Shown(w.menu().LoginSubscreen()));
    EXPECT_FALSE(Shown(w.menu().LandingScreen()));
    ASSERT_TRUE(w.world.WaitForAnalytics("event", "gate_closed"));
    EXPECT_EQ(StringParam(w.world.Events("gate_closed").front(), "closing_reason"), "SignUp");
    // Read after gate_closed has arrived; an earlier look could find no landing_exit simply
    // because nothing had been delivered yet. A press on the forced landing reports the gate's
    // closing in place of a landing exit.
    EXPECT_TRUE(w.world.Events("landing_exit").empty());
}

TEST(Navigation, GateOverHubClosesWithBackKeyAndSecondArrivalOnlyResetsScreens) {
    World w({.strings = {{"skipLogin", "true"}}});
    ASSERT_TRUE(w.world.TickUntil([&] { return InHub(w.world); }));
    // Set by hand to stand for a profile button that was up before the gate. The gate has to hide
    // it, and the later arrival at the hub has to bring it back.
    w.menu().profileButtonWasActive = true;

    w.menu().ToGateScreen();
    w.world.TickFrames(2);
    EXPECT_FALSE(w.Landing()->isLandingScreen);
    EXPECT_TRUE(Shown(&w.LandingButton("InboxButton")->gameObject()));
    EXPECT_TRUE(Shown(&w.LandingButton("BackButton")->gameObject()));
    EXPECT_FALSE(Shown(&w.Landing()->tryButtonLastSlide.Get()->gameObject()));
    EXPECT_FALSE(Shown(w.menu().profileButtonScreen.Get()));

    w.world.device().PressBackKey();
    w.world.TickFrames(1);
    EXPECT_FALSE(Shown(w.menu().LandingScreen()));
    ASSERT_TRUE(w.world.WaitForAnalytics("event", "gate_closed"));
    const auto closed = w.world.Events("gate_closed").front();
    EXPECT_EQ(StringParam(closed, "closing_reason"), "BackAction");
    EXPECT_EQ(IntParam(closed, "is_gate_landing"), 0);
    ASSERT_TRUE(w.world.WaitForAnalytics("event", "gate_shown"));
    EXPECT_EQ(IntParam(w.world.Events("gate_shown").front(), "is_inside_game"), 1);
    EXPECT_EQ(w.world.settings().GetInt("totalGatesShown"), 0);

    // Kept to compare by address: a reload of the hub would build its objects anew.
    auto* hubRoot = w.world.runtime().FindObject("Hub");
    w.menu().ToLandingScreen();
    w.menu().MyToHubScreen();
    w.world.TickFrames(3);
    EXPECT_EQ(w.world.runtime().FindObject("Hub"), hubRoot);  // not reloaded
    EXPECT_FALSE(Shown(w.menu().LandingScreen()));
    EXPECT_TRUE(Shown(w.menu().profileButtonScreen.Get()));
}

TEST(Navigation, ScreensFollowTheOrientationOfEachCall) {
    World w({});
    ASSERT_TRUE(w.ReachLanding());
    auto* portrait = w.menu().LandingScreen();
    EXPECT_EQ(portrait, w.menu().landingScreenPortrait.Get());
    w.world.device().Rotate(Engine::ScreenOrientation::LandscapeLeft);
    w.world.TickFrames(1);  // the device applies a rotation on the main thread
    EXPECT_EQ(w.menu().LandingScreen(), w.menu().landingScreenLandscape.Get());
    EXPECT_EQ(w.menu().PopupInfo(), w.menu().popupInfoLandscape.Get());
    // The landing screen that was showing is shown in its landscape form now, in the same mode,
    // with no portrait leftover on the turned screen.
    EXPECT_TRUE(Shown(w.menu().landingScreenLandscape.Get()));
    EXPECT_FALSE(Shown(portrait));
    // Switches the landscape object from landing to gate while it is showing. The turn back to
    // portrait below has to carry that mode over to the other object.
    w.menu().ToGateScreen();
    EXPECT_TRUE(Shown(w.menu().landingScreenLandscape.Get()));
    EXPECT_FALSE(w.menu().landingScreenLandscape->GetComponent<landingScreen>()->isLandingScreen);
    // A form the turn did not concern stays as it was: calls act on the current orientation.
    w.world.device().Rotate(Engine::ScreenOrientation::Portrait);
    w.world.TickFrames(1);
    EXPECT_TRUE(Shown(portrait));
    EXPECT_FALSE(portrait->GetComponent<landingScreen>()->isLandingScreen) << "still the gate";
}

TEST(Navigation, PendingSignInLinkWithoutUserOpensVerificationFromLoading) {
    World w({.strings = {{"email_link", "ada@example.com"}}});
    ASSERT_TRUE(w.world.TickUntil([&] { return Shown(w.menu().VerificationScreen()); }));
    // Records that verification was opened from the loading screen and not from a form the user
    // filled in.
    EXPECT_EQ(zirivaDadoSystem::Instance()->GetFromLoading(), 1);
    EXPECT_FALSE(Shown(w.menu().LandingScreen()));
}

TEST(Navigation, SignedInUserWithPendingLinkLandsOnLanding) {
    World w({.signedInEarlier = true, .strings = {{"email_link", kReturningEmail}}});
    // The result is deliberately not asserted. The landing may show so briefly that the hub ends
    // this wait instead; the log line checked at the end is what proves the landing was visited.
    w.world.TickUntil([&] { return Shown(w.menu().LandingScreen()) || InHub(w.world); });
    // The landing hands a signed-in user on to the hub on its next frame.
    ASSERT_TRUE(w.world.TickUntil([&] { return InHub(w.world); }));
    EXPECT_TRUE(w.world.log().Contains("FA: screen_name = \"Landing\""));
}

}  // namespace
}  // namespace Vantor::Testing
