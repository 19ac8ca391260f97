// The text path's cost: laying out a card title, a wrapped Arabic post paragraph and a mixed
// paragraph (Arabic with Latin words, figures and an address), and placing a caret in a field.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine/text/TextLayout.h"

namespace {

using namespace Vantor::Engine::Text;

const std::string kTitle = "مرحبًا بك في Vantor+";
const std::string kArabic =
    "كل ألعاب الاستوديو في اشتراك واحد. ألعاب جديدة كل شهر، بلا إعلانات، والعب دون اتصال. "
    "اطّلع على القائمة الكاملة للألعاب في المركز وادعُ أصدقاءك برابطك الشخصي.";
const std::string kMixed =
    "أرسلنا رابط تسجيل الدخول إلى player@example.com، اشترك في Vantor+ مقابل 4.99 يورو لمدة "
    "12 شهرا وجرّب Beach Ball و Gem Rush الآن.";

void Run(benchmark::State& state, const std::string& text, float width) {
    LayoutOptions options;
    options.maxWidth = width;
    options.language = "ar";
    const FontCollection& fonts = FontCollection::Default();
    for (auto _ : state) {
        // The layout is built from the start in every iteration, while the font collection is
        // fetched once outside the loop. Handing the lines to DoNotOptimize keeps the work from
        // being dropped as unused.
        auto layout = LayOut({{text, 36, {}}}, options, fonts);
        benchmark::DoNotOptimize(layout.lines.data());
    }
    // size() counts UTF-8 bytes, and an Arabic letter takes two of them, so the rate is not in
    // characters.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void BM_TextLayoutCardTitle(benchmark::State& state) {
    Run(state, kTitle, 800);
}
void BM_TextLayoutArabicParagraph(benchmark::State& state) {
    Run(state, kArabic, 900);
}
void BM_TextLayoutMixedParagraph(benchmark::State& state) {
    Run(state, kMixed, 900);
}

void BM_TextCaretPlacement(benchmark::State& state) {
    // Laid out once, before the timing, so the loop measures only the caret lookups.
    const auto layout = LayOut({{kMixed, 34, {}}}, {});
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(layout.CaretAt(i));
        // Steps of 7 spread the lookups over the text. The modulus is length + 1 so that the
        // position after the last one is included: with length 100, index 98 is followed by 105 %
        // 101 = 4.
        i = (i + 7) % (layout.length + 1);
    }
}

BENCHMARK(BM_TextLayoutCardTitle);
BENCHMARK(BM_TextLayoutArabicParagraph);
BENCHMARK(BM_TextLayoutMixedParagraph);
BENCHMARK(BM_TextCaretPlacement);

}  // namespace

BENCHMARK_MAIN();
