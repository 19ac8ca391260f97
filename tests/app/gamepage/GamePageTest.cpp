// The game page on the hub scene: its slide in and out over the hub, the buttons and the launch,
// and the end-of-body reports.
#include <gtest/gtest.h>

#include "app/gamepage/screenGame.h"
#include "app/gamepage/videoStream.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/ScrollRect.h"
#include "tests/app/gamepage/GamePageIndex.h"

namespace Vantor {
namespace {

using Testing::HubSceneWorld;
namespace UiGeometry = Engine::UiGeometry;

// hub and page are plain pointers into the scene that world owns, so they are of use only as long
// as that scene is loaded.
class GamePageTest : public ::testing::Test {
  protected:
    // The clips go into the cache before the load, so they are there when the scene first asks for
    // its videos. withAppSystem lets a derived fixture run the same scene without the app system.
    explicit GamePageTest(bool withAppSystem = true) : world(withAppSystem) {
        Testing::CacheGamePageVideos(world);
        hub = world.Load(Testing::GamePageIndex());
        page = hub->screenGameTemplateLandscape.Get();
    }
    // Returns false when the hub refuses the game or the slide in has not ended within the limit
    // of 60. Tests that act on the page need the slide to be over, because the back button is
    // ignored until then.
    bool Open(const std::string& id) {
        if (!hub->OpenGame(id, false)) return false;
        return world.TickUntil([&] { return page->m_animInEnded; }, 60);
    }
    float PageX() const { return UiGeometry::LocalPosition(page->gameObject()).x; }

    HubSceneWorld world;
    hubScreen* hub = nullptr;
    screenGame* page = nullptr;
};

TEST_F(GamePageTest, OpeningCoversTheHubAndClosingRestoresItsVideos) {
    auto* featured = hub->Videos().front().Get();
    ASSERT_TRUE(world.TickUntil([&] { return featured->player()->IsPlaying(); }, 30));

    // No step runs between this call and the checks below, so they see the page still at its
    // starting place, x = 1800, and show that the present report goes out on opening and not at
    // the end of the slide.
    ASSERT_TRUE(hub->OpenGame("alpha", false));
    EXPECT_FLOAT_EQ(PageX(), 1800);
    EXPECT_FALSE(hub->MainCanvasGroup().interactable) << "no input to the hub under the page";
    EXPECT_EQ(hub->MainCanvasGroup().alpha, 1) << "the hub stays visible while the page slides";
    const auto present = world.analytics->Named("vn_game_present");
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0]["placement"], "VOZedo Screen Game");
    EXPECT_EQ(present[0]["game_name"], "com.vantor.alpha");
    // This value and the campaign come from the query of alpha's link: gamePromoted=alpha and
    // utm_campaign=spring.
    EXPECT_EQ(present[0]["dynamic_link_game_promoted"], "alpha");
    EXPECT_EQ(present[0]["campaign_id"], "spring");
    EXPECT_EQ(world.analytics->screens.back(), "Screen_game_com.vantor.alpha");
    EXPECT_EQ(page->gameDescription->text, "Match three.");

    // One step leaves the page in the middle of its slide, where a back request must have no
    // effect.
    world.Step();
    page->backButtonAction(true);
    world.Step();
    EXPECT_TRUE(page->gameObject().activeSelf()) << "back is ignored while sliding in";

    ASSERT_TRUE(world.TickUntil([&] { return page->m_animInEnded; }, 60));
    EXPECT_FLOAT_EQ(PageX(), 0);
    EXPECT_EQ(hub->MainCanvasGroup().alpha, 0);
    EXPECT_FALSE(featured->IsPlaying());
    // Three screenshots need two copies, as the first is shown by the scene's own object.
    ASSERT_EQ(page->screenshotClonList.size(), 2u);
    // A Ref, unlike a raw pointer, can be tested after the object is destroyed, which the check
    // after closing relies on.
    const Engine::Ref<Engine::GameObject> clone = page->screenshotClonList[0].Get();

    page->backButtonAction(true);
    ASSERT_TRUE(world.TickUntil([&] { return !page->gameObject().activeSelf(); }, 60));
    EXPECT_FLOAT_EQ(PageX(), 1800);
    EXPECT_TRUE(page->m_newOpen);
    EXPECT_TRUE(page->screenshotClonList.empty());
    // The list is already empty at this point; the copy itself is looked for one step later, when
    // its destruction has gone through.
    world.Step();
    EXPECT_FALSE(clone) << "screenshot copies go with the closing";
    EXPECT_EQ(hub->MainCanvasGroup().alpha, 1);
    EXPECT_TRUE(hub->MainCanvasGroup().interactable && hub->MainCanvasGroup().blocksRaycasts);
    EXPECT_TRUE(featured->IsPlaying());
    ASSERT_TRUE(world.TickUntil([&] { return featured->player()->IsPlaying(); }, 5));

    // The page is reused: a second opening is a fresh one.
    ASSERT_TRUE(Open("alpha"));
    EXPECT_EQ(world.analytics->Named("vn_game_present").size(), 2u);
}

TEST_F(GamePageTest, ButtonsFollowTheGamesStateAndFocusReevaluatesThem) {
    struct Case {
        std::string id;
        bool play, download, remind;
    };
    // alpha is released, so it gets Play; soon is unreleased but open for pre-registration, so it
    // gets the reminder; later is unreleased without pre-registration and gets no button.
    const Case cases[] = {{"alpha", true, false, false},
                          {"soon", false, false, true},
                          {"later", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(hub->OpenGame(c.id, false));
        // The page is asked of the hub, so the checks hold for whichever page it chose to show.
        auto* shown = hub->GetGameScreenActive();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->buttonPlay->activeSelf(), c.play);
        EXPECT_EQ(shown->buttonDownload->activeSelf(), c.download);
        EXPECT_EQ(shown->buttonRemindMe->activeSelf(), c.remind);
        // The slide must end first, or the back request would be ignored and the next game would
        // be opened over this page.
        ASSERT_TRUE(world.TickUntil([&] { return shown->m_animInEnded; }, 60));
        shown->backButtonAction(false);
        world.Step();
    }
    ASSERT_TRUE(Open("alpha"));
    // The new data is put in under the open page, and its buttons stay as they were. Losing focus
    // still leaves Play in place; the return of focus makes the page work them out again from
    // soon, so Play gives way to the reminder.
    page->SetupGameData(hub->GetIndex().FindGame("soon"));
    world.runtime->SetApplicationFocus(false);
    EXPECT_TRUE(page->buttonPlay->activeSelf());
    world.runtime->SetApplicationFocus(true);
    EXPECT_FALSE(page->buttonPlay->activeSelf());
    EXPECT_TRUE(page->buttonRemindMe->activeSelf());
}

TEST_F(GamePageTest, TheActionReportsAndOpensTheLinkWithTheVendorId) {
    world.fakes.games->installed = {"com.vantor.alpha"};
    // The stub adds a fixed suffix, so the opened address shows that the link went through the
    // vendor-id step.
    world.fakes.games->vendorLink = [](const std::string& url) { return url + "&vendorId=v-7"; };
    ASSERT_TRUE(Open("alpha"));
    EXPECT_TRUE(page->buttonPlay->activeSelf()) << "an installed game still shows Play";
    page->LaunchGame("Play");
    const auto sent = world.analytics->Named("download_play_button");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["button_type"], "Play");
    EXPECT_EQ(sent[0]["game_name"], "com.vantor.alpha");
    EXPECT_EQ(sent[0]["is_app_installed"], "1");
    EXPECT_EQ(sent[0]["dynamic_link_game_promoted"], "alpha");
    EXPECT_EQ(sent[0]["campaign_id"], "spring");
    EXPECT_EQ(world.opened, (std::vector<std::string>{
                                "https://play.vantor.example/alpha?gamePromoted=alpha&utm_campaign="
                                "spring&vendorId=v-7"}));

    // An active wheel marks the page as busy, so a second launch must add neither a report nor an
    // opened link; both counts stay at 1.
    page->buttonDownloadWheel->SetActive(true);
    page->LaunchGame("Play");
    EXPECT_EQ(world.analytics->Named("download_play_button").size(), 1u) << "busy: nothing";
    EXPECT_EQ(world.opened.size(), 1u);
}

TEST_F(GamePageTest, TheEndOfTheBodyIsReportedOncePerVisitBelowTheRearmLine) {
    ASSERT_TRUE(Open("alpha"));
    auto* body = page->scrollRects().front().Get();
    ASSERT_TRUE(body->vertical);
    // The first descent gives one report near the bottom; 0.3 is too low to rearm, so 0.03 adds
    // nothing. 0.41 rearms, the descent after it gives the second report, and 0.39 again falls
    // short, so 0.02 is silent. The rearm line is thus between 0.39 and 0.41.
    const float path[] = {0.5f, 0.05f, 0.01f, 0.3f, 0.03f, 0.41f, 0.2f, 0.0f, 0.39f, 0.02f};
    for (const float position : path) {
        body->SetVerticalNormalizedPosition(position);
        // A step follows each position so that the page meets them one at a time.
        world.Step();
    }
    const auto reports = world.analytics->Named("end_of_vertical_scroll_reached");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["times_reached_session"], "1");
    EXPECT_EQ(reports[1]["times_reached_session"], "2");
    EXPECT_EQ(reports[1]["game"], "com.vantor.alpha");
}

class GamePageWithoutAppSystemTest : public GamePageTest {
  protected:
    // Runs the base fixture with no app system in the world, so what depends on it has to fall
    // away quietly.
    GamePageWithoutAppSystemTest() : GamePageTest(false) {}
};

TEST_F(GamePageWithoutAppSystemTest, TheActionOnlyReportsAndTheBodyEndIsNotReported) {
    ASSERT_TRUE(Open("alpha"));
    page->LaunchGame("Play");
    const auto sent = world.analytics->Named("download_play_button");
    ASSERT_EQ(sent.size(), 1u);
    // alpha's link still carries utm_campaign=spring, but without the app system the report has an
    // empty campaign.
    EXPECT_EQ(sent[0]["campaign_id"], "");
    EXPECT_TRUE(world.opened.empty());
    page->scrollRects().front()->SetVerticalNormalizedPosition(0);
    world.Step();
    EXPECT_TRUE(world.analytics->Named("end_of_vertical_scroll_reached").empty());
}

}  // namespace
}  // namespace Vantor
