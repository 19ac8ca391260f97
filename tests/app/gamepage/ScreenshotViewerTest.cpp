// The screenshot viewer opened from a game page: its panels, the selection counts, the sound
// switch and the report it sends when closed.
#include <gtest/gtest.h>

#include "app/catalogue/FixScrollRect.h"
#include "app/gamepage/VideoAudioToggle.h"
#include "app/gamepage/screenGame.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/games/InternetImage.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/engine/ui/Toggle.h"
#include "tests/app/gamepage/GamePageIndex.h"

namespace Vantor {
namespace {

using Testing::HubSceneWorld;

// Fixture for one hub scene whose "alpha" game page opens in landscape. The pointers below stay
// null until Load has run, so each test calls it first, giving the number of screenshots the game
// should have.
class ScreenshotViewerTest : public ::testing::Test {
  protected:
    // The videos are cached before the hub loads. The wait lets the page's entry animation finish,
    // because the first test later expects m_animInEnded to be true still when the viewer closes.
    // The snap is looked up with true since the viewer has not been opened yet.
    void Load(int screenshots) {
        Testing::CacheGamePageVideos(world);
        hub = world.Load(Testing::GamePageIndex(screenshots));
        page = hub->screenGameTemplateLandscape.Get();
        viewer = hub->screenGameScreenshotsTemplateLandscape.Get();
        ASSERT_TRUE(hub->OpenGame("alpha", false));
        ASSERT_TRUE(world.TickUntil([&] { return page->m_animInEnded; }, 60));
        snap = viewer->gameObject().GetComponentInChildren<Engine::ScrollSnap>(true);
    }
    // Panels count from 0, which is the video, so panel n shows screenshot n.
    void ShowPanel(int panel) {
        snap->GoToPanel(panel, false);
        world.Step();
    }

    HubSceneWorld world;
    hubScreen* hub = nullptr;
    screenGame* page = nullptr;
    screenGameScreenshots* viewer = nullptr;
    Engine::ScrollSnap* snap = nullptr;
};

TEST_F(ScreenshotViewerTest, SelectionsAndSoundSwitchesAreCountedAndReportedOnClose) {
    Load(3);
    // Clones begin at the second screenshot, the first being shown by the template, so index 1
    // here is screenshot 3 and the viewer opens on panel 3.
    page->screenshotClonList[1]->GetComponent<FixScrollRect>()->OnPointerClick();
    EXPECT_TRUE(viewer->gameObject().activeSelf());
    EXPECT_FALSE(page->gameObject().activeSelf()) << "the viewer stands in for the page";
    EXPECT_EQ(world.analytics->screens.back(), viewer->gameObject().name());
    world.Step();
    EXPECT_EQ(snap->panelCount(), 4) << "the video panel, then one per screenshot";
    EXPECT_EQ(viewer->PanelCount(), 4);
    EXPECT_EQ(snap->currentPanel(), 3);
    // The video and screenshot 1 use panels already in the viewer. Screenshots 2 and 3 each need a
    // cloned panel and a cloned dot: 2 x 2 = 4 entries, with the panel of shot 2 first.
    ASSERT_EQ(viewer->screenshotZoomClonList.size(), 4u) << "two panels and their dots";
    auto* second = viewer->screenshotZoomClonList[0].Get();
    EXPECT_EQ(second->name(), "shot_2");
    EXPECT_EQ(second->GetComponentInChildren<InternetImage>(true)->url,
              "http://127.0.0.1:9/s/2.png");

    // Opening on panel 3 already counted once. With the visits 1, 2, 1 the report must read 0, 2,
    // 1, 1 for panels 0 to 3.
    ShowPanel(1);
    ShowPanel(2);
    ShowPanel(1);
    auto* sound = viewer->gameObject().GetComponentInChildren<VideoAudioToggle>(true);
    auto* soundToggle = sound->GetComponent<Engine::Toggle>();
    // Off, on, off gives three events and the totals 1 on and 2 off in the closing report.
    soundToggle->SetIsOn(false);
    EXPECT_TRUE(sound->videoPlayer->GetDirectAudioMute(0));
    soundToggle->SetIsOn(true);
    soundToggle->SetIsOn(false);
    const auto switches = world.analytics->Named("video_audio_toggle");
    ASSERT_EQ(switches.size(), 3u);
    EXPECT_EQ(switches[0]["option"], "off");
    EXPECT_EQ(switches[1]["option"], "on");

    viewer->backButtonAction(true);
    const auto reports = world.analytics->Named("screenshot_seen");
    ASSERT_EQ(reports.size(), 1u);
    const auto& report = reports[0];
    EXPECT_EQ(report["game_name"], "com.vantor.alpha");
    EXPECT_EQ(report["screenshot_0"], "0");
    EXPECT_EQ(report["screenshot_1"], "2") << "panel 1 was selected twice";
    EXPECT_EQ(report["screenshot_2"], "1");
    EXPECT_EQ(report["screenshot_3"], "1");
    // The total includes the video panel: 3 screenshots + 1.
    EXPECT_EQ(report["total_number_of_screenshots"], "4");
    EXPECT_EQ(report["video_audio_toogle_on"], "1");
    EXPECT_EQ(report["video_audio_toogle_off"], "2");
    EXPECT_FALSE(viewer->gameObject().activeSelf());
    EXPECT_TRUE(page->gameObject().activeSelf());
    EXPECT_TRUE(page->m_animInEnded) << "the page comes back as it was";
    // Coming back from the viewer must not count as presenting the game a second time.
    EXPECT_EQ(world.analytics->Named("vn_game_present").size(), 1u);
    world.Step();
    EXPECT_TRUE(viewer->screenshotZoomClonList.empty());
    EXPECT_EQ(viewer->ToggleParent()->childCount(), 2u) << "the dots made for this game are gone";

    // Opened again at the panel it closed on, the counts start from nothing and count that panel.
    page->OpenScreenshots(1);
    world.Step();
    viewer->backButtonAction(true);
    // The recorder keeps the first report, so the new one is at index 1.
    const auto again = world.analytics->Named("screenshot_seen");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1]["screenshot_1"], "1");
    EXPECT_EQ(again[1]["screenshot_2"], "0");
    EXPECT_EQ(again[1]["video_audio_toogle_off"], "0");
}

TEST_F(ScreenshotViewerTest, PanelsBeyondTheEleventhAreCountedButNotReported) {
    Load(12);
    // Twelve screenshots and the video make panels 0 to 12. The visits are 12, 11 and 10, but the
    // report's parameters end at screenshot_10, so just the last visit appears in it.
    page->OpenScreenshots(12);
    world.Step();
    ShowPanel(11);
    ShowPanel(10);
    viewer->backButtonAction(false);
    const auto reports = world.analytics->Named("screenshot_seen");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["total_number_of_screenshots"], "13");
    EXPECT_EQ(reports[0]["screenshot_10"], "1");
    EXPECT_EQ(reports[0]["screenshot_11"], "") << "no such parameter";
    // The entry is still there after the report: the reset sets counts to zero and keeps the keys,
    // otherwise at() would throw.
    EXPECT_EQ(viewer->m_toogleDict.at(12), 0) << "counts were reset by the report";
}

}  // namespace
}  // namespace Vantor
