// What a finger and a frame cost on a hub-sized screen: routing one pointer event through
// carousels of tiles, the per-frame layout pass over laid-out lists, and parsing a post's markup.
#include <benchmark/benchmark.h>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/RichText.h"
#include "platform/engine/ui/ScrollRect.h"

namespace Vantor::Engine {
namespace {

// Anchors and pivot all sit at the parent's lower left corner, so r reads directly as position and
// size in the parent's space. With both anchors equal, sizeDelta is the full size.
GameObject* Box(Runtime& runtime, GameObject* parent, Rect r) {
    GameObject* o = runtime.CreateObject("box", parent);
    o->rect().anchorMin = o->rect().anchorMax = o->rect().pivot = {0, 0};
    o->rect().anchoredPosition = {r.x, r.y};
    o->rect().sizeDelta = {r.width, r.height};
    o->AddComponent<Image>();
    return o;
}

// `rows` carousels of 20 tiles (image, icon, title) inside a vertical page.
void BuildHub(Runtime& runtime, int rows) {
    GameObject* canvas = runtime.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* page = Box(runtime, canvas, {0, 0, 1080, 1920});
    page->AddComponent<Mask>();
    // Lines the top of the content up with the top of the page: 10 rows are 5400 high, so y is
    // 1920 - 5400 = -3480 and the rest hangs below.
    GameObject* content = Box(runtime, page, {0, 1920 - 540.0f * rows, 1080, 540.0f * rows});
    page->AddComponent<ScrollRect>()->content = content;
    for (int r = 0; r < rows; ++r) {
        GameObject* row = Box(runtime, content, {0, 540.0f * r, 1080, 540});
        row->AddComponent<Mask>();
        // The strip is 6400 wide in a row of 1080, so most tiles lie outside the row's mask.
        GameObject* tiles = Box(runtime, row, {0, 0, 20 * 320, 540});
        row->AddComponent<ScrollRect>()->content = tiles;
        for (int t = 0; t < 20; ++t) {
            // Tiles are 300 wide at steps of 320, which leaves gaps of 20 between them.
            GameObject* tile = Box(runtime, tiles, {320.0f * t, 0, 300, 500});
            Box(runtime, tile, {10, 100, 280, 280});
            runtime.CreateObject("title", tile)->AddComponent<Label>()->text = "Game";
        }
    }
}

void BM_PointerRouting(benchmark::State& state) {
    Runtime runtime{std::make_shared<ManualClock>()};
    BuildHub(runtime, static_cast<int>(state.range(0)));
    EventSystem& events = EventSystem::For(runtime);
    // Taken in page coordinates with 10 rows, y 900 is 4380 above the content's bottom: row 8, 60
    // up. x 500 falls in tile 1, below its icon, which starts at 100. With 40 rows it is row 38 at
    // the same spot, so both sizes hit a like target.
    for (auto _ : state) benchmark::DoNotOptimize(events.Raycast({500, 900}));
    state.counters["tiles"] = static_cast<double>(state.range(0) * 20);
}
BENCHMARK(BM_PointerRouting)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

// Ten separate lists under one canvas, each stacking its children and fitting its own height.
void BM_LayoutPass(benchmark::State& state) {
    Runtime runtime{std::make_shared<ManualClock>()};
    GameObject* canvas = runtime.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    for (int list = 0; list < 10; ++list) {
        GameObject* content = Box(runtime, canvas, {0, 0, 1000, 100});
        auto* group = content->AddComponent<VerticalLayoutGroup>();
        group->fitHeight = true;
        group->controlChildWidth = true;
        for (int i = 0; i < state.range(0); ++i) Box(runtime, content, {0, 0, 100, 120});
    }
    // Nothing changes between ticks, so this measures the repeated pass over a settled screen
    // rather than the first layout.
    for (auto _ : state) runtime.Tick();
    // Totals all ten lists: 20 per list gives 200 items, 100 gives 1000.
    state.counters["items"] = static_cast<double>(state.range(0) * 10);
}
BENCHMARK(BM_LayoutPass)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_RichTextParse(benchmark::State& state) {
    std::string markup;
    // Every line mixes nested tags, a hex colour, a percentage size and a bare ampersand, so the
    // parser meets several kinds of input and not only plain text.
    for (int i = 0; i < 50; ++i)
        markup += "<align=left><color=#ff8800>Season <b>" + std::to_string(i) +
                  "</b></color> brings <size=130%>new</size> <i>levels</i> & rewards.</align>\n";
    for (auto _ : state) benchmark::DoNotOptimize(ParseRichText(markup, TextStyle{}));
    // Counts markup bytes, tags included, not visible characters.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(markup.size()));
}
BENCHMARK(BM_RichTextParse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Vantor::Engine

BENCHMARK_MAIN();
