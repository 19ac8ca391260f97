#pragma once
// Rich-text markup as styled runs the renderer can draw.
//
// Markup subset: <b> <i> <u> <s>, <color=#rgb[a]|#rrggbb[aa]|name>, <alpha=#aa>, <size=N|Npx|N%|Nem|+N|-N>
// (% and em of the base size, +/- relative to the current one), <align=left|center|right|justified>,
// <br>, <lowercase>, <uppercase>/<allcaps>, <noparse>...</noparse>, each closed by its </name>.
// Tags are case-insensitive and values may be quoted. Closing tags close the innermost open tag of
// their kind, so mis-nested markup still renders. Tags this renderer recognises but does not draw
// (sup, sub, mark, link, font, sprite, ...) are dropped silently; unknown tags and malformed ones
// are text. Line breaks ("\n" or <br>) stay inside run texts; alignment applies per line, from the
// line's first run.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Math.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor::Engine {

struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    Color color{1, 1, 1, 1};
    float size = 36;
    HorizontalAlignment alignment = HorizontalAlignment::Left;
    bool operator==(const TextStyle&) const = default;
};

struct TextRun {
    std::string text;
    TextStyle style;
    bool operator==(const TextRun&) const = default;
};

// Adjacent runs of equal style are merged; an empty markup gives no runs.
std::vector<TextRun> ParseRichText(std::string_view markup, const TextStyle& base);
// The text without markup.
std::string PlainText(const std::vector<TextRun>& runs);

}  // namespace Vantor::Engine
