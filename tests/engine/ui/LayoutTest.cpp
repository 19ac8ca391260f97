/*
 * Checks where layout groups and the aspect ratio fitter put their children. The tests build boxes
 * on the fixture's canvas, set fields on the layout components, run a frame so that layout
 * happens, then compare world rectangles. Coordinates grow upwards, so a list that stacks from the
 * top gives its later children smaller y values. The aspect cases at the end share one test body
 * and differ in mode, ratio and expected rectangle.
 */
#include "platform/engine/ui/LayoutGroup.h"

#include <gtest/gtest.h>

#include "platform/engine/ui/AspectRatioFitter.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/LayoutElement.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

// Compares side by side with a small tolerance, since layout works in floats; a failure names the
// side that is off.
void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
    EXPECT_NEAR(actual.width, expected.width, 1e-3);
    EXPECT_NEAR(actual.height, expected.height, 1e-3);
}

class LayoutTest : public Testing::UiTest {
  protected:
    // The four paddings and the spacing all differ, so a mixed-up side shows in the result. A 500
    // wide list leaves 500 - 10 - 20 = 470 for its children.
    VerticalLayoutGroup* MakeList(Rect r) {
        auto* group = Box("List", canvas, r, false)->AddComponent<VerticalLayoutGroup>();
        group->paddingLeft = 10;
        group->paddingRight = 20;
        group->paddingTop = 30;
        group->paddingBottom = 40;
        group->spacing = 5;
        return group;
    }
    // The odd position 123, 456 marks a child that layout has not touched: a placed child moves
    // away from it, an ignored one stays there.
    GameObject* Item(GameObject* parent, const std::string& name, Vector2 size) {
        return Box(name, parent, {123, 456, size.x, size.y}, false);
    }
};

TEST_F(LayoutTest, VerticalGroupStacksChildrenFromTheTopInsideThePadding) {
    VerticalLayoutGroup* list = MakeList({0, 0, 500, 1000});
    list->controlChildWidth = true;
    list->controlChildHeight = true;
    GameObject* a = Item(&list->gameObject(), "A", {50, 100});
    // An inactive child takes neither height nor spacing. Its 999 would push B far down if it were
    // counted.
    GameObject* hidden = Item(&list->gameObject(), "Hidden", {50, 999});
    hidden->SetActive(false);
    GameObject* b = Item(&list->gameObject(), "B", {50, 50});
    GameObject* c = Item(&list->gameObject(), "C", {50, 10});
    // The preferred height of 80 replaces the box's own 10 once the group controls heights.
    c->AddComponent<LayoutElement>()->preferredHeight = 80;
    GameObject* loose = Item(&list->gameObject(), "Loose", {50, 50});
    loose->AddComponent<LayoutElement>()->ignoreLayout = true;
    Frame();
    // From the top: 1000 - 30 - 100 = 870 for A, 870 - 5 - 50 = 815 for B, 815 - 5 - 80 = 730 for
    // C.
    ExpectRect(UiGeometry::WorldRect(*a), {10, 870, 470, 100});
    ExpectRect(UiGeometry::WorldRect(*b), {10, 815, 470, 50});
    ExpectRect(UiGeometry::WorldRect(*c), {10, 730, 470, 80});
    ExpectRect(UiGeometry::WorldRect(*loose), {123, 456, 50, 50});
}

TEST_F(LayoutTest, FittingGroupTakesItsContentsSizeInnermostFirst) {
    VerticalLayoutGroup* list = MakeList({0, 0, 500, 1000});
    list->fitHeight = true;
    list->gameObject().rect().pivot = {0, 1};  // scroll content grows downwards from its top
    list->gameObject().rect().anchoredPosition = {0, 2000};
    // The inner list starts 1 high and must be fitted to 40 + 40 = 80 before the outer list adds
    // up its children; the other order would count the stale 1.
    auto* inner = Item(&list->gameObject(), "Inner", {300, 1})->AddComponent<VerticalLayoutGroup>();
    inner->fitHeight = true;
    Item(&inner->gameObject(), "I1", {300, 40});
    Item(&inner->gameObject(), "I2", {300, 40});
    GameObject* after = Item(&list->gameObject(), "After", {300, 100});
    Frame();
    EXPECT_EQ(UiGeometry::RectSize(inner->gameObject()).y, 80);
    EXPECT_EQ(UiGeometry::RectSize(list->gameObject()).y, 30 + 80 + 5 + 100 + 40);
    ExpectRect(UiGeometry::WorldRect(*after), {10, 2000 - 30 - 80 - 5 - 100, 300, 100});

    Item(&list->gameObject(), "Added", {300, 200});
    Layout::ForceRebuild(list->gameObject());  // readable at once, without waiting for the frame
    EXPECT_EQ(UiGeometry::RectSize(list->gameObject()).y, 30 + 80 + 5 + 100 + 5 + 200 + 40);
}

// The run is 100 + 10 + 100 = 210 wide in a 600 wide row. Right alignment starts it at 600 - 210 =
// 390, centring at 390 / 2 = 195. Vertically each child is aligned by its own height, so A sits at
// (200 - 50) / 2 = 75.
TEST_F(LayoutTest, ChildAlignmentPlacesARunSmallerThanTheGroup) {
    auto* row = Box("Row", canvas, {0, 0, 600, 200}, false)->AddComponent<HorizontalLayoutGroup>();
    row->spacing = 10;
    row->childAlignment = ChildAlignment::LowerRight;
    GameObject* a = Item(&row->gameObject(), "A", {100, 50});
    GameObject* b = Item(&row->gameObject(), "B", {100, 80});
    Frame();
    ExpectRect(UiGeometry::WorldRect(*a), {390, 0, 100, 50});
    ExpectRect(UiGeometry::WorldRect(*b), {500, 0, 100, 80});
    row->childAlignment = ChildAlignment::MiddleCenter;
    Frame();
    ExpectRect(UiGeometry::WorldRect(*a), {195, 75, 100, 50});
}

struct AspectCase {
    const char* name;
    AspectRatioFitter::AspectMode mode;
    float ratio;
    Rect expected;  // in a 800 x 400 parent at the origin
};

class AspectTest : public LayoutTest, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(AspectTest, FitterKeepsTheRatio) {
    GameObject* frame = Box("Frame", canvas, {0, 0, 800, 400}, false);
    GameObject* picture = Box("Picture", frame, {0, 0, 200, 50});
    // With a central pivot the picture resizes about its middle. The position 100, 25 is the
    // centre of the 200 x 50 box, which keeps it where it was created.
    picture->rect().pivot = {0.5f, 0.5f};
    picture->rect().anchoredPosition = {100, 25};
    auto* fitter = picture->AddComponent<AspectRatioFitter>();
    fitter->aspectMode = GetParam().mode;
    fitter->aspectRatio = GetParam().ratio;
    Frame();
    ExpectRect(UiGeometry::WorldRect(*picture), GetParam().expected);
}

using Mode = AspectRatioFitter::AspectMode;
// With ratio 2, a width of 200 gives height 100 around y = 25, hence y = -25. With ratio 1 in the
// 800 x 400 parent, fitting takes the smaller side (400 x 400) and enveloping the larger (800 x
// 800), both centred. A ratio of 0 leaves the rectangle alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, AspectTest,
    ::testing::Values(
        AspectCase{"widthControlsHeight", Mode::WidthControlsHeight, 2, {0, -25, 200, 100}},
        AspectCase{"heightControlsWidth", Mode::HeightControlsWidth, 2, {50, 0, 100, 50}},
        AspectCase{"fitInParent", Mode::FitInParent, 1, {200, 0, 400, 400}},
        AspectCase{"envelopeParent", Mode::EnvelopeParent, 1, {0, -200, 800, 800}},
        AspectCase{"badRatioDoesNothing", Mode::FitInParent, 0, {0, 0, 200, 50}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace Vantor::Engine
