// The text path over any text and markup: post bodies, catalogue texts, names and typed text all
// reach it. The first byte chooses the box width, wrapping and direction.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/engine/text/TextLayout.h"
#include "platform/engine/ui/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantor::Engine;
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    Text::LayoutOptions options;
    options.maxWidth = 20.0f + static_cast<float>(mode & 0x1F) * 40.0f;
    options.wrap = (mode & 0x20) == 0;
    options.direction = static_cast<Text::Direction>((mode >> 6) % 3);
    options.fallbackRightToLeft = (mode & 0x40) != 0;
    std::vector<Text::LayoutSpan> spans;
    for (const auto& run : ParseRichText(Vantor::Fuzz::AsText(data + 1, size - 1), {})) {
        const float pixels = run.style.size > 0 && run.style.size < 400 ? run.style.size : 36;
        spans.push_back({run.text, pixels, {run.style.bold, run.style.italic}});
    }
    const auto layout = Text::LayOut(spans, options);
    for (size_t i = 0; i <= layout.length; ++i) (void)layout.CaretAt(i);
    for (size_t line = 0; line < layout.lines.size(); ++line) {
        (void)layout.IndexAt(line, layout.lines[line].width / 2);
        (void)layout.Extents(line, 0, layout.length);
    }
    return 0;
}
