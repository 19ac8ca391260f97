#pragma once
// The one text path: logical text in, lines of shaped glyph runs out.
//
// A text is a list of styled spans (each with its pixel size and font style); "\n" inside a span
// ends a paragraph. Each paragraph gets its own base direction (from its first strong character,
// or the fallback when it has none, unless one is forced), and the Unicode bidirectional
// algorithm (ICU) resolves the levels of its characters. Characters are given faces
// (FontCollection::Pick); each stretch of one span, one face and one level is shaped with
// HarfBuzz in logical order, which joins Arabic letters and mirrors brackets in right-to-left
// runs. Lines are broken at the Unicode line-break opportunities (ICU) that fit the width; a
// piece wider than the box on its own is broken between clusters. Each line is then cut into
// runs in visual order (ICU's reordering of the line), each run a list of positioned glyphs.
//
// Positions are in pixels, x from the line's left end (the caller aligns lines in its box), y of a
// glyph relative to the baseline, up positive. Caret positions and hit tests count code points of
// the whole text, as the text fields do.
//
// Threading: pure functions of their arguments (the font collection is read-only).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/text/Fonts.h"

namespace Vantor::Engine::Text {

enum class Direction { Auto, LeftToRight, RightToLeft };

struct LayoutSpan {
    std::string text;  // UTF-8; invalid bytes become U+FFFD
    float pixels = 36;
    FontStyle style;
};

struct LayoutOptions {
    float maxWidth = std::numeric_limits<float>::infinity();
    bool wrap = true;
    Direction direction = Direction::Auto;  // forced base direction, or Auto: first strong
    // Base direction of a paragraph with no strong letter; figures alone (a version, a time)
    // still read left to right.
    bool fallbackRightToLeft = false;
    std::string language = "en";  // for shaping and line breaking
};

struct PositionedGlyph {
    uint32_t glyph = 0;
    float x = 0;  // pen position plus offset, from the run's left end
    float y = 0;  // offset from the baseline, up positive
    float advance = 0;
    int32_t unitsAdvance = 0;  // the shaper's advance in font units
    uint32_t cluster = 0;      // first code point of the glyph's cluster, in the whole text
};

struct GlyphRun {
    const FontFace* face = nullptr;
    float pixels = 0;
    size_t span = 0;
    bool rightToLeft = false;
    float x = 0;  // from the line's left end
    float width = 0;
    size_t start = 0;  // code points of the whole text, logical order: [start, end)
    size_t end = 0;
    std::vector<PositionedGlyph> glyphs;  // left to right
};

struct LaidLine {
    std::vector<GlyphRun> runs;  // left to right
    float width = 0;             // trailing white space excluded
    float ascent = 0;
    float descent = 0;
    float height = 0;          // ascent + descent + line gap
    bool rightToLeft = false;  // the paragraph's base direction
    size_t start = 0;          // code points: [start, end), line break included
    size_t end = 0;
    size_t span = 0;  // the span the line begins in (its alignment)
};

struct CaretPlace {
    size_t line = 0;
    float x = 0;  // from the line's left end
};

class TextLayout {
  public:
    std::vector<LaidLine> lines;
    float width = 0;    // the widest line
    float height = 0;   // all lines
    size_t length = 0;  // code points

    // Where the caret stands before code point `index` (clamped to the text).
    CaretPlace CaretAt(size_t index) const;
    // The code point index nearest to x on a line (x from the line's left end).
    size_t IndexAt(size_t line, float x) const;
    // The x extent of the code points [from, to) on a line, as left-to-right pieces (a selection
    // across a direction change is more than one piece).
    std::vector<std::pair<float, float>> Extents(size_t line, size_t from, size_t to) const;

    struct Edge {
        float left = 0;
        float right = 0;
        bool rightToLeft = false;
        size_t line = 0;
    };
    std::vector<Edge> edges;  // per code point
};

TextLayout LayOut(const std::vector<LayoutSpan>& spans, const LayoutOptions& options,
                  const FontCollection& fonts = FontCollection::Default());

// The direction of the first strong letter, or Auto when there is none.
Direction FirstStrongDirection(const std::string& utf8);

}  // namespace Vantor::Engine::Text
