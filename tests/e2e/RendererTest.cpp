/*
 * Builds small scenes in an engine runtime, draws them into an off-screen display and compares the
 * resulting pixels, counts pixels inside rectangles, or reads the renderer's list of drawn texts.
 * Data runs one way: a test changes objects in the runtime, the renderer paints them onto the
 * display, and a frame capture copies the display for reading. A capture does not follow later
 * drawing, so a test has to draw and then capture again before it reads pixels. Coordinates start
 * at the lower left with y pointing up, and places where nothing was painted read as opaque black.
 * The last test drives a whole simulator instead, to check rotation.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "platform/engine/video/VideoPlayer.h"
#include "runner/sim/Simulator.h"
#include "tests/e2e/SimTestSupport.h"

namespace Vantor::Runner::Testing {
namespace {

using Engine::Color;
using Engine::GameObject;
namespace fs = std::filesystem;

// Besides being a colour of its own, black is what the tests expect wherever nothing was painted,
// so boxes whose absence matters are given other colours.
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Top row red, green; bottom row blue, white (texture rows run from the top).
Engine::TexturePtr Quadrants() {
    auto texture = Engine::MakeTexture("quadrants");
    // Four RGBA texels, row by row from the top: index 0 is the red upper-left one and index 4
    // starts the green one beside it. Tests that edit rgba[0] therefore change the upper-left
    // quarter of the drawn picture.
    texture->rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    return texture;
}

// Members are built in the order they are declared, and that order matters: content needs scratch,
// runtime needs clock and content, renderer and frame need display. Destruction runs backwards, so
// the renderer is gone before the display it draws on, and the temporary folder goes last.
class RendererTest : public ::testing::Test {
  protected:
    RendererTest()
        : runtime(clock, Engine::RuntimeOptions{.contentDir = content, .screenSize = {400, 600}}),
          display(400, 600),
          renderer(display.renderer(), DefaultVisuals()) {
        // Runs after the initializer list, so one tick has already passed before a test body
        // creates its first object.
        runtime.Tick();
    }

    // Places a coloured image by its lower-left corner and size. For a child the position counts
    // from the parent: x -50 inside a parent at 100 starts at 50 on the screen. Siblings created
    // later are drawn on top, so the order of these calls is part of a test.
    GameObject* Box(std::string name, float x, float y, float w, float h, Color color,
                    GameObject* parent = nullptr) {
        auto* object = runtime.CreateObject(std::move(name), parent);
        PlaceAt(*object, x, y, w, h);
        object->AddComponent<Engine::Image>()->color = color;
        return object;
    }

    // The component type is a parameter so that rich text labels can be made the same way; any T
    // needs an assignable text member. The component is returned rather than its object, because
    // the tests go on to set label fields such as fontSize or alignment.
    template <class T = Engine::Label>
    T* Text(std::string name, float x, float y, float w, float h, std::string text,
            GameObject* parent = nullptr) {
        auto* object = runtime.CreateObject(std::move(name), parent);
        PlaceAt(*object, x, y, w, h);
        auto* label = object->AddComponent<T>();
        label->text = std::move(text);
        return label;
    }

    // Discards the result of the renderer's Draw, which tells whether anything was painted. Tests
    // that care about it call the renderer directly and must then take a new capture themselves,
    // or At keeps reading the old frame.
    void Draw() {
        renderer.Draw(runtime);
        frame = FrameCapture(display);
    }
    // Reads the copy made by the last capture, not the live display.
    Rgba At(int x, int y) const { return frame.At(x, y); }
    // How many pixels of `rect` satisfy `match`.
    template <class Match>
    int Count(const Engine::Rect& rect, Match match) const {
        // The start is cut down to a whole pixel while the end is compared as a fraction, so
        // pixels that are partly covered count too. An x of 20.5 with a width of 3 visits columns
        // 20, 21, 22 and 23, as 23 is still below 23.5. This matters for text rectangles, which
        // need not lie on whole pixels.
        int n = 0;
        for (int x = static_cast<int>(rect.x); x < rect.x + rect.width; ++x)
            for (int y = static_cast<int>(rect.y); y < rect.y + rect.height; ++y)
                if (match(At(x, y))) ++n;
        return n;
    }

    Engine::TemporaryFolder scratch{"vantor-e2e-renderer"};
    // Only a path at this point: the fixture does not create the folder, and the sprite test makes
    // it before writing pictures there.
    fs::path content = scratch.Path() / "content";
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
    // The box was given no size of its own, so the anchors alone set its extent. With a parent 50
    // wide at x 100, the anchors 0.5 and 1 give x from 125 to 150, and the full height from 200 to
    // 240.
    child->rect().anchorMin = {0.5f, 0};
    child->rect().anchorMax = {1, 1};
    Draw();
    // The samples sit on both sides of each edge. The parent covers columns 100 to 149 and rows
    // 200 to 239, so 99, 150, 199 and 240 are the first pixels outside it, and 124 and 125
    // straddle the seam between red and blue.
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
    auto texture = Quadrants();
    object->GetComponent<Engine::Image>()->sprite = Engine::Sprite::FromTexture(texture);
    Draw();
    EXPECT_EQ(At(50, 150), kRed);
    EXPECT_EQ(At(150, 150), kGreen);
    EXPECT_EQ(At(50, 50), kBlue);

    // Turns the upper-left texel from red to green in memory and leaves the version alone. The
    // next draw must still show red, which proves that the version, and not the pixel data,
    // decides when a texture is uploaded again.
    texture->rgba[0] = 0;
    texture->rgba[1] = 255;
    Draw();
    EXPECT_EQ(At(50, 150), kRed) << "same version: the uploaded copy is kept";
    ++texture->version;
    Draw();
    EXPECT_EQ(At(50, 150), kGreen);
}

TEST_F(RendererTest, RawImageDrawsItsUvRectangle) {
    auto* object = runtime.CreateObject("Video");
    PlaceAt(*object, 0, 0, 100, 100);
    auto* raw = object->AddComponent<Engine::RawImage>();
    raw->texture = Quadrants();
    // The origin of a uv rectangle is the lower left, while texture rows are stored from the top.
    // Starting at 0.5, 0.5 therefore selects the green texel, and it has to fill the whole box, as
    // both opposite corners show.
    raw->uvRect = {0.5f, 0.5f, 0.5f, 0.5f};  // the upper-right quarter
    Draw();
    EXPECT_EQ(At(10, 10), kGreen);
    EXPECT_EQ(At(90, 90), kGreen);
}

// Stands apart from the fixture because its runtime must read the real content folder, where the
// video lies, instead of an empty temporary one.
TEST(RendererVideo, FramesAreDrawnFromThePlayersTexture) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>(),
                            {.contentDir = VANTOR_CONTENT_DIR, .screenSize = {400, 600}}};
    HeadlessDisplay display(400, 600);
    Renderer renderer(display.renderer(), DefaultVisuals());
    auto* screen = runtime.CreateObject("Screen");
    PlaceAt(*screen, 0, 0, 400, 600);
    auto* player = screen->AddComponent<Engine::VideoPlayer>();
    player->SetUrl("media/video/portrait-540x960.mp4");
    player->Prepare();
    // Nothing ticks between Prepare and this check, so preparing has to be finished when the call
    // returns. The first frame can then be drawn at once.
    ASSERT_TRUE(player->IsPrepared());
    renderer.Draw(runtime);
    const FrameCapture frame(display);
    int lit = 0;
    // Looks at one pixel in each 4 by 4 block, which makes 100 by 150 samples. More than 7500 of
    // the 15000 must differ from black.
    for (int x = 0; x < 400; x += 4)
        for (int y = 0; y < 600; y += 4)
            if (frame.At(x, y) != kBlack) ++lit;
    EXPECT_GT(lit, 100 * 150 / 2) << "the first frame fills most of the screen";

    // A raw image on the same object decides what is shown.
    screen->AddComponent<Engine::RawImage>()->texture = Quadrants();
    // The player is still on the object, so two components could now supply the picture. The
    // sample at 50, 500 lies in the upper-left quarter of the 400 by 600 screen, which is red in
    // the quadrant texture.
    renderer.Draw(runtime);
    EXPECT_EQ(PixelAt(display, 50, 500), kRed);
}

// The result of Draw is the subject here: true when something was painted, false when the scene
// matches the last frame. A false result must leave both the pixels and the list of drawn texts as
// they were.
TEST_F(RendererTest, UnchangedFramesAreNotDrawnAgainAndInvisibleLayersCostNothing) {
    auto* red = Box("Red", 0, 0, 200, 200, {1, 0, 0, 1});
    Box("Veil", 0, 0, 400, 600, {1, 1, 1, 0});  // fully transparent, over everything
    Text("Caption", 0, 300, 400, 100, "Still here");
    EXPECT_TRUE(renderer.Draw(runtime));
    frame = FrameCapture(display);
    EXPECT_EQ(At(100, 100), kRed);
    EXPECT_FALSE(renderer.Draw(runtime)) << "nothing moved";
    EXPECT_TRUE(renderer.IsTextDrawn("Still here")) << "what is on screen is still reported";
    EXPECT_EQ(FrameCapture(display).At(100, 100), kRed) << "the target keeps the last frame";

    red->GetComponent<Engine::Image>()->color = {0, 0, 1, 1};
    EXPECT_TRUE(renderer.Draw(runtime));
    EXPECT_EQ(FrameCapture(display).At(100, 100), kBlue);
    // Moves the box from columns 0 to 199 to columns 10 to 209, so the sample at 100 stays blue
    // and only the result of Draw reveals the move. The second Draw returns false because the
    // moved box is by then part of the kept frame.
    red->rect().anchoredPosition.x += 10;
    EXPECT_TRUE(renderer.Draw(runtime));
    EXPECT_FALSE(renderer.Draw(runtime));
    // Redraw is for painting without regard to the kept frame; Draw has just declined to paint
    // this same scene.
    renderer.Redraw(runtime);
    EXPECT_EQ(FrameCapture(display).At(100, 100), kBlue);
}

// Each change, drawn over the kept frame, must leave the same pixels as drawing it all afresh.
TEST_F(RendererTest, PartialRedrawPaintsOnlyTheChangeAndMatchesAFullRedraw) {
    renderer.SetPartialRedraw(true);
    Box("Back", 0, 0, 400, 600, {0.2f, 0.3f, 0.4f, 1});
    auto* moving = Box("Moving", 20, 20, 60, 60, {1, 0, 0, 1});
    auto* picture = runtime.CreateObject("Picture");
    PlaceAt(*picture, 200, 300, 100, 100);
    auto* raw = picture->AddComponent<Engine::RawImage>();
    raw->texture = Quadrants();
    auto* veil = Box("Veil", 150, 250, 200, 200, {1, 1, 1, 0.5f});  // blended over the picture
    auto* turned = Box("Turned", 300, 50, 80, 20, {0, 1, 0, 1});
    Text("Caption", 0, 500, 400, 60, "A caption");
    renderer.Draw(runtime);
    const auto fullArea = renderer.lastDrawnArea();
    EXPECT_EQ(fullArea.width * fullArea.height, 400 * 600) << "the first frame is drawn whole";

    // Checks one change in two steps. Draw must paint less than maxShare percent of the 240000
    // pixels, so 10 allows fewer than 24000, and then a full redraw must give identical pixels.
    // The partial result has to be captured first, since Redraw paints over the same display. The
    // redraw also leaves a complete frame for the next change to start from.
    const auto expectSameAsFull = [&](const char* change, int maxShare) {
        ASSERT_TRUE(renderer.Draw(runtime)) << change;
        const auto area = renderer.lastDrawnArea();
        EXPECT_LT(area.width * area.height * 100, 400 * 600 * maxShare) << change;
        const auto partial = FrameCapture(display).pixels;
        renderer.Redraw(runtime);
        EXPECT_EQ(partial, FrameCapture(display).pixels) << change;
    };
    // The area must cover the old place as well as the new one, or a red remnant would stay
    // behind. The two together span columns 20 to 116 and 60 rows, 5820 pixels or about 2.4
    // percent of the screen.
    moving->rect().anchoredPosition.x += 37;
    expectSameAsFull("a box moved", 10);
    raw->texture->rgba[0] = 10;
    ++raw->texture->version;
    expectSameAsFull("a picture under a blended veil changed", 20);
    // Blending the fainter veil over the kept pixels would leave the old, stronger veil
    // underneath. The layers below must be painted again first, and the result has to match the
    // full redraw. The veil takes 40000 pixels, about 17 percent, hence the higher limit.
    veil->GetComponent<Engine::Image>()->color = {0, 0, 0, 0.25f};
    expectSameAsFull("the veil changed", 25);
    turned->rect().localRotation = 30;
    expectSameAsFull("a box turned", 10);
    moving->SetActive(false);
    expectSameAsFull("a box went", 10);
    EXPECT_FALSE(renderer.Draw(runtime));
    EXPECT_EQ(renderer.lastDrawnArea().width, 0) << "an unchanged frame paints nothing";
}

// An opaque picture with no two neighbours alike, so that any other sampling shows.
Engine::TexturePtr Pattern(int width, int height) {
    auto texture = Engine::MakeTexture("pattern");
    texture->Resize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &texture->rgba[(static_cast<size_t>(y) * width + x) * 4];
            // The casts keep the low eight bits. One step in x shifts red by 37 and one step in y
            // by 11, neither a multiple of 256, so direct neighbours always differ. At 1, 1 the
            // pixel is red 48, green 18 (5 xor 23) and blue 3.
            px[0] = static_cast<uint8_t>(x * 37 + y * 11);
            px[1] = static_cast<uint8_t>(x * 5 ^ y * 23);
            px[2] = static_cast<uint8_t>(x * y * 3);
            px[3] = 255;
        }
    return texture;
}

// The shortcuts of a frame drawn over the last one (steps painted over later are skipped or cut,
// still pictures are scaled once, the changed area grows over scaled pictures it cuts) leave
// the pixels of every step played in full onto a cleared target.
TEST_F(RendererTest, DrawingWithShortcutsGivesThePixelsOfAPlainPlayback) {
    renderer.SetPartialRedraw(true);
    // The two renderers share one runtime but need a display each: the first one builds on its own
    // kept frame, which the plain playback must not touch.
    HeadlessDisplay plainDisplay(400, 600);
    Renderer plain(plainDisplay.renderer(), DefaultVisuals());
    plain.SetPlainPlayback(true);

    Box("Back", 0, 0, 400, 600, {0.1f, 0.1f, 0.15f, 1});
    Box("TopBar", 0, 540, 400, 60, {0.2f, 0.3f, 0.6f, 1});
    // The top edge falls in the middle of a pixel row, so this bar checks that both ways of
    // drawing treat a partly covered row alike.
    Box("BottomBar", 0, 0, 400, 50.5f, {0.3f, 0.2f, 0.2f, 1});
    const auto picture = [&](const char* name, float x, float y, float w, float h,
                             GameObject* parent = nullptr) {
        auto* object = runtime.CreateObject(name, parent);
        PlaceAt(*object, x, y, w, h);
        auto* raw = object->AddComponent<Engine::RawImage>();
        // Each call makes a new texture, so raising the version of the video's texture later
        // leaves the other pictures unchanged.
        raw->texture = Pattern(37, 23);
        return raw;
    };
    auto* band = runtime.CreateObject("Band");
    PlaceAt(*band, 0, 380, 400, 150);
    band->AddComponent<Engine::Mask>();
    // Reaches past the band on all four sides: from -13.3 to 418.1 across a width of 400, and from
    // -40.7 to 211.2 over a height of 150.
    auto* video = picture("Video", -13.3f, -40.7f, 431.4f, 251.9f, band);  // cut by the band
    picture("Logo", 20.6f, 20.2f, 80.3f, 61.7f, band);                     // inside the band
    auto* title = Text("Title", 110, 30, 280, 60, "Sky Farm", band);
    auto* row = runtime.CreateObject("Row");
    PlaceAt(*row, 0, 120, 400, 200);
    row->AddComponent<Engine::Mask>();
    // The tiles start at 10.5, 130.75, 251 and 371.25. The last would end at 472.95, so the row's
    // mask cuts it at 400, while the others lie wholly inside.
    for (int i = 0; i < 4; ++i)
        picture("Tile", 10.5f + 120.25f * static_cast<float>(i), 30.4f, 101.7f, 101.3f, row);
    picture("Offscreen", 350.2f, 60, 97.1f, 40.4f);  // past the screen's right edge
    auto* turned = picture("Turned", 150, 330, 60, 30);
    turned->gameObject().rect().localRotation = 20;
    Box("Veil", 60, 100, 200, 300, {1, 1, 1, 0.3f});
    auto* moving = Box("Moving", 5, 60, 30, 30, {1, 0.5f, 0, 1});

    // The steps 3 and 5 mix the kinds of frame. Nothing changes in frame 1, only the box moves in
    // frame 3, only the video changes in frame 2, and both change in frame 12. Differences could
    // pile up in the kept frame, so the displays are compared after each one.
    for (int frame = 0; frame < 24; ++frame) {
        if (frame % 3 == 0) moving->rect().anchoredPosition.x += 13.7f;
        if (frame % 5 == 2) {
            ++video->texture->version;
            // The frame number stays below the texture's 37 columns, so this flips bits in the red
            // byte of one texel in the top row, a different texel each time. An xor with a
            // non-zero value always changes the byte.
            video->texture->rgba[4 * (frame % 37)] ^= 0x55;
        }
        if (frame == 15) title->text = "Sky Farm 2";
        if (frame == 19) row->rect().anchoredPosition.x -= 17.4f;
        renderer.Draw(runtime);
        // Redraw paints even in frames without a change, so this side never depends on what an
        // earlier frame left behind.
        plain.Redraw(runtime);
        ASSERT_EQ(FrameCapture(display).pixels, FrameCapture(plainDisplay).pixels)
            << "frame " << frame;
    }
}

TEST_F(RendererTest, InconsistentTexturePixelsDrawNothing) {
    auto* object = Box("Broken", 0, 0, 100, 100, {1, 1, 1, 1});
    auto texture = Engine::MakeTexture();
    // Only the width is set, and no pixels are stored for it. The renderer must notice the
    // mismatch rather than read beyond the buffer. The expected result is black, unlike a sprite
    // file that cannot be loaded, which falls back to the image's white.
    texture->width = 64;  // claims more pixels than it holds
    object->GetComponent<Engine::Image>()->sprite.texture = texture;
    Draw();
    EXPECT_EQ(At(50, 50), kBlack);
}

TEST_F(RendererTest, SpriteFilesLoadFromContentButNeverFromOutsideIt) {
    fs::create_directories(content / "pics");
    SDL_Surface* green = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(green, nullptr);
    SDL_FillRect(green, nullptr, SDL_MapRGBA(green->format, 0, 255, 0, 255));
    ASSERT_EQ(IMG_SavePNG(green, (content / "pics" / "green.png").string().c_str()), 0);
    // This picture really exists, one level above the content folder. If the path were followed,
    // the box would turn green, so white shows a refusal and not just a missing file.
    ASSERT_EQ(IMG_SavePNG(green, (content.parent_path() / "outside.png").string().c_str()), 0);
    SDL_FreeSurface(green);

    Box("Inside", 0, 0, 100, 100, {1, 1, 1, 1})->GetComponent<Engine::Image>()->sprite.path =
        "pics/green.png";
    Box("Escaping", 200, 0, 100, 100, {1, 1, 1, 1})->GetComponent<Engine::Image>()->sprite.path =
        "../outside.png";
    Box("Missing", 0, 200, 100, 100, {1, 1, 1, 1})->GetComponent<Engine::Image>()->sprite.path =
        "pics/none.png";
    Draw();
    // Pictures that cannot be had leave the image's plain colour.
    EXPECT_EQ(At(50, 50), kGreen);
    EXPECT_EQ(At(250, 50), kWhite) << "a path out of the content folder is refused";
    EXPECT_EQ(At(50, 250), kWhite);
}

TEST_F(RendererTest, LabelTextIsListedWithItsRectangleAndInked) {
    auto* label = Text("Title", 20, 400, 360, 100, "Hello hub");
    label->alignment = Engine::HorizontalAlignment::Center;
    Draw();
    ASSERT_EQ(renderer.drawnTexts().size(), 1u);
    const auto& run = renderer.drawnTexts()[0];
    EXPECT_EQ(run.text, "Hello hub");
    EXPECT_EQ(run.objectPath, "Title");
    EXPECT_TRUE(renderer.IsTextDrawn("hub"));
    EXPECT_FALSE(renderer.IsTextDrawn("Goodbye"));
    // Centred horizontally, hanging from the top edge.
    EXPECT_NEAR(run.rect.Center().x, 200, 1.5);
    // The box runs from 400 to 500 and y points up, so text that hangs from the top ends at 500.
    EXPECT_NEAR(run.rect.y + run.rect.height, 500, 0.5);
    EXPECT_GT(run.rect.width, 100);
    EXPECT_GT(Count(run.rect, [](Rgba p) { return p == kWhite; }), 50);
}

TEST_F(RendererTest, LongTextWrapsInsideItsBox) {
    Text("Body", 0, 0, 200, 600, "one two three four five six seven eight nine ten");
    Draw();
    ASSERT_EQ(renderer.drawnTexts().size(), 1u);
    const auto& rect = renderer.drawnTexts()[0].rect;
    EXPECT_LE(rect.width, 200);
    EXPECT_GT(rect.height, 100) << "several lines";
}

TEST_F(RendererTest, RichTextDrawsEachRunInItsOwnColour) {
    auto* label = Text<Engine::RichTextLabel>(
        "Rich", 0, 300, 400, 300, "<size=60>New</size> <color=#ff0000>games</color><br>today");
    label->fontSize = 40;
    Draw();
    ASSERT_EQ(renderer.drawnTexts().size(), 1u);
    const auto& run = renderer.drawnTexts()[0];
    // The whole label is reported as one text: the tags are gone and the br tag has become a line
    // break.
    EXPECT_EQ(run.text, "New games\ntoday");
    // The limits leave slack for glyph edges, where the text colour blends with the background and
    // no longer has its exact value.
    const auto reddish = [](Rgba p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    const auto whitish = [](Rgba p) { return p.r > 200 && p.g > 200 && p.b > 200; };
    EXPECT_GT(Count(run.rect, reddish), 50);
    EXPECT_GT(Count(run.rect, whitish), 50);
    EXPECT_GT(run.rect.height, 100) << "two lines, one of them large";
}

// The group's alpha applies to the image on its own object as well as to the children. The sample
// at 100, 150 lies above the caption's box, which ends at 100, so glyphs cannot disturb the
// reading.
TEST_F(RendererTest, TransparentGroupDrawsNothingBelowIt) {
    auto* group = Box("Group", 0, 0, 200, 200, {1, 0, 0, 1});
    auto* fade = group->AddComponent<Engine::CanvasGroup>();
    Text("Caption", 0, 0, 200, 100, "hidden", group);
    fade->alpha = 0;
    Draw();
    EXPECT_EQ(At(100, 150), kBlack);
    EXPECT_TRUE(renderer.drawnTexts().empty());

    fade->alpha = 0.5f;
    Draw();
    // Half of 255 is 127.5, and the tolerance accepts either way of rounding.
    EXPECT_NEAR(At(100, 150).r, 128, 2);
    EXPECT_TRUE(renderer.IsTextDrawn("hidden"));

    fade->SetEnabled(false);  // a disabled group counts for nothing
    Draw();
    EXPECT_EQ(At(100, 150), kRed);
}

TEST_F(RendererTest, InactiveObjectsAndTheirChildrenAreNotDrawn) {
    auto* panel = Box("Panel", 0, 0, 100, 100, {1, 0, 0, 1});
    Text("Caption", 0, 0, 100, 100, "gone", panel);
    panel->SetActive(false);
    Draw();
    EXPECT_EQ(At(50, 50), kBlack);
    EXPECT_FALSE(renderer.IsTextDrawn("gone"));
}

TEST_F(RendererTest, MaskClipsChildrenToItsRectangle) {
    auto* viewport = runtime.CreateObject("Viewport");
    PlaceAt(*viewport, 100, 100, 100, 100);
    viewport->AddComponent<Engine::Mask>();
    // Starts at 50 and ends at 350 on the screen, so it sticks out of the viewport on both sides.
    // Green may show only in columns 100 to 199.
    Box("Content", -50, 0, 300, 100, {0, 1, 0, 1}, viewport);
    Text("Inside", 0, 0, 100, 100, "in", viewport);
    Text("Outside", 150, 0, 100, 100, "out", viewport);  // wholly right of the viewport
    Draw();
    EXPECT_EQ(At(100, 150), kGreen);
    EXPECT_EQ(At(199, 150), kGreen);
    EXPECT_EQ(At(99, 150), kBlack);
    EXPECT_EQ(At(200, 150), kBlack);
    EXPECT_TRUE(renderer.IsTextDrawn("in"));
    EXPECT_FALSE(renderer.IsTextDrawn("out"));
}

TEST_F(RendererTest, CanvasSortOrderAndHierarchyOrderDecideWhatIsOnTop) {
    // Created first, so hierarchy order alone would put it underneath. Red can win at 50, 50 only
    // if the sorting order counts for more than the order of creation.
    auto* top = runtime.CreateObject("Top");
    top->AddComponent<Engine::Canvas>()->sortingOrder = 5;
    Box("Red", 0, 0, 100, 100, {1, 0, 0, 1}, top);
    auto* bottom = runtime.CreateObject("Bottom");  // later in the hierarchy, lower order
    bottom->AddComponent<Engine::Canvas>();
    Box("Blue", 0, 0, 100, 100, {0, 0, 1, 1}, bottom);
    Box("First", 200, 0, 100, 100, {1, 0, 0, 1}, top);
    Box("Second", 200, 0, 100, 100, {0, 1, 0, 1}, top);
    Draw();
    EXPECT_EQ(At(50, 50), kRed);
    EXPECT_EQ(At(250, 50), kGreen) << "a later sibling draws over an earlier one";
}

TEST_F(RendererTest, RotationTurnsAnImageAboutItsPivot) {
    // A bar 100 wide and 20 high centred on the screen, turned a quarter: 20 wide, 100 high.
    auto* bar = runtime.CreateObject("Bar");
    // Covers 150 to 250 across and 290 to 310 up; after the turn it covers 190 to 210 and 250 to
    // 350. Each sample lies inside exactly one of the two shapes. The direction of the turn makes
    // no difference to a centred bar.
    bar->rect().sizeDelta = {100, 20};
    bar->AddComponent<Engine::Image>()->color = {1, 0, 0, 1};
    Draw();
    EXPECT_EQ(At(240, 300), kRed);
    EXPECT_EQ(At(200, 340), kBlack);
    bar->rect().localRotation = 90;
    Draw();
    EXPECT_EQ(At(240, 300), kBlack);
    EXPECT_EQ(At(200, 340), kRed);
}

TEST_F(RendererTest, MirroredLayoutPutsStartAlignedTextAndBoxesOnTheRight) {
    runtime.SetLayoutRightToLeft(true);
    // In the mirrored layout x counts from the right edge, so a box at 0 with width 50 covers 350
    // to 400 on the screen.
    Box("Badge", 0, 500, 50, 50, {1, 0, 0, 1});
    Text("Title", 0, 300, 400, 100, "مرحبًا بك في Vantor+");
    Text("Address", 0, 100, 400, 100, "player@example.com")->keepLeftToRight = true;
    Draw();
    EXPECT_EQ(At(375, 525), kRed);  // the badge's start is the right edge
    EXPECT_NE(At(25, 525), kRed);
    ASSERT_EQ(renderer.drawnTexts().size(), 2u);
    const auto& title = renderer.drawnTexts()[0];
    EXPECT_NEAR(title.rect.x + title.rect.width, 400, 1.5);  // flush with the right edge
    const auto& address = renderer.drawnTexts()[1];
    EXPECT_NEAR(address.rect.x, 0, 1.5);  // opted out: still from the left
}

TEST_F(RendererTest, AFieldsTextIsClippedToItsBoxAndShowsItsCaret) {
    auto* label = Text("Field", 100, 300, 200, 60, "a.very.long.address.for.a.player@example.com");
    label->fontSize = 30;
    label->clipToRect = true;
    label->editView = {true, true, 5, 5, 0};
    label->color = {0, 0, 0, 1};
    // Created after the label, so it would cover the text. Moving it to the front of the sibling
    // list has it drawn first, as the background.
    Box("Back", 100, 300, 200, 60, {1, 1, 1, 1})->SetAsFirstSibling();
    Draw();
    ASSERT_EQ(renderer.drawnTexts().size(), 1u);
    const auto dark = [](Rgba p) { return p.r < 80 && p.g < 80 && p.b < 80; };
    // Nothing of the text beyond the box on the right, some of it inside.
    EXPECT_EQ(Count({300, 300, 100, 60}, [](Rgba p) { return p != kBlack; }), 0);
    EXPECT_GT(Count({100, 300, 200, 60}, dark), 100);
    // The caret: a dark bar the line's height after the fifth character.
    label->editView.caretVisible = false;
    Draw();
    // Text and caret are equally dark, so the caret cannot be counted by itself. The count without
    // it serves as the base, and the extra dark pixels are the caret.
    const int without = Count({100, 300, 200, 60}, dark);
    label->editView.caretVisible = true;
    Draw();
    EXPECT_GT(Count({100, 300, 200, 60}, dark), without + 20);
}

TEST(RendererFonts, MissingFontFilesAreReportedAndTextIsSkipped) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    HeadlessDisplay display(200, 200);
    Renderer renderer(
        display.renderer(), DefaultVisuals(),
        FontFiles{.regular = "/nonexistent/Regular.ttf", .bold = "/nonexistent/B.ttf"});
    runtime.CreateObject("Caption")->AddComponent<Engine::Label>()->text = "lost";
    renderer.Draw(runtime);
    EXPECT_TRUE(renderer.drawnTexts().empty());
    EXPECT_NE(renderer.error().find("/nonexistent/Regular.ttf"), std::string::npos);
}

TEST(SimulatorScreen, RotationSwapsTheScreenAndDisplaySizes) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    SimulatorOptions options;
    options.headless = true;
    options.paceFrames = false;
    options.width = 90;
    options.height = 160;
    // Declared before the simulator because the callback writes into it; the list therefore
    // outlives the simulator.
    std::vector<std::tuple<int, int, bool>> changes;
    SimulatorHost host;
    host.screenChanged = [&](int w, int h, bool landscape) {
        changes.emplace_back(w, h, landscape);
    };
    Simulator simulator{options, host};
    ASSERT_TRUE(simulator.Attach(runtime)) << simulator.error();
    EXPECT_EQ(runtime.screenSize(), (Engine::Vector2{90, 160}));

    auto* backdrop = runtime.CreateObject("Backdrop");
    backdrop->AddComponent<Engine::Canvas>();
    backdrop->AddComponent<Engine::Image>()->color = {1, 0, 0, 1};
    simulator.Rotate();
    EXPECT_EQ(runtime.screenSize(), (Engine::Vector2{160, 90}));
    EXPECT_EQ(simulator.display()->width(), 160);
    EXPECT_EQ(simulator.display()->height(), 90);
    // Rotate changes the sizes, but the picture needs a frame. The sample at 159, 89 is the far
    // corner of the turned screen, which a canvas still laid out as 90 by 160 would not reach.
    ASSERT_TRUE(simulator.Frame());
    EXPECT_EQ(PixelAt(*simulator.display(), 159, 89), kRed) << "the canvas fills the new shape";

    simulator.Rotate();
    EXPECT_EQ(runtime.screenSize(), (Engine::Vector2{90, 160}));
    // Two entries, one for each turn: attaching the simulator also sets the runtime's screen size
    // but does not report it as a change.
    const std::vector<std::tuple<int, int, bool>> expected{{160, 90, true}, {90, 160, false}};
    EXPECT_EQ(changes, expected);
}

}  // namespace
}  // namespace Vantor::Runner::Testing
