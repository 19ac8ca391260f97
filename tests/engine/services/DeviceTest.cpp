/*
 * Checks locale and platform parsing, then the desktop and fake devices. Calls on the desktop
 * device post their changes to the current main-thread queue, so state and notifications move only
 * when a test drains it. The fake raises its event inside the call and needs no queue. Both share
 * the frame rule for the back key: a press becomes visible at the next BeginFrame and is gone at
 * the one after.
 */
#include <gtest/gtest.h>

#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/services/DesktopDevice.h"
#include "platform/engine/services/FakeDevice.h"

namespace Vantor::Engine {
namespace {

struct LocaleCase {
    const char* text;
    SystemLocale expected;
};

class ParseLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ParseLocaleTest, ReadsLanguageScriptAndRegion) {
    EXPECT_EQ(ParseLocale(GetParam().text), GetParam().expected) << GetParam().text;
}

// Hyphen and underscore both separate subtags, and letter case is normalised, so EN-us gives en
// and US. An encoding after the dot is dropped, and the @latin modifier becomes the script Latn.
// C, an empty text and a text whose language is not made of letters fall back to en with no script
// or region.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseLocaleTest,
    ::testing::Values(
        LocaleCase{"zh-Hant-TW", {"zh", "Hant", "TW"}}, LocaleCase{"zh-Hans", {"zh", "Hans", ""}},
        LocaleCase{"zh_TW.UTF-8", {"zh", "", "TW"}}, LocaleCase{"pt_BR", {"pt", "", "BR"}},
        LocaleCase{"EN-us", {"en", "", "US"}}, LocaleCase{"es-419", {"es", "", "419"}},
        LocaleCase{"sr_RS@latin", {"sr", "Latn", "RS"}}, LocaleCase{"ar", {"ar", "", ""}},
        LocaleCase{"C", {"en", "", ""}}, LocaleCase{"C.UTF-8", {"en", "", ""}},
        LocaleCase{"", {"en", "", ""}}, LocaleCase{"12-34", {"en", "", ""}}));

TEST(SystemLocaleTest, TagJoinsTheSubtags) {
    EXPECT_EQ((SystemLocale{"zh", "Hant", "TW"}).Tag(), "zh-Hant-TW");
    // An empty script is left out together with its hyphen, giving pt-BR and not pt--BR.
    EXPECT_EQ((SystemLocale{"pt", "", "BR"}).Tag(), "pt-BR");
}

TEST(PlatformTest, ParsesNamesAndDefaultsToAndroid) {
    RuntimePlatform platform = RuntimePlatform::Desktop;
    EXPECT_TRUE(ParsePlatform("iOS", platform));
    EXPECT_EQ(platform, RuntimePlatform::IOS);
    EXPECT_FALSE(ParsePlatform("windows", platform));
    // A failed parse must leave the output alone, so the value from the successful iOS parse is
    // still there.
    EXPECT_EQ(platform, RuntimePlatform::IOS);
    EXPECT_EQ(DesktopDevice().Platform(), RuntimePlatform::Android);
}

// Installs a queue as the current one before each test and removes it afterwards. A device local
// to a test body is destroyed before TearDown runs, so it never outlives the installed queue.
class DesktopDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { MainThreadQueue::SetCurrent(m_queue); }
    void TearDown() override { MainThreadQueue::SetCurrent(nullptr); }
    std::shared_ptr<MainThreadQueue> m_queue = std::make_shared<MainThreadQueue>();
};

TEST_F(DesktopDeviceTest, OptionsSetPlatformLocaleScreenAndLaunchAddress) {
    DesktopDevice device({RuntimePlatform::IOS,
                          "zh-Hant",
                          {800, 600, ScreenOrientation::LandscapeLeft},
                          "vantorplus://open?x=1"});
    EXPECT_EQ(device.Platform(), RuntimePlatform::IOS);
    EXPECT_EQ(device.Locale(), (SystemLocale{"zh", "Hant", ""}));
    EXPECT_EQ(device.Screen().width, 800);
    EXPECT_EQ(device.LaunchUrl(), "vantorplus://open?x=1");
}

TEST_F(DesktopDeviceTest, ChangesFromTheRunnerApplyAndNotifyOnlyWhenTheQueueDrains) {
    DesktopDevice device;
    std::vector<ScreenState> screens;
    const auto watching =
        device.ScreenChanged.Add([&](const ScreenState& s) { screens.push_back(s); });

    std::thread runner([&] { device.Rotate(ScreenOrientation::LandscapeRight); });
    // Joining first means the change has certainly been posted, so the empty list below proves
    // deferral and does not depend on thread timing.
    runner.join();
    EXPECT_TRUE(screens.empty());
    EXPECT_EQ(device.Screen().orientation, ScreenOrientation::Portrait);

    m_queue->Drain();
    ASSERT_EQ(screens.size(), 1u);
    // Turning from portrait to landscape swaps the sides, which leaves 1920 as the width.
    EXPECT_EQ(screens[0], (ScreenState{1920, 1080, ScreenOrientation::LandscapeRight}));
    EXPECT_EQ(device.Screen(), screens[0]);

    device.Rotate(ScreenOrientation::LandscapeLeft);  // same axis: no swap
    device.SetScreenSize(700, 900);                   // taller than wide: portrait again
    // Two changes wait in the queue here and are not merged: each raises its own notification with
    // the state at that step, which makes three in total.
    m_queue->Drain();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[1], (ScreenState{1920, 1080, ScreenOrientation::LandscapeLeft}));
    EXPECT_EQ(screens[2], (ScreenState{700, 900, ScreenOrientation::Portrait}));
}

TEST_F(DesktopDeviceTest, BackKeyCountsForExactlyTheNextFrame) {
    DesktopDevice device;
    int presses = 0;
    const auto counting = device.BackKeyPressed.Add([&] { ++presses; });
    device.PressBackKey();
    device.PressBackKey();
    m_queue->Drain();
    EXPECT_EQ(presses, 2);
    // Draining raises the events but does not set the frame flag; that waits for BeginFrame. The
    // two presses then show up as one true frame, not two.
    EXPECT_FALSE(device.BackKeyPressedThisFrame());
    device.BeginFrame();
    EXPECT_TRUE(device.BackKeyPressedThisFrame());
    device.BeginFrame();
    EXPECT_FALSE(device.BackKeyPressedThisFrame());
}

TEST_F(DesktopDeviceTest, FocusPauseAndDeepLinksNotifyOnChange) {
    DesktopDevice device;
    std::vector<std::string> seen;
    Subscriptions watching;
    watching += device.FocusChanged.Add([&](bool f) { seen.push_back(f ? "focus" : "blur"); });
    watching += device.PauseChanged.Add([&](bool p) { seen.push_back(p ? "pause" : "resume"); });
    watching += device.DeepLinkActivated.Add([&](const std::string& url) { seen.push_back(url); });
    device.SetFocus(true);  // already focused
    device.SetFocus(false);
    device.SetPaused(true);
    device.OpenDeepLink("https://link.example/?dynamicLinkId=7");
    m_queue->Drain();
    // The list has no focus entry because setting the value already held raises nothing. The link
    // also replaces the launch address, as checked next.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"blur", "pause", "https://link.example/?dynamicLinkId=7"}));
    EXPECT_EQ(device.LaunchUrl(), "https://link.example/?dynamicLinkId=7");
    EXPECT_FALSE(device.HasFocus());
    EXPECT_TRUE(device.IsPaused());
}

TEST_F(DesktopDeviceTest, ChangesPostedForADestroyedDeviceAreDropped) {
    auto device = std::make_unique<DesktopDevice>();
    device->OpenDeepLink("https://late.example/");
    device->PressBackKey();
    device.reset();
    // The count is of tasks run, one for the link and one for the key. Both outlive the device, so
    // they have to notice that it is gone before touching it.
    EXPECT_EQ(m_queue->Drain(), 2u);  // ran, and did nothing
}

TEST(FakeDeviceTest, RaisesAtOnceAndLatchesTheBackKeyForOneFrame) {
    FakeDevice device;
    bool raised = false;
    const auto watching = device.BackKeyPressed.Add([&] { raised = true; });
    device.SimulateBackKey();
    EXPECT_TRUE(raised);
    device.BeginFrame();
    EXPECT_TRUE(device.BackKeyPressedThisFrame());
    device.BeginFrame();
    EXPECT_FALSE(device.BackKeyPressedThisFrame());
}

}  // namespace
}  // namespace Vantor::Engine
