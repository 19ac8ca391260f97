// Carousels built from the index on the hub scene: order, placement, tiles, and the finger on a
// tile (tap opens the page, drags scroll the row or the page and never open it).
#include <gtest/gtest.h>

#include "app/catalogue/CarouselContainer.h"
#include "app/catalogue/CarouselRow.h"
#include "app/catalogue/FixScrollRect.h"
#include "app/catalogue/GameTile.h"
#include "app/catalogue/ScrollHubControl.h"
#include "app/catalogue/featureSetup.h"
#include "app/catalogue/smartScrollRect.h"
#include "app/gamepage/screenGame.h"
#include "app/gamepage/videoStream.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/ScrollRect.h"
#include "tests/app/carousels/HubSceneWorld.h"

namespace Vantor {
namespace {

using Engine::GameObject;
using Engine::Vector2;
namespace UiGeometry = Engine::UiGeometry;

// Builds index documents as JSON text, loads them into a hub scene and checks what the hub makes
// of them: row order and placement, tiles, scrolling, and the video panel. Carousel and Index
// write the text, HubSceneWorld::Load turns it into a scene, and the fixtures then reach rows and
// pages through world.hub. That pointer is null until Load has run, so Load comes before Rows or
// Page. The last two tests use a world of their own, for smartScrollRect and for the featured
// panel.
std::string Carousel(const std::string& id, int order, const std::string& games,
                     bool soon = false) {
    // The games argument is pasted between the brackets as it is, so callers pass quoted,
    // comma-separated ids; an empty argument gives an empty list. The id doubles as title, and
    // "sub " plus the id as subtitle, which lets tests recognise a row by its text.
    return R"({"id": ")" + id + R"(", "order": )" + std::to_string(order) +
           (soon ? R"(, "commingSoon": true)" : "") +
           R"(, "carouselTranslation": [{"languageCode": "en", "title": ")" + id +
           R"(", "subtitle": "sub )" + id + R"("}], "games": [)" + games + "]}";
}

// Wraps the given carousels in an index with four fixed games. They differ where the tests need
// it: beta is portrait and alpha is not, soon has an empty coming-soon icon, and soon2 has a
// filled one. The arguments are list contents without brackets, so an empty string gives an empty
// list.
std::string Index(const std::string& carousels, const std::string& soon,
                  const std::string& featurings = "") {
    return R"({"indexVersion": 1, "games": [
      {"id": "alpha", "displayName": "Alpha Quest", "iconPath": "http://127.0.0.1:9/i/alpha.png",
       "gameNameInternal": "alpha"},
      {"id": "beta", "displayName": "Beta", "portrait": true, "iconPath": "http://127.0.0.1:9/i/beta.png"},
      {"id": "soon", "displayName": "Soon", "commingSoon": true, "iconPathComingSoon": "",
       "iconPath": "http://127.0.0.1:9/i/soon.png"},
      {"id": "soon2", "displayName": "Soon 2", "commingSoon": true,
       "iconPathComingSoon": "http://127.0.0.1:9/i/soon2-banner.png", "iconPath": "http://127.0.0.1:9/i/soon2.png"}],
     "carousels": [)" +
           carousels + R"(], "carouselsCommingSoon": [)" + soon + R"(], "featurings": [)" +
           featurings + "]}";
}

class CarouselTest : public ::testing::Test {
  protected:
    // Collects rows in the child order of the carousel parent, which is the order the sorting
    // tests compare. Children without a CarouselRow are skipped.
    std::vector<CarouselRow*> Rows() const {
        std::vector<CarouselRow*> rows;
        auto* parent = world.hub->m_carouselContainer->m_carouselParent.Get();
        for (size_t i = 0; i < parent->childCount(); ++i)
            if (auto* row = parent->GetChild(i)->GetComponent<CarouselRow>()) rows.push_back(row);
        return rows;
    }
    // Gives the middle of the object's frame, which the tests pass straight to Tap, Drag and
    // PointerDown as the finger's position.
    static Vector2 Centre(const GameObject& object) { return UiGeometry::FrameOf(object).Center(); }
    // The hub holds one page for portrait games and one for the others. A test therefore names the
    // page it expects and can check that the other stayed hidden.
    screenGame* Page(bool portrait) const {
        return portrait ? world.hub->screenGameTemplatePortrait.Get()
                        : world.hub->screenGameTemplateLandscape.Get();
    }

    Testing::HubSceneWorld world;
};

TEST_F(CarouselTest, CarouselsAreSortedStablyByOrderAndStackedByTheirKindsHeight) {
    // The released list is R2 (order 2) then R1 (order 1), and S (order 2) is in the coming-soon
    // list. Sorting puts R1 first; R2 and S tie, and the released one keeps its place ahead.
    world.Load(Index(Carousel("R2", 2, R"("beta")") + "," + Carousel("R1", 1, R"("alpha")"),
                     Carousel("S", 2, R"("soon")", true)));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Each row starts where the heights before it end: R1 at 0, R2 at -540 and S at -540 - 540 =
    // -1080. The height of S itself does not affect its own position, only what follows it.
    const std::vector<std::pair<std::string, float>> expected = {
        {"R1", 0}, {"R2", -540}, {"S", -1080}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->m_text->text, expected[i].first);
        EXPECT_EQ(rows[i]->m_text_subtitle->text, "sub " + expected[i].first);
        EXPECT_FLOAT_EQ(UiGeometry::LocalPosition(rows[i]->gameObject()).y, expected[i].second);
    }
    const auto& container = *world.hub->m_carouselContainer;
    EXPECT_FLOAT_EQ(container.CAROUSELHEIGHT, 540);
    // A "Coming soon" row is as tall as its prefab: its tiles sit below its subtitle.
    EXPECT_FLOAT_EQ(container.CAROUSEL_COMING_SOON_HEIGHT, 360);
    // 1440 is the total height of the rows, 540 + 540 + 360. What lies under the carousels must
    // move down by that much, or the rows would cover it.
    EXPECT_FLOAT_EQ(container.m_downScroll->rect().anchoredPosition.y, -150 - 1440);
    EXPECT_FLOAT_EQ(container.m_scrollContent->rect().sizeDelta.y, 760 + 1440)
        << "the content grows by the carousels' total height";
}

TEST_F(CarouselTest, TheSceneAndItsPrefabsLoadWithoutBrokenFieldsOrReferences) {
    // One released and one coming-soon carousel are loaded so that both kinds of row are built.
    // Problems in scene or prefab data show up as log messages, hence the search through the
    // captured log.
    world.Load(Index(Carousel("R", 1, R"("alpha")"), Carousel("S", 2, R"("soon")", true)));
    for (const char* problem : {"unknown field", "unresolved reference", "wrong value type",
                                "unknown component type", "has no component fitting"})
        EXPECT_FALSE(world.log->Contains(problem)) << problem;
}

TEST_F(CarouselTest, EqualOrdersKeepReleasedThenComingSoonListOrder) {
    // X is released but has order 2, so it comes after both coming-soon entries of order 1, and Y
    // and Z keep their list order. The carousels have no games, yet each still gets a row.
    world.Load(Index(Carousel("X", 2, ""), Carousel("Y", 1, "") + "," + Carousel("Z", 1, "")));
    std::vector<std::string> titles;
    for (auto* row : Rows()) titles.push_back(row->m_text->text);
    EXPECT_EQ(titles, (std::vector<std::string>{"Y", "Z", "X"}));
}

TEST_F(CarouselTest, TilesFollowTheListSkipUnknownIdsAndShowComingSoonGamesWithoutTitle) {
    world.Load(Index(Carousel("R", 1, R"("alpha", "nope", "beta", "alpha")"),
                     Carousel("S", 2, R"("soon", "soon2")", true)));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    const auto& released = *rows[0];
    ASSERT_EQ(released.m_games.size(), 3u)
        << "unknown ids add nothing; a listed twice game shows twice";
    // Tiles stand 300 apart. The unknown id leaves no gap: beta, third in the list, takes the
    // second place at 300, and the repeated alpha goes to 600.
    const float expectedX[] = {0, 300, 600};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(UiGeometry::LocalPosition(*released.m_games[i]).x, expectedX[i]);
    // Three tiles of 300 make the row's content 900 wide; the unknown fourth id adds no width.
    EXPECT_FLOAT_EQ(released.m_gameParent->rect().sizeDelta.x, 900);
    auto* first = released.m_games[0]->GetComponent<GameTile>();
    EXPECT_EQ(first->m_text->text, "Alpha Quest");
    EXPECT_EQ(first->icon->url, "http://127.0.0.1:9/i/alpha.png");
    EXPECT_TRUE(released.m_games[0]->activeSelf());

    const auto& soon = *rows[1];
    ASSERT_EQ(soon.m_games.size(), 2u);
    // Coming-soon tiles have a wider step, 380 instead of 300.
    EXPECT_FLOAT_EQ(UiGeometry::LocalPosition(*soon.m_games[1]).x, 380);
    EXPECT_EQ(soon.m_games[0]->GetComponent<GameTile>()->icon->url, "http://127.0.0.1:9/i/soon.png")
        << "an empty coming-soon icon falls back to the icon";
    EXPECT_EQ(soon.m_games[1]->GetComponent<GameTile>()->icon->url,
              "http://127.0.0.1:9/i/soon2-banner.png");
    // A tile passes the finger on to one of two scroll views: the one inside its own row for
    // sideways drags, and the hub's for vertical ones. A tile wired to another row's view would
    // scroll the wrong row.
    auto* fix = released.m_games[0]->GetComponent<FixScrollRect>();
    EXPECT_EQ(fix->HScroll.Get(),
              released.gameObject().GetComponentInChildren<Engine::ScrollRect>());
    EXPECT_EQ(fix->VScroll.Get(), world.hub->scrollHub->GetComponent<Engine::ScrollRect>());
}

// Loads a page of four rows and keeps the tile under the finger with the two scroll views it can
// move. The pointers are borrowed from the loaded scene, so they must not be used after another
// Load.
class TileFingerTest : public CarouselTest {
  protected:
    void SetUp() override {
        // Enough rows for the page to be taller than the screen.
        const std::string games = R"("alpha", "beta", "alpha", "beta", "alpha")";
        // Three released rows and one coming-soon row add 3 * 540 + 360 = 1980 to the height of
        // the page's content.
        world.Load(Index(Carousel("R", 1, games) + "," + Carousel("R2", 2, games) + "," +
                             Carousel("R3", 3, games),
                         Carousel("S", 4, R"("soon")", true)));
        row = Rows()[0];
        tile = row->m_games[1].Get();  // beta: its page is the portrait one
        rowScroll = row->gameObject().GetComponentInChildren<Engine::ScrollRect>();
        hubScroll = world.hub->scrollHub->GetComponent<Engine::ScrollRect>();
    }
    // Scrolling moves the parent of the tiles, so its anchored position shows how far the row has
    // gone. HubContent does the same for the whole page.
    Vector2 RowContent() const { return row->m_gameParent->rect().anchoredPosition; }
    Vector2 HubContent() const { return hubScroll->content->rect().anchoredPosition; }

    CarouselRow* row = nullptr;
    GameObject* tile = nullptr;
    Engine::ScrollRect* rowScroll = nullptr;
    Engine::ScrollRect* hubScroll = nullptr;
};

TEST_F(TileFingerTest, ATapOpensTheGamesPage) {
    // A tap is a press and a release at one point with no move between them, each followed by a
    // frame.
    world.Tap(Centre(*tile));
    EXPECT_TRUE(Page(true)->gameObject().activeSelf());
    EXPECT_EQ(Page(true)->GameData()->id, "beta");
    EXPECT_FALSE(Page(false)->gameObject().activeSelf());
}

TEST_F(TileFingerTest, ATapWithAnEventParameterReportsAndShowsItsTarget) {
    // The target starts hidden, so finding it active later proves that the tap showed it.
    auto* target = world.runtime->CreateObject("friendsScreen");
    target->SetActive(false);
    auto* fix = tile->GetComponent<FixScrollRect>();
    fix->eventParam = "tile_tap";
    fix->toActivate = target;
    world.Tap(Centre(*tile));
    const auto clicks = world.analytics->Named("click_event");
    // Exactly one event is expected, so a tap reported twice fails here. Its to_screen value is
    // the name of the activated object.
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0]["event_param"], "tile_tap");
    EXPECT_EQ(clicks[0]["to_screen"], "friendsScreen");
    EXPECT_TRUE(target->activeSelf());
    EXPECT_TRUE(Page(true)->gameObject().activeSelf()) << "the tap listeners still run";
}

TEST_F(TileFingerTest, ASidewaysDragScrollsTheRowOnlyAndOpensNothing) {
    const Vector2 rowBefore = RowContent(), hubBefore = HubContent();
    const Vector2 from = Centre(*tile);
    // Six steps of (-40, 5): the sideways part is larger from the first move, which gives the drag
    // to the row.
    world.Drag(from, from + Vector2{-240, 30});
    // The bound asks for more than 100 of the 240 units and leaves the exact distance open. The
    // page is compared exactly, because it must not move at all.
    EXPECT_LT(RowContent().x, rowBefore.x - 100);
    EXPECT_FLOAT_EQ(HubContent().y, hubBefore.y);
    EXPECT_FALSE(Page(true)->gameObject().activeSelf());
    // The direction chosen for a drag is cleared at its release, so that the next drag can choose
    // again.
    EXPECT_EQ(tile->GetComponent<FixScrollRect>()->direction(), FixScrollRect::Direction::None);
}

TEST_F(TileFingerTest, AnUpwardDragScrollsThePageOnlyAndOpensNothing) {
    const Vector2 rowBefore = RowContent(), hubBefore = HubContent();
    const Vector2 from = Centre(*tile);
    // The vertical part dominates, 300 against 20, so the page takes the drag. Its content follows
    // the finger upwards and its y grows, while the row's x stays exactly where it was.
    world.Drag(from, from + Vector2{20, 300});
    EXPECT_GT(HubContent().y, hubBefore.y + 100);
    EXPECT_FLOAT_EQ(RowContent().x, rowBefore.x);
    EXPECT_FALSE(Page(true)->gameObject().activeSelf());
}

// A quick flick: the press and the start of the drag land in one frame ("Pressed" then
// "Normal"); the tile must come back to its full size, not stay pressed.
TEST_F(TileFingerTest, AQuickVerticalFlickLeavesTheTileAtItsFullSize) {
    const Vector2 from = Centre(*tile);
    // Press and move are both given before the one Step, so the tile meets them in the same frame.
    // A Step between them would turn this into an ordinary drag.
    world.input().PointerDown(from);
    world.input().PointerMove(from + Vector2{0, 200});
    world.Step();
    world.input().PointerUp(from + Vector2{0, 240});
    // Thirty frames of 1/60 s give the scale half a second to settle before it is compared with 1.
    for (int i = 0; i < 30; ++i) world.Step();
    EXPECT_FLOAT_EQ(tile->rect().localScale.x, 1);
    EXPECT_FLOAT_EQ(tile->rect().localScale.y, 1);
}

TEST_F(TileFingerTest, AnExactlyDiagonalStartScrollsNeitherAndItsReleaseIsATap) {
    const Vector2 rowBefore = RowContent(), hubBefore = HubContent();
    const Vector2 from = Centre(*tile);
    // A single step makes the first move the full (40, 40). With equal parts neither axis wins, no
    // scroll view takes the drag, and the release still counts as a tap that opens the page.
    world.Drag(from, from + Vector2{40, 40}, 1);
    EXPECT_FLOAT_EQ(RowContent().x, rowBefore.x);
    EXPECT_FLOAT_EQ(HubContent().y, hubBefore.y);
    EXPECT_TRUE(Page(true)->gameObject().activeSelf());
}

TEST(SmartScrollRectTest, SnapsBelowTheHeaderInTheFrameAfterTheRequest) {
    // No app system is needed here: the test builds its own list and never calls Load.
    Testing::HubSceneWorld world(false);
    auto* list = world.runtime->CreateObject("list");
    list->rect() = Engine::RectTransform::Stretch();
    auto* content = world.runtime->CreateObject("content", list);
    content->rect().sizeDelta = {1080, 3000};
    auto* scroll = list->AddComponent<Engine::ScrollRect>();
    scroll->content = content;
    auto* smart = list->AddComponent<smartScrollRect>();
    smart->myScrollRect = scroll;
    smart->initialOffset = 500;
    world.Step();

    smart->InitScrollRect();
    // InitScrollRect acts at once: the content's own origin, mapped to the screen, is at y = 500,
    // the initialOffset, without a frame in between.
    EXPECT_FLOAT_EQ(UiGeometry::FrameOf(*content).toScreen.Apply({0, 0}).y, 500);

    // SnapToOffset leaves a request behind that a later frame carries out. As long as
    // topItemsOffset is unset the request stays pending, which waitToSnap shows.
    smart->SnapToOffset();
    world.Step();
    EXPECT_TRUE(smart->waitToSnap) << "no header: the request waits";
    auto* header = world.runtime->CreateObject("header");
    // The header gets its height before the frame that snaps, since that height decides the
    // result: 240 here, so the content ends at local y 240.
    header->rect().sizeDelta = {1080, 240};
    smart->topItemsOffset = header;
    world.Step();
    EXPECT_FALSE(smart->waitToSnap);
    EXPECT_FLOAT_EQ(UiGeometry::LocalPosition(*content).y, 240);
}

TEST(FeatureStripTest, APanelDisplacedByAtLeastTheViewportWidthLessAHalfIsOutOfView) {
    Testing::HubSceneWorld world;
    // The whole video goes into the cache before Load, under the path its address has, so the
    // panel can play it without a download.
    world.CacheCompleteVideo("/v/f1.mp4", std::filesystem::path(VANTOR_CONTENT_DIR) /
                                              "media/video/landscape-960x540.mp4");
    world.Load(Index(Carousel("R", 1, R"("alpha")"), "",
                     R"({"gameId": "alpha", "videoUrl": "http://127.0.0.1:9/v/f1.mp4"})"));
    auto* control = world.runtime->FindObjectOfType<ScrollHubControl>();
    ASSERT_NE(control, nullptr);
    auto& panel = world.hub->featureObject->gameObject();
    auto* group = panel.GetComponent<Engine::CanvasGroup>();
    auto* video = panel.GetComponent<videoStream>();
    // The checks below compare playing with paused, so the video must really be running before the
    // first displacement is applied.
    ASSERT_TRUE(world.TickUntil([&] { return video->player()->IsPlaying(); }, 30));

    // The limit is 1079.5. A panel is shown while its displacement, in either direction, is
    // smaller: 1079.49 shows it, and 1079.5 and -1079.5 hide it.
    const float limit = 1080 - 0.5f;
    struct Step {
        float displacement;
        bool shown;
    };
    // The steps run in order on one panel, so they also cover going from shown to hidden and back.
    // -2000 follows a hidden step and must change nothing; 0 brings the panel back.
    const Step steps[] = {{limit - 0.01f, true}, {limit, false}, {-limit + 0.01f, true},
                          {-limit, false},       {-2000, false}, {0, true}};
    for (const auto& step : steps) {
        // Calls the handler directly with a displacement, so the result does not depend on how the
        // strip scrolls.
        control->onTransitionEffect(panel, step.displacement);
        EXPECT_EQ(group->alpha, step.shown ? 1 : 0) << step.displacement;
        EXPECT_EQ(group->interactable, step.shown) << step.displacement;
        EXPECT_EQ(group->blocksRaycasts, step.shown) << step.displacement;
        EXPECT_EQ(video->IsPlaying(), step.shown) << step.displacement;
    }

    // Hidden and shown again, the video resumes at the frame it was paused at.
    world.runtime->TickFrames(20);
    control->onTransitionEffect(panel, limit);
    // Read just after hiding, this is the frame at which playback must continue. The five frames
    // that follow while hidden must not move it on.
    const auto paused = video->savedFrame();
    EXPECT_GT(paused, 0);
    world.runtime->TickFrames(5);
    control->onTransitionEffect(panel, 0);
    world.runtime->TickFrames(1);
    EXPECT_TRUE(video->player()->IsPlaying());
    EXPECT_GE(video->player()->Frame(), paused);
    // The upper bound of five frames tells resuming from skipping ahead: paused at 40, the player
    // may be at 40 to 44 one tick later. The lower bound rules out a restart from the beginning.
    EXPECT_LT(video->player()->Frame(), paused + 5);
}

}  // namespace
}  // namespace Vantor
