#include <gtest/gtest.h>

#include "platform/engine/core/GameObject.h"
#include "runner/sim/Simulator.h"
#include "tests/e2e/SimTestSupport.h"

namespace Vantor::Runner::Testing {
namespace {

using Engine::Color;
using Engine::GameObject;

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

class RendererTest : public ::testing::Test {
  protected:
    RendererTest()
        : runtime(clock, Engine::RuntimeOptions{.screenSize = {400, 600}}),
          display(400, 600),
          renderer(display.renderer(), FixtureVisuals()) {
        runtime.Tick();
    }

    GameObject* Box(std::string name, float x, float y, float w, float h, Color color,
                    GameObject* parent = nullptr) {
        auto* object = runtime.CreateObject(std::move(name), parent);
        PlaceAt(*object, x, y, w, h);
        object->AddComponent<FixtureImage>()->color = color;
        return object;
    }

    FixtureLabel* Text(GameObject& object, std::string text) {
        auto* label = object.AddComponent<FixtureLabel>();
        label->text = std::move(text);
        return label;
    }

    void Draw() {
        renderer.Draw(runtime);
        frame = FrameCapture(display);
    }
    Rgba At(int x, int y) const { return frame.At(x, y); }

    std::shared_ptr<Engine::ManualClock> clock = std::make_shared<Engine::ManualClock>();
    Engine::Runtime runtime;
    HeadlessDisplay display;
    Renderer renderer;
    FrameCapture frame{display};
};

TEST_F(RendererTest, ImagePixelsLandInsideTheirRectOnly) {
    auto* parent = Box("Parent", 100, 200, 50, 40, {1, 0, 0, 1});
    // A child stretched over its parent's right half, through anchors.
    auto* child = Box("Child", 0, 0, 0, 0, {0, 0, 1, 1}, parent);
    child->rect().anchorMin = {0.5f, 0};
    child->rect().anchorMax = {1, 1};
    Draw();
    EXPECT_EQ(At(100, 200), kRed);
    EXPECT_EQ(At(124, 239), kRed);
    EXPECT_EQ(At(125, 200), kBlue);
    EXPECT_EQ(At(149, 239), kBlue);
    EXPECT_EQ(At(99, 220), kBlack);
    EXPECT_EQ(At(150, 220), kBlack);
    EXPECT_EQ(At(110, 199), kBlack);
    EXPECT_EQ(At(110, 240), kBlack);
}

TEST_F(RendererTest, TexturesAreDrawnAndReuploadedWhenTheirVersionChanges) {
    auto* object = Box("Picture", 0, 0, 200, 200, {1, 1, 1, 1});
    auto texture = Engine::MakeTexture("quads");
    // Top row red, green; bottom row blue, white (rows run top to bottom).
    texture->rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    object->GetComponent<FixtureImage>()->texture = texture;
    Draw();
    EXPECT_EQ(At(50, 150), kRed);
    EXPECT_EQ(At(150, 150), kGreen);
    EXPECT_EQ(At(50, 50), kBlue);

    texture->rgba[0] = 0;
    texture->rgba[1] = 255;
    Draw();
    EXPECT_EQ(At(50, 150), kRed) << "same version: the uploaded copy is kept";
    ++texture->version;
    Draw();
    EXPECT_EQ(At(50, 150), kGreen);
}

TEST_F(RendererTest, InconsistentTexturePixelsDrawNothing) {
    auto* object = Box("Broken", 0, 0, 100, 100, {1, 1, 1, 1});
    auto texture = Engine::MakeTexture();
    texture->width = 64;  // claims more pixels than it holds
    object->GetComponent<FixtureImage>()->texture = texture;
    Draw();
    EXPECT_EQ(At(50, 50), kBlack);
}

TEST_F(RendererTest, LabelTextIsListedWithItsRectangle) {
    auto* object = runtime.CreateObject("Title");
    PlaceAt(*object, 20, 400, 360, 100);
    auto* label = Text(*object, "Hello hub");
    label->align = 1;
    label->color = {1, 1, 1, 1};
    Draw();
    ASSERT_EQ(renderer.drawnTexts().size(), 1u);
    const auto& run = renderer.drawnTexts()[0];
    EXPECT_EQ(run.text, "Hello hub");
    EXPECT_EQ(run.objectPath, "Title");
    EXPECT_TRUE(renderer.IsTextDrawn("hub"));
    EXPECT_FALSE(renderer.IsTextDrawn("Goodbye"));
    // Centred horizontally, hanging from the top edge.
    EXPECT_NEAR(run.rect.Center().x, 200, 1.5);
    EXPECT_NEAR(run.rect.y + run.rect.height, 500, 0.5);
    EXPECT_GT(run.rect.width, 100);

    // The glyphs are really there: the run's box holds pixels of the label's colour.
    int inked = 0;
    for (int x = static_cast<int>(run.rect.x); x < run.rect.x + run.rect.width; ++x)
        for (int y = static_cast<int>(run.rect.y); y < run.rect.y + run.rect.height; ++y)
            if (At(x, y) == Rgba{255, 255, 255, 255}) ++inked;
    EXPECT_GT(inked, 50);
}

TEST_F(RendererTest, LongTextWrapsInsideItsBox) {
    auto* object = runtime.CreateObject("Body");
    PlaceAt(*object, 0, 0, 200, 600);
    Text(*object, "one two three four five six seven eight nine ten");
    Draw();
    ASSERT_EQ(renderer.drawnTexts().size(), 1u);
    const auto& rect = renderer.drawnTexts()[0].rect;
    EXPECT_LE(rect.width, 200);
    EXPECT_GT(rect.height, 100) << "several lines";
}

TEST_F(RendererTest, RichTextIsDrawnWithoutItsMarkup) {
    auto* object = runtime.CreateObject("Rich");
    PlaceAt(*object, 0, 0, 400, 300);
    auto* label = Text(*object, "<b>New</b> <color=#ff0000>games</color><br>today");
    label->rich = true;
    Draw();
    ASSERT_EQ(renderer.drawnTexts().size(), 1u);
    EXPECT_EQ(renderer.drawnTexts()[0].text, "New games\ntoday");
}

TEST(StripMarkup, RemovesTagsAndKeepsOtherAngleBrackets) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"<b>bold</b>", "bold"},
        {"a<br>b<br/>c", "a\nb\nc"},
        {"<size=40>big</size>", "big"},
        {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
        {"<<b>x", "<x"},
        {"unclosed <b", "unclosed <b"},
        {"<broken>", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StripMarkup(in), out) << in;
}

TEST_F(RendererTest, TransparentGroupDrawsNothingBelowIt) {
    auto* group = Box("Group", 0, 0, 200, 200, {1, 0, 0, 1});
    auto* fade = group->AddComponent<FixtureGroup>();
    auto* label = runtime.CreateObject("Caption", group);
    PlaceAt(*label, 0, 0, 200, 100);
    Text(*label, "hidden")->color = {1, 1, 1, 1};
    fade->alpha = 0;
    Draw();
    EXPECT_EQ(At(100, 150), kBlack);
    EXPECT_TRUE(renderer.drawnTexts().empty());

    fade->alpha = 0.5f;
    Draw();
    const Rgba half = At(100, 150);
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_TRUE(renderer.IsTextDrawn("hidden"));
}

TEST_F(RendererTest, InactiveObjectsAndTheirChildrenAreNotDrawn) {
    auto* panel = Box("Panel", 0, 0, 100, 100, {1, 0, 0, 1});
    auto* label = runtime.CreateObject("Caption", panel);
    Text(*label, "gone");
    panel->SetActive(false);
    Draw();
    EXPECT_EQ(At(50, 50), kBlack);
    EXPECT_FALSE(renderer.IsTextDrawn("gone"));
}

TEST_F(RendererTest, MaskClipsChildrenToItsRectangle) {
    auto* viewport = runtime.CreateObject("Viewport");
    PlaceAt(*viewport, 100, 100, 100, 100);
    viewport->AddComponent<FixtureMask>();
    Box("Content", -50, 0, 300, 100, {0, 1, 0, 1}, viewport);
    auto* inside = runtime.CreateObject("Inside", viewport);
    PlaceAt(*inside, 0, 0, 100, 100);
    Text(*inside, "in");
    auto* outside = runtime.CreateObject("Outside", viewport);
    PlaceAt(*outside, 150, 0, 100, 100);  // wholly right of the viewport
    Text(*outside, "out");
    Draw();
    EXPECT_EQ(At(100, 150), kGreen);
    EXPECT_EQ(At(199, 150), kGreen);
    EXPECT_EQ(At(99, 150), kBlack);
    EXPECT_EQ(At(200, 150), kBlack);
    EXPECT_TRUE(renderer.IsTextDrawn("in"));
    EXPECT_FALSE(renderer.IsTextDrawn("out"));
}

TEST_F(RendererTest, CanvasSortOrderDecidesWhichRootIsOnTop) {
    auto* top = Box("Top", 0, 0, 100, 100, {1, 0, 0, 1});
    top->AddComponent<FixtureCanvas>()->sortOrder = 5;
    Box("Bottom", 0, 0, 100, 100, {0, 0, 1, 1});  // later in the hierarchy, lower order
    Draw();
    EXPECT_EQ(At(50, 50), kRed);
    // Siblings without canvases: the later one draws over the earlier one.
    auto* first = Box("First", 200, 0, 100, 100, {1, 0, 0, 1}, top);
    Box("Second", 200, 0, 100, 100, {0, 1, 0, 1}, top);
    (void)first;
    Draw();
    EXPECT_EQ(At(250, 50), kGreen);
}

TEST_F(RendererTest, RotationTurnsAnImageAboutItsPivot) {
    // A bar 100 wide and 20 high centred at (200, 300), turned a quarter: 20 wide, 100 high.
    auto* bar = runtime.CreateObject("Bar");
    bar->rect().anchoredPosition = {200 - 200, 300 - 300};  // centred anchors and pivot
    bar->rect().sizeDelta = {100, 20};
    bar->AddComponent<FixtureImage>()->color = {1, 0, 0, 1};
    Draw();
    EXPECT_EQ(At(240, 300), kRed);
    EXPECT_EQ(At(200, 340), kBlack);
    bar->rect().localRotation = 90;
    Draw();
    EXPECT_EQ(At(240, 300), kBlack);
    EXPECT_EQ(At(200, 340), kRed);
}

TEST(SimulatorScreen, RotationSwapsTheScreenAndDisplaySizes) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    SimulatorOptions options;
    options.headless = true;
    options.width = 90;
    options.height = 160;
    std::vector<std::tuple<int, int, bool>> changes;
    SimulatorHost host;
    host.visuals = &FixtureVisuals();
    host.screenChanged = [&](int w, int h, bool landscape) {
        changes.emplace_back(w, h, landscape);
    };
    Simulator simulator{options, host};
    ASSERT_TRUE(simulator.Attach(runtime)) << simulator.error();
    EXPECT_EQ(runtime.screenSize(), (Engine::Vector2{90, 160}));

    auto* backdrop = runtime.CreateObject("Backdrop");
    backdrop->rect() = Engine::RectTransform::Stretch();
    backdrop->AddComponent<FixtureImage>()->color = {1, 0, 0, 1};
    simulator.Rotate();
    EXPECT_EQ(runtime.screenSize(), (Engine::Vector2{160, 90}));
    EXPECT_EQ(simulator.display()->width(), 160);
    EXPECT_EQ(simulator.display()->height(), 90);
    ASSERT_TRUE(simulator.Frame());
    EXPECT_EQ(PixelAt(*simulator.display(), 159, 89), kRed) << "the backdrop fills the new shape";

    simulator.Rotate();
    EXPECT_EQ(runtime.screenSize(), (Engine::Vector2{90, 160}));
    const std::vector<std::tuple<int, int, bool>> expected{{160, 90, true}, {90, 160, false}};
    EXPECT_EQ(changes, expected);
}

}  // namespace
}  // namespace Vantor::Runner::Testing
