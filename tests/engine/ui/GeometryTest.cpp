/*
 * Places objects on a canvas of 1000 by 2000 and checks the screen rectangles, frames, hits and
 * drawing order that come out. The tests set anchors, pivot, position, size, scale or rotation on
 * a RectTransform and then ask UiGeometry, with no frame stepped in between. Coordinates have
 * their origin at the lower left and y grows upwards. The last test turns on right-to-left layout
 * and checks which parts of the tree it mirrors.
 */
#include "platform/engine/ui/Geometry.h"

#include <gtest/gtest.h>

#include "platform/engine/ui/KeepLeftToRightLayout.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

using Testing::UiTest;

// Each side is compared by itself, so a failure shows which one is off. The tolerance allows for
// float error from chained scales and rotations.
void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
    EXPECT_NEAR(actual.width, expected.width, 1e-3);
    EXPECT_NEAR(actual.height, expected.height, 1e-3);
}

class GeometryTest : public UiTest {};

TEST_F(GeometryTest, RootCanvasFillsTheScreenWhateverItsRectSays) {
    canvas->rect().sizeDelta = {10, 10};
    canvas->rect().anchoredPosition = {300, 300};
    ExpectRect(UiGeometry::WorldRect(*canvas), {0, 0, 1000, 2000});
    // The new size shows in the very next query, so the canvas rectangle is not a value left over
    // from an earlier screen.
    runtime.SetScreenSize({800, 600});
    ExpectRect(UiGeometry::WorldRect(*canvas), {0, 0, 800, 600});
}

// The expected rectangle is in screen coordinates, while the other values are relative to the
// panel at (100, 200) with size 400 by 600.
struct PlacementCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, position, size;
    Rect expected;
};

class PlacementTest : public GeometryTest, public ::testing::WithParamInterface<PlacementCase> {};

// The size is the span between the anchors plus sizeDelta, and the position moves the pivot away
// from the anchors. In "topLeftCorner" the anchor is (100, 800), the pivot lands on (110, 780),
// and a height of 50 below it gives y 730. In "stretchWithInset" the width is 400 - 20 = 380.
TEST_P(PlacementTest, RectFollowsAnchorsPivotAndPosition) {
    const PlacementCase& c = GetParam();
    GameObject* panel = Box("Panel", canvas, {100, 200, 400, 600}, false);
    GameObject* child = runtime.CreateObject("Child", panel);
    RectTransform& rt = child->rect();
    rt.anchorMin = c.anchorMin;
    rt.anchorMax = c.anchorMax;
    rt.pivot = c.pivot;
    rt.anchoredPosition = c.position;
    rt.sizeDelta = c.size;
    ExpectRect(UiGeometry::WorldRect(*child), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(
        PlacementCase{"centred",
                      {0.5f, 0.5f},
                      {0.5f, 0.5f},
                      {0.5f, 0.5f},
                      {0, 0},
                      {100, 50},
                      {250, 475, 100, 50}},
        PlacementCase{
            "topLeftCorner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {100, 50}, {110, 730, 100, 50}},
        PlacementCase{"stretchWithInset",
                      {0, 0},
                      {1, 1},
                      {0.5f, 0.5f},
                      {0, 0},
                      {-20, -40},
                      {110, 220, 380, 560}},
        PlacementCase{
            "bottomStripe", {0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 30}, {100, 205, 400, 30}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(GeometryTest, ScaleAndRotationAboveAnObjectMoveItsCornersAndHits) {
    GameObject* parent = Box("Parent", canvas, {400, 900, 200, 200}, false);
    parent->rect().pivot = {0.5f, 0.5f};
    // The position places the pivot, so moving the pivot to the centre calls for the centre's
    // coordinates here.
    parent->rect().anchoredPosition = {500, 1000};  // centre of the screen
    parent->rect().localScale = {2, 2};
    GameObject* child = Box("Child", parent, {0, 0, 50, 20});  // lower-left corner of the parent
    // Doubled about (500, 1000), the parent reaches from (300, 800) to (700, 1200). The child
    // keeps its corner there and grows from 50 by 20 to 100 by 40.
    ExpectRect(UiGeometry::WorldRect(*child), {300, 800, 100, 40});
    EXPECT_NEAR(UiGeometry::WorldScale(*child).x, 2, 1e-4);

    parent->rect().localRotation = 90;  // counter-clockwise about the parent's centre
    const UiFrame frame = UiGeometry::FrameOf(*child);
    EXPECT_NEAR(frame.Rotation(), 90, 1e-3);
    const auto corners = frame.Corners();  // the child's lower-left corner turned to (700, 800)
    EXPECT_NEAR(corners[0].x, 700, 1e-3);
    EXPECT_NEAR(corners[0].y, 800, 1e-3);
    // After the turn the child's width of 100 runs upwards and its height of 40 runs to the left
    // from (700, 800), hence x from 660 to 700.
    ExpectRect(frame.Bounds(), {660, 800, 40, 100});
    EXPECT_TRUE(frame.Contains({680, 850}));
    EXPECT_FALSE(frame.Contains({350, 820}));  // where it was before turning
}

TEST_F(GeometryTest, LocalPositionIsThePivotInTheParentAndSurvivesARoundTrip) {
    GameObject* parent = Box("Parent", canvas, {0, 0, 1000, 400}, false);
    GameObject* child = runtime.CreateObject("Child", parent);
    child->rect().anchorMin = child->rect().anchorMax = {1, 1};
    child->rect().anchoredPosition = {-100, -50};
    // The parent's pivot is its lower-left corner, so its upper-right corner is (1000, 400).
    EXPECT_EQ(UiGeometry::LocalPosition(*child), (Vector2{900, 350}));
    UiGeometry::SetLocalPosition(*child, {1800, 350});
    // Setting works backwards from the anchor corner: 1800 - 1000 = 800 and 350 - 400 = -50. The
    // anchors stay as they were.
    EXPECT_EQ(child->rect().anchoredPosition, (Vector2{800, -50}));
    EXPECT_EQ(UiGeometry::LocalPosition(*child), (Vector2{1800, 350}));
}

// Plain is given no sorting order, yet it is a root too. It lands between -1 and 5, after the
// fixture's canvas, which was made before it.
TEST_F(GeometryTest, CanvasesAreDrawnBySortingOrderThenLoadOrder) {
    GameObject* overlay = MakeCanvas("Overlay", 5);
    GameObject* plain = runtime.CreateObject("Plain");
    GameObject* below = MakeCanvas("Below", -1);
    const auto order = UiGeometry::RootsInDrawOrder(runtime);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], below);
    EXPECT_EQ(order[1], canvas);
    EXPECT_EQ(order[2], plain);
    EXPECT_EQ(order[3], overlay);
}

TEST_F(GeometryTest, RightToLeftLayoutMirrorsPositionsButNotContentOrTheOptedOutSubtree) {
    GameObject* row = Box("Row", canvas, {0, 500, 1000, 200});
    GameObject* first = Box("First", row, {100, 0, 200, 200});
    GameObject* kept = Box("Kept", canvas, {0, 1000, 400, 100});
    kept->AddComponent<KeepLeftToRightLayout>();
    GameObject* inner = Box("Inner", kept, {0, 0, 100, 100});
    runtime.SetLayoutRightToLeft(true);
    ExpectRect(UiGeometry::WorldRect(*canvas), {0, 0, 1000, 2000});
    // The distance from the left edge becomes the distance from the right edge: 1000 - 100 - 200 =
    // 700.
    ExpectRect(UiGeometry::WorldRect(*first), {700, 500, 200, 200});  // the start is on the right
    const UiFrame frame = UiGeometry::FrameOf(*first);
    // Mirroring is kept as a flag apart from the rotation. Hit tests follow the mirrored place, so
    // the old spot no longer answers.
    EXPECT_TRUE(frame.Mirrored());
    EXPECT_NEAR(frame.Rotation(), 0, 1e-3);  // drawn upright, not turned over
    EXPECT_TRUE(frame.Contains({750, 600}));
    EXPECT_FALSE(frame.Contains({150, 600}));
    // The opted-out box sits at the mirrored place; inside it, left stays left.
    ExpectRect(UiGeometry::WorldRect(*kept), {600, 1000, 400, 100});
    // Inner sits at 0 inside Kept and so shares its left edge at 600. Mirrored, it would start at
    // 900.
    ExpectRect(UiGeometry::WorldRect(*inner), {600, 1000, 100, 100});
    EXPECT_FALSE(UiGeometry::FrameOf(*inner).Mirrored());
    // A screen offset moves the object that way on the screen.
    UiGeometry::MoveByScreenOffset(*first, {-50, 0});
    // Moving left on the screen takes a mirrored object further from its start, from 100 to 150,
    // and 1000 - 150 - 200 = 650.
    ExpectRect(UiGeometry::WorldRect(*first), {650, 500, 200, 200});
}

}  // namespace
}  // namespace Vantor::Engine
