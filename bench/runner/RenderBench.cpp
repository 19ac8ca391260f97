// Render cost per frame, headless: a scrolling screen of 200 images and 200 labels.
#include <benchmark/benchmark.h>

#include "platform/engine/core/Clock.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Label.h"
#include "runner/sim/Display.h"
#include "runner/sim/Renderer.h"
#include "runner/sim/Simulator.h"

namespace {

using namespace Vantor;

// Times the renderer on a grid of 200 captioned tiles without a window. BuildScreen creates the
// objects under one Content parent and gives each tile a texture of its own from Picture.
// BM_RenderFrame shifts the parent between draws, after one untimed draw, and so measures movement
// with unchanged textures. BM_RenderFrameReuploads leaves the layout alone and marks each texture
// as changed before each draw.
Engine::TexturePtr Picture(int i) {
    auto texture = Engine::MakeTexture("tile");
    texture->Resize(256, 144);
    for (size_t p = 0; p < texture->rgba.size(); p += 4) {
        // The cast keeps the low eight bits, so tile 7 gets 259 - 256 = 3. As 37 is odd, no two of
        // the 200 tiles share a red value.
        texture->rgba[p] = static_cast<uint8_t>(i * 37);
        // A row is 256 pixels of 4 bytes, so p / 1024 is the row number, 0 to 143, and green grows
        // down the picture.
        texture->rgba[p + 1] = static_cast<uint8_t>(p / 1024);
        texture->rgba[p + 2] = 128;
        texture->rgba[p + 3] = 255;
    }
    return texture;
}

// 20 rows of 10 tiles, each tile an image with a caption; most rows are off-screen.
void BuildScreen(Engine::Runtime& runtime) {
    auto* content = runtime.CreateObject("Content");
    content->rect() = Engine::RectTransform::Stretch();
    for (int i = 0; i < 200; ++i) {
        auto* tile = runtime.CreateObject("Tile" + std::to_string(i), content);
        auto& r = tile->rect();
        r.anchorMin = r.anchorMax = {0, 1};
        r.pivot = {0, 1};
        r.sizeDelta = {256, 144};
        // Ten columns 270 apart run from x = -1000 to 1430, and twenty rows 200 apart from y = 0
        // to -3800. Tile 57, for example, sits at (890, -1000).
        r.anchoredPosition = {static_cast<float>((i % 10) * 270 - 1000),
                              static_cast<float>(-(i / 10) * 200)};
        tile->AddComponent<Engine::Image>()->sprite = Engine::Sprite::FromTexture(Picture(i));
        auto* caption = runtime.CreateObject("Caption", tile);
        caption->rect() = Engine::RectTransform::Stretch();
        auto* label = caption->AddComponent<Engine::Label>();
        label->text = "Game title number " + std::to_string(i);
        label->fontSize = 28;
    }
}

void BM_RenderFrame(benchmark::State& state) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    BuildScreen(runtime);
    Runner::HeadlessDisplay display(1080, 1920);
    // The renderer is built on the display's own renderer, so the display is declared first and
    // destroyed last.
    Runner::Renderer renderer(display.renderer(), Runner::DefaultVisuals());
    renderer.Draw(runtime);  // fonts and first uploads
    auto* content = runtime.FindObject("Content");
    float offset = 0;
    for (auto _ : state) {
        // Scrolling moves everything; captions and textures stay cached.
        offset = offset > 400 ? 0 : offset + 7;
        // Moving the parent carries all the tiles along. The offset climbs by 7 up to 406, the
        // first value above 400, and then returns to 0, a cycle of 59 frames.
        content->rect().anchoredPosition.x = offset;
        renderer.Draw(runtime);
        benchmark::DoNotOptimize(renderer.drawnTexts().size());
    }
    state.counters["texts"] = static_cast<double>(renderer.drawnTexts().size());
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

// The same screen with every texture changed each frame (video-like re-uploads).
void BM_RenderFrameReuploads(benchmark::State& state) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    BuildScreen(runtime);
    Runner::HeadlessDisplay display(1080, 1920);
    Runner::Renderer renderer(display.renderer(), Runner::DefaultVisuals());
    const auto images = runtime.FindObjectsOfType<Engine::Image>();
    for (auto _ : state) {
        // Only the version number changes, not the pixels; it is what marks a texture as new to
        // the renderer.
        for (auto* image : images) ++image->sprite.texture->version;
        renderer.Draw(runtime);
    }
}
BENCHMARK(BM_RenderFrameReuploads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
