/*
 * Moves a strip of four panels by call, by swipe and by its dots, and checks where the panels end
 * up and which events are reported. The fixture connects listeners that append to vectors, and the
 * tests compare those with the expected sequence of moves. Positions are measured from the frames
 * of the objects and not taken from the component's own state. Each test runs one frame first,
 * since that frame lays out the panels and centres the starting one.
 */
#include "platform/engine/ui/ScrollSnap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/ui/Geometry.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

using Pair = std::pair<int, int>;

class ScrollSnapTest : public Testing::UiTest {
  protected:
    // No frame runs in here, so the listeners are in place before the layout and also catch its
    // first reports.
    void SetUp() override {
        GameObject* viewport = Box("Strip", canvas, {0, 700, 1000, 600});
        snap = viewport->AddComponent<ScrollSnap>();
        GameObject* content = Box("Content", viewport, {0, 0, 1000, 600}, false);
        snap->content = content;
        GameObject* dots = Box("Dots", canvas, {0, 0, 400, 100}, false);
        auto* group = dots->AddComponent<ToggleGroup>();
        for (int i = 0; i < 4; ++i) {
            // Deliberately small and all in one spot: the spacing of 1000 that the tests expect
            // can come only from the component's layout.
            Box("Panel" + std::to_string(i), content, {0, 0, 10, 10});
            // The dots sit side by side, each 100 wide, so dot 0 covers x from 0 to 100.
            auto* toggle = Box("Dot" + std::to_string(i), dots, {100.0f * i, 0, 100, 100})
                               ->AddComponent<Toggle>();
            toggle->group = group;
            snap->toggles.emplace_back(toggle);
        }
        // Panel 2 has neighbours on both sides, so swipes can go either way.
        snap->startingPanel = 2;
        snap->onPanelCentered.AddListener(
            [this](int now, int before) { centred.emplace_back(now, before); });
        snap->onPanelSelected.AddListener([this](int panel) { selected.push_back(panel); });
        snap->onPanelCentering.AddListener(
            [this](int to, int from) { centering.emplace_back(to, from); });
        snap->onTransitionEffect.AddListener([this](GameObject& panel, float d) {
            if (panel.name() == "Panel3") panel3.push_back(d);
            ++effects;
        });
    }

    // Waits for a new entry and not for a non-empty list, so it also works after earlier moves.
    bool TickUntilCentred() {
        const size_t before = centred.size();
        return runtime.TickUntil([&] { return centred.size() > before; }, 600);
    }
    // Needed beside the function above because a strip that falls back to its current panel
    // reports no centring to wait for.
    bool TickUntilSettled() {
        return runtime.TickUntil([this] { return !snap->isMoving(); }, 600);
    }
    // Gives the first toggle that is on, or -1 when none is.
    int OnToggle() const {
        for (size_t i = 0; i < snap->toggles.size(); ++i)
            if (snap->toggles[i]->isOn()) return static_cast<int>(i);
        return -1;
    }
    // Horizontal distance from the centre of the viewport to the centre of the panel, positive
    // when the panel lies to the right.
    float DisplacementOf(int panel) const {
        const UiFrame view = UiGeometry::FrameOf(snap->gameObject());
        return UiGeometry::FrameOf(*snap->Panel(panel)).Center().x - view.Center().x;
    }

    ScrollSnap* snap = nullptr;
    std::vector<Pair> centred, centering;
    std::vector<int> selected;
    std::vector<float> panel3;
    int effects = 0;
};

TEST_F(ScrollSnapTest, SetupLaysOutPanelsAndCentresTheStartingOneAtOnce) {
    Frame();
    ASSERT_EQ(snap->panelCount(), 4);
    EXPECT_EQ(snap->currentPanel(), 2);
    EXPECT_NEAR(DisplacementOf(2), 0, 1e-3);
    EXPECT_NEAR(DisplacementOf(3), 1000, 1e-3);
    EXPECT_EQ(OnToggle(), 2);
    // Placing the starting panel is not reported as a centring.
    EXPECT_TRUE(centred.empty());
    EXPECT_EQ(effects, 4);  // one report per panel after setup
    ASSERT_EQ(panel3.size(), 1u);
    EXPECT_NEAR(panel3[0], 1000, 1e-3);
    Frames(3);
    EXPECT_EQ(effects, 4);  // nothing moves, nothing is reported
}

// The screen turned: the strip is narrower, and its panels follow it, the current one centred.
TEST_F(ScrollSnapTest, AResizedViewportLaysThePanelsOutAgain) {
    Frame();
    snap->gameObject().rect().sizeDelta = {600, 600};
    Frame();
    EXPECT_NEAR(DisplacementOf(2), 0, 1e-3);
    EXPECT_NEAR(DisplacementOf(3), 600, 1e-3);
    EXPECT_NEAR(UiGeometry::RectSize(*snap->Panel(1)).x, 600, 1e-3);
    snap->GoToPanel(3, false);
    Frame();
    EXPECT_NEAR(DisplacementOf(3), 0, 1e-3);
    // Panel 0 is three panels to the left, and 3 x 600 = 1800 at the new width.
    EXPECT_NEAR(DisplacementOf(0), -1800, 1e-3);
}

TEST_F(ScrollSnapTest, GoToPanelAnimatesReportsTransitionsAndCentresOnce) {
    Frame();
    // Drops the report of 1000 from the setup, leaving those of the move.
    panel3.clear();
    snap->GoToPanel(3);
    // Checked before any frame has run: the choice and the start of the move are reported within
    // the call.
    EXPECT_EQ(selected, (std::vector<int>{3}));
    EXPECT_EQ(centering, (std::vector<Pair>{{3, 2}}));
    EXPECT_EQ(OnToggle(), 3) << "the dots show where the strip is going";
    ASSERT_TRUE(TickUntilCentred());
    EXPECT_EQ(centred, (std::vector<Pair>{{3, 2}}));
    EXPECT_EQ(snap->currentPanel(), 3);
    EXPECT_EQ(OnToggle(), 3);
    EXPECT_NEAR(DisplacementOf(3), 0, 1e-3);
    ASSERT_GT(panel3.size(), 5u);  // a report in every frame of the move
    // Strictly falling from 1000 to 0, so the strip neither overshoots nor stands still on its
    // way.
    for (size_t i = 1; i < panel3.size(); ++i) EXPECT_LT(panel3[i], panel3[i - 1]);
    EXPECT_NEAR(panel3.back(), 0, 1e-3);

    // Without the animation the strip is in place and the event reported when the call returns; no
    // frame is needed.
    snap->GoToPanel(0, false);
    EXPECT_EQ(centred.back(), (Pair{0, 3}));
    EXPECT_NEAR(DisplacementOf(0), 0, 1e-3);
    snap->GoToPanel(7);  // no such panel: ignored
    EXPECT_EQ(snap->currentPanel(), 0);
}

// Distance and number of frames together set the speed of the release: 150 in 3 frames is 50 units
// a frame, 200 in 60 frames little more than 3.
struct SwipeCase {
    const char* name;
    float distance;  // leftwards, in reference units
    int steps;       // frames the drag takes
    int expected;    // panel centred afterwards (from panel 2)
};

class SwipeTest : public ScrollSnapTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeTest, ReleaseSnapsToTheNearestPanelOrTheNextOneAfterAFastSwipe) {
    const SwipeCase& c = GetParam();
    Frame();
    Drag({600, 1000}, {600 - c.distance, 1000}, c.steps);
    ASSERT_TRUE(TickUntilSettled());
    EXPECT_EQ(snap->currentPanel(), c.expected);
    EXPECT_EQ(OnToggle(), c.expected);
    EXPECT_NEAR(DisplacementOf(c.expected), 0, 1e-3);
    // Falling back to the panel it came from is no change, so no event is expected.
    if (c.expected == 2)
        EXPECT_TRUE(centred.empty());
    else
        EXPECT_EQ(centred, (std::vector<Pair>{{c.expected, 2}}));
}

// Panels are 1000 wide, so a slow drag of 200 stays nearest to panel 2 while 700 passes the
// halfway point to panel 3. The flicks cover just 150 and change panel by their speed alone. The
// last drag spans two and a half panels, but there is nothing after panel 3.
INSTANTIATE_TEST_SUITE_P(Cases, SwipeTest,
                         ::testing::Values(SwipeCase{"slowShortDragReturns", 200, 60, 2},
                                           SwipeCase{"fastShortFlickGoesOn", 150, 3, 3},
                                           SwipeCase{"slowLongDragTakesTheNearest", 700, 180, 3},
                                           SwipeCase{"rightwardsFlickGoesBack", -150, 3, 1},
                                           SwipeCase{"dragBeyondTheLastPanelStopsThere", 2500, 200,
                                                     3}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ScrollSnapTest, SwitchingAPanelToggleOnGoesToItsPanel) {
    Frame();
    Tap({50, 50});  // the first dot
    ASSERT_TRUE(TickUntilCentred());
    EXPECT_EQ(centred, (std::vector<Pair>{{0, 2}}));
    EXPECT_EQ(OnToggle(), 0);
}

}  // namespace
}  // namespace Vantor::Engine
