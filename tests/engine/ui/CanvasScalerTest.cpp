// A root canvas scaled to the screen from its reference resolution, in both orientations, with
// pointer input landing where the picture is; and panels kept inside the device's safe area.
#include "platform/engine/ui/CanvasScaler.h"

#include <gtest/gtest.h>

#include "platform/engine/ui/AspectRatioFitter.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/OrientationLayout.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/SafeArea.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

using Mode = CanvasScaler::ScreenMatchMode;

// One screen and the canvas size it should give. The match value matters for MatchWidthOrHeight
// alone; the Expand and Shrink cases leave it at 0.
struct ScaleCase {
    const char* name;
    Vector2 screen;
    Mode mode;
    float match;
    Vector2 canvas;  // the canvas size in reference units
};

class CanvasScalerTest : public Testing::UiTest, public ::testing::WithParamInterface<ScaleCase> {};

// Half a unit of slack allows for expected sizes written as whole numbers, such as 1004 for a
// computed 1004.4.
void ExpectNear(Vector2 actual, Vector2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.5f);
    EXPECT_NEAR(actual.y, expected.y, 0.5f);
}

// The scaler is configured after it is added and no frame is run, so the geometry query itself has
// to use the current settings. The frame's size is in reference units, while its bounds are in
// screen pixels.
TEST_P(CanvasScalerTest, TheCanvasTakesTheScreensAspectInReferenceUnits) {
    runtime.SetScreenSize(GetParam().screen);
    GameObject* root = MakeCanvas();
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1080, 1920};
    scaler->screenMatchMode = GetParam().mode;
    scaler->matchWidthOrHeight = GetParam().match;
    const UiFrame frame = UiGeometry::FrameOf(*root);
    ExpectNear(frame.size, GetParam().canvas);
    // The whole canvas covers the whole screen.
    const Rect bounds = frame.Bounds();
    ExpectNear({bounds.width, bounds.height}, GetParam().screen);
}

// The scale comes from the ratios of screen to reference. For 1536 x 2048 these are 1.422 and
// 1.067: Expand takes the smaller, giving 1440 x 1920, and Shrink the larger, giving 1080 x 1440.
// A landscape screen swaps the reference sides first. Halfway matching takes the geometric mean:
// ratios 1.333 and 1.542 give 1.434, so 1440 x 2960 becomes about 1004 x 2065.
INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasScalerTest,
    ::testing::Values(
        ScaleCase{"reference", {1080, 1920}, Mode::Expand, 0, {1080, 1920}},
        ScaleCase{"smallPhone", {720, 1280}, Mode::Expand, 0, {1080, 1920}},
        ScaleCase{"tallPhoneExpands", {1440, 2960}, Mode::Expand, 0, {1080, 2220}},
        ScaleCase{"tabletExpands", {1536, 2048}, Mode::Expand, 0, {1440, 1920}},
        ScaleCase{"landscapeTurnsTheReference", {1920, 1080}, Mode::Expand, 0, {1920, 1080}},
        ScaleCase{"landscapeTablet", {2048, 1536}, Mode::Expand, 0, {1920, 1440}},
        ScaleCase{"tabletShrinks", {1536, 2048}, Mode::Shrink, 0, {1080, 1440}},
        ScaleCase{"matchWidth", {1536, 2048}, Mode::MatchWidthOrHeight, 0, {1080, 1440}},
        ScaleCase{"matchHeight", {1536, 2048}, Mode::MatchWidthOrHeight, 1, {1440, 1920}},
        ScaleCase{"matchHalfway", {1440, 2960}, Mode::MatchWidthOrHeight, 0.5f, {1004, 2065}}),
    [](const auto& param) { return std::string(param.param.name); });

class ScaledCanvas : public Testing::UiTest {};

// Drawing and hit testing must agree on the scale, so the box is first checked in screen pixels
// and then tapped in the same pixels.
TEST_F(ScaledCanvas, APressLandsOnTheButtonDrawnUnderIt) {
    runtime.SetScreenSize({720, 1280});
    GameObject* root = MakeCanvas();
    root->AddComponent<CanvasScaler>()->screenMatchMode = Mode::Expand;
    // 300 x 150 reference units at (600, 1500): on this screen (scale 2/3) at (400, 1000).
    GameObject* box = Box("Button", root, {600, 1500, 300, 150});
    int clicks = 0;
    box->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    const Rect onScreen = UiGeometry::WorldRect(*box);
    EXPECT_NEAR(onScreen.x, 400, 0.5f);
    EXPECT_NEAR(onScreen.y, 1000, 0.5f);
    EXPECT_NEAR(onScreen.width, 200, 0.5f);
    Frame();
    // The scaled box spans x 400 to 600 and y 1000 to 1100. This point is inside it; the second
    // tap, at x 650, is past its right edge and must not add a click.
    Tap({450, 1040});
    EXPECT_EQ(clicks, 1);
    Tap({650, 1040});  // where the box would be unscaled
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScaledCanvas, ASafeAreaPanelKeepsClearOfTheInsetsAndFollowsATurn) {
    runtime.SetScreenSize({720, 1280});
    // Y grows upwards, so the bar lies at the bottom and the notch at the top. The panel should
    // run from 40 to 1280 - 60 = 1220, measured in screen pixels despite the canvas scale.
    runtime.SetSafeArea(Rect{0, 40, 720, 1280 - 40 - 60});  // a notch of 60, a bar of 40
    GameObject* root = MakeCanvas();
    root->AddComponent<CanvasScaler>()->screenMatchMode = Mode::Expand;
    // The small starting rect makes it plain that SafeArea, not the panel's own size, sets the
    // result.
    GameObject* panel = Box("Panel", root, {0, 0, 10, 10}, false);
    panel->AddComponent<SafeArea>();
    Frame();
    Rect r = UiGeometry::WorldRect(*panel);
    EXPECT_NEAR(r.y, 40, 0.5f);
    EXPECT_NEAR(r.y + r.height, 1220, 0.5f);
    EXPECT_NEAR(r.width, 720, 0.5f);

    // Turned: the notch is on the left now.
    runtime.SetScreenSize({1280, 720});
    // Both screen size and safe area change before the next frame, which has to refit the panel:
    // left edge 60, right edge 1280 - 40 = 1240.
    runtime.SetSafeArea(Rect{60, 0, 1280 - 60 - 40, 720});
    Frame();
    r = UiGeometry::WorldRect(*panel);
    EXPECT_NEAR(r.x, 60, 0.5f);
    EXPECT_NEAR(r.x + r.width, 1240, 0.5f);
    EXPECT_NEAR(r.height, 720, 0.5f);
}

// The parent is a strip of 800 x 400. Enveloping covers it and may overflow; fitting stays within
// it and may leave gaps. In both, the picture keeps its ratio.
TEST_F(ScaledCanvas, AFitterFollowingItsPictureCropsOrFitsButNeverStretches) {
    GameObject* root = MakeCanvas();
    GameObject* frame = Box("Strip", root, {0, 0, 800, 400}, false);
    GameObject* picture = Box("Video", frame, {0, 0, 800, 400}, false);
    auto* image = picture->AddComponent<RawImage>();
    image->texture = MakeTexture();
    auto* fitter = picture->AddComponent<AspectRatioFitter>();
    fitter->aspectMode = AspectRatioFitter::AspectMode::EnvelopeParent;
    // A ratio of 2 equals that of the strip, so the picture fills it exactly before the clip's
    // size is known.
    fitter->aspectRatio = 2;
    fitter->fromTexture = true;
    Frame();
    EXPECT_NEAR(UiGeometry::RectSize(*picture).x, 800, 0.5f) << "the placeholder keeps the ratio";
    EXPECT_NEAR(UiGeometry::RectSize(*picture).y, 400, 0.5f);

    // The ratio falls to 90 / 160 = 0.5625. Covering the width of 800 takes a height of about
    // 1422, while fitting the height of 400 leaves a width of 225.
    image->texture->Resize(90, 160);  // a portrait clip arrives
    Frame();
    EXPECT_NEAR(UiGeometry::RectSize(*picture).x, 800, 0.5f);
    EXPECT_NEAR(UiGeometry::RectSize(*picture).y, 800 * 160 / 90.0f, 0.5f);
    fitter->aspectMode = AspectRatioFitter::AspectMode::FitInParent;
    Frame();
    EXPECT_NEAR(UiGeometry::RectSize(*picture).x, 400 * 90 / 160.0f, 0.5f);
    EXPECT_NEAR(UiGeometry::RectSize(*picture).y, 400, 0.5f);
}

}  // namespace
}  // namespace Vantor::Engine

namespace Vantor::Engine {
namespace {

// There is no scaler here: the fixture's canvas matches the screen, so rect values and pixels are
// the same.
class TurnedLayout : public Testing::UiTest {};

// The tall form is the rect as the scene left it, and the landscape form comes from the
// component's fields. The current tall position must be kept at the moment of turning, since it
// may have moved since the start.
TEST_F(TurnedLayout, AWideScreenTakesTheLandscapeFormAndATurnBackRestoresWhereItWas) {
    GameObject* column = Box("Column", canvas, {40, 100, 900, 300}, false);
    auto* turn = column->AddComponent<OrientationLayout>();
    turn->landscapeAnchorMin = turn->landscapeAnchorMax = {0.5f, 1};
    turn->landscapePivot = {0, 1};
    turn->landscapePos = {20, -140};
    turn->landscapeSize = {880, 300};
    Frame();
    EXPECT_EQ(column->rect().anchoredPosition, (Vector2{40, 100})) << "tall: the scene's form";
    column->rect().anchoredPosition = {40, 160};  // moved by a scroll view meanwhile

    runtime.SetScreenSize({2000, 1000});
    Frame();
    // The anchor is the middle of the top edge, (1000, 1000), and the pivot the box's upper-left
    // corner. So the left edge is 1000 + 20 = 1020 and the top is 1000 - 140 = 860.
    const Rect wide = UiGeometry::WorldRect(*column);
    EXPECT_NEAR(wide.x, 1020, 0.5f);
    EXPECT_NEAR(wide.y + wide.height, 860, 0.5f);
    EXPECT_NEAR(wide.width, 880, 0.5f);
    column->rect().anchoredPosition = {20, -100};  // the landscape form may move too

    runtime.SetScreenSize({1000, 2000});
    Frame();
    // The result is 160, not the 100 it was created with, and the move made in landscape has not
    // leaked into the tall form.
    EXPECT_EQ(column->rect().anchoredPosition, (Vector2{40, 160}));
    EXPECT_EQ(column->rect().sizeDelta, (Vector2{900, 300}));
}

}  // namespace
}  // namespace Vantor::Engine
