/*
 * Turns styled UTF-8 spans into positioned glyph runs, lines and caret edges. LayOut joins the
 * spans as UTF-16, cuts the text at each "\n" and gives every paragraph to a ParagraphLayout,
 * which resolves bidi levels, splits by face, shapes, breaks lines and puts their runs in visual
 * order. Work inside is indexed by UTF-16 unit of the paragraph, while the result counts code
 * points of the whole text, with CodePointOf converting between them. CaretAt, IndexAt and Extents
 * later read just the stored lines and edges, so they need no fonts or text.
 */
#include "platform/engine/text/TextLayout.h"

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace Vantor::Engine::Text {

namespace {

struct BidiCloser {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

struct BufferCloser {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

// The text as UTF-16, with the span and code point index of every unit.
struct Units {
    std::u16string text;
    std::vector<uint32_t> span;
    // Both halves of a surrogate pair carry the same index.
    std::vector<uint32_t> codePoint;
    size_t codePoints = 0;
};

// Replaces malformed UTF-8 with U+FFFD. UTF-8 never has fewer bytes than the UTF-16 has units
// (four bytes become a pair), so the byte count plus one for a terminator is enough room.
std::u16string ToUtf16(const std::string& utf8) {
    if (utf8.empty()) return {};
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t length = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                         &length, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                         &substitutions, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

Units Gather(const std::vector<LayoutSpan>& spans) {
    Units units;
    for (size_t s = 0; s < spans.size(); ++s) {
        const std::u16string text = ToUtf16(spans[s].text);
        for (size_t i = 0; i < text.size(); ++i) {
            // The second half of a pair opens no new code point: "a" followed by a character above
            // U+FFFF gives indexes 0, 1, 1 and a count of 2.
            const bool trail = U16_IS_TRAIL(text[i]) && i > 0 && U16_IS_LEAD(text[i - 1]);
            if (!trail) ++units.codePoints;
            units.text.push_back(text[i]);
            units.span.push_back(static_cast<uint32_t>(s));
            units.codePoint.push_back(static_cast<uint32_t>(units.codePoints - 1));
        }
    }
    return units;
}

// The text as the bidi algorithm should class it: a "+" that ends a Latin word or a number
// belongs to it ("Vantor+", "12+"), so it is read as a left-to-right letter and stays on its
// right even at the end of a right-to-left sentence. Same length as the text.
std::u16string BidiText(std::u16string text) {
    // Starts at 1 because a leading "+" has nothing before it. Rewriting in place lets the change
    // carry on: in "C++" the first plus becomes "A", and the second then follows a letter.
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != u'+') continue;
        const auto before = static_cast<UChar32>(text[i - 1]);
        const UCharDirection direction = u_charDirection(before);
        if (direction == U_LEFT_TO_RIGHT || direction == U_EUROPEAN_NUMBER || text[i - 1] == u'A')
            text[i] = u'A';
    }
    return text;
}

// True for "12:30", which has digits and no letter; false for "v2", "..." and empty text.
bool HasDigitsOnlyAsStrong(const std::u16string& text) {
    bool digits = false;
    for (const char16_t c : text) {
        const UCharDirection d = u_charDirection(c);
        if (d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC)
            return false;
        digits = digits || d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER;
    }
    return digits;
}

char32_t CodePointAt(const std::u16string& text, size_t i) {
    UChar32 c = 0;
    U16_GET(text.data(), 0, i, text.size(), c);
    return static_cast<char32_t>(c);
}

// Spaces that may hang past a line's end without counting in its width, the no-break (00A0) and
// ideographic (3000) ones included.
bool IsSpaceUnit(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000 || c == u'\n' || c == u'\r';
}

// One stretch of a paragraph in one span, face and bidi level, shaped in logical order.
struct Segment {
    size_t start = 0;  // units of the paragraph
    size_t end = 0;
    const FontFace* face = nullptr;
    float pixels = 0;
    size_t span = 0;
    bool rightToLeft = false;
    struct Glyph {
        uint32_t glyph;
        uint32_t cluster;  // unit of the paragraph
        int32_t xAdvance;
        int32_t xOffset;
        int32_t yOffset;
    };
    std::vector<Glyph> glyphs;  // visual order within the segment
    // Pixels per font unit: at 16 pixels and 2048 units per em it is 1/128, so an advance of 1024
    // units is 8 pixels.
    float Scale() const { return face ? pixels / static_cast<float>(face->unitsPerEm()) : 0; }
};

void ShapeSegment(Segment& segment, const std::u16string& paragraph, const std::string& language) {
    std::unique_ptr<hb_buffer_t, BufferCloser> buffer(hb_buffer_create());
    // The whole paragraph is passed with the segment as a window in it, so HarfBuzz sees the
    // neighbouring characters (Arabic letters can take their joining forms across a change of
    // span) and numbers clusters by paragraph unit.
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(paragraph.data()),
                        static_cast<int>(paragraph.size()), static_cast<unsigned>(segment.start),
                        static_cast<int>(segment.end - segment.start));
    hb_buffer_set_direction(buffer.get(),
                            segment.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_language(buffer.get(), hb_language_from_string(language.c_str(), -1));
    // Fills in what is still unset, chiefly the script; the direction set above stays, as it must
    // agree with the bidi level.
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(segment.face->font(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    segment.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        segment.glyphs.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance,
                                  pos[i].x_offset, pos[i].y_offset});
}

// One iterator per language and thread, because setText and next change its state. The cache owns
// it, so callers must not delete it or hand it to another thread. Null when ICU cannot make one;
// the next call tries again.
icu::BreakIterator* LineBreaks(const std::string& language) {
    thread_local std::map<std::string, std::unique_ptr<icu::BreakIterator>> iterators;
    auto& slot = iterators[language];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::BreakIterator::createLineInstance(icu::Locale(language.c_str()), status));
        if (U_FAILURE(status)) slot.reset();
    }
    return slot.get();
}

// Lays out one paragraph and appends its lines to the result. The steps of Run fill members that
// later steps read, so their order is fixed, and Run is for one call per object, since Itemize
// appends to m_segments without clearing it. Shaping happens once, before line breaking; lines are
// then cut out of the shaped glyphs by cluster and are not shaped again.
class ParagraphLayout {
  public:
    ParagraphLayout(const Units& units, size_t begin, size_t end,
                    const std::vector<LayoutSpan>& spans, const LayoutOptions& options,
                    const FontCollection& fonts)
        : m_units(units), m_begin(begin), m_spans(spans), m_options(options), m_fonts(fonts) {
        m_text = units.text.substr(begin, end - begin);
    }

    void Run(TextLayout& out) {
        Resolve();
        Itemize();
        for (auto& segment : m_segments) ShapeSegment(segment, m_text, m_options.language);
        Advances();
        // MakeLine takes out.lines.size() as the new line's index, so each line must be appended
        // before the next is made.
        for (const auto& [from, to] : BreakLines()) out.lines.push_back(MakeLine(from, to, out));
    }

  private:
    // Finds the paragraph's direction and one bidi level per unit, odd meaning right to left.
    void Resolve() {
        const auto length = static_cast<int32_t>(m_text.size());
        UErrorCode status = U_ZERO_ERROR;
        m_bidi.reset(ubidi_openSized(length, 0, &status));
        // The two default levels tell ICU to take the direction of the first strong letter, and
        // say what to use when there is none. A fixed direction replaces them with level 0 or 1
        // below.
        UBiDiLevel level = m_options.fallbackRightToLeft ? UBIDI_DEFAULT_RTL : UBIDI_DEFAULT_LTR;
        // Figures without letters (a version, a time, a score) read left to right anywhere.
        if (level == UBIDI_DEFAULT_RTL && HasDigitsOnlyAsStrong(m_text)) level = UBIDI_DEFAULT_LTR;
        if (m_options.direction == Direction::LeftToRight) level = 0;
        if (m_options.direction == Direction::RightToLeft) level = 1;
        m_bidiText = BidiText(m_text);
        ubidi_setPara(m_bidi.get(), reinterpret_cast<const UChar*>(m_bidiText.data()), length,
                      level, nullptr, &status);
        // Used when ICU fails: the low bit of the requested level, the same for all units, so
        // later steps still find a level for each.
        m_levels.assign(m_text.size(), level & 1);
        if (U_FAILURE(status)) {
            m_bidi.reset();
            m_rightToLeft = (level & 1) != 0 && level != UBIDI_DEFAULT_LTR;
            return;
        }
        m_rightToLeft = (ubidi_getParaLevel(m_bidi.get()) & 1) != 0;
        if (length > 0) {
            const UBiDiLevel* levels = ubidi_getLevels(m_bidi.get(), &status);
            if (U_SUCCESS(status) && levels) m_levels.assign(levels, levels + length);
        }
    }

    // Cuts the text into segments that can be shaped in one call: same face, span and bidi level
    // throughout.
    void Itemize() {
        const FontFace* previous = nullptr;
        for (size_t i = 0; i < m_text.size();) {
            const char32_t cp = CodePointAt(m_text, i);
            const size_t width = cp > 0xFFFF ? 2 : 1;
            const size_t span = m_units.span[m_begin + i];
            const FontFace* face = m_fonts.Pick(cp, m_spans[span].style, previous);
            previous = face;
            const bool rtl = (m_levels[i] & 1) != 0;
            // A character without a face joins no segment. The hole it leaves also parts its
            // neighbours, since the last segment's end no longer equals i.
            if (!face) {
                i += width;
                continue;
            }
            // Levels are compared as well as direction: 0 and 2 both read left to right, yet
            // reordering may move them apart.
            if (m_segments.empty() || m_segments.back().end != i ||
                m_segments.back().face != face || m_segments.back().span != span ||
                m_segments.back().rightToLeft != rtl ||
                m_levels[m_segments.back().start] != m_levels[i]) {
                m_segments.push_back({i, i, face, m_spans[span].pixels, span, rtl, {}});
            }
            m_segments.back().end = i + width;
            i += width;
        }
    }

    // Each unit's share of the advances, on the unit that starts its cluster.
    void Advances() {
        // A ligature "fi" drawn as one 12-pixel glyph gives 12 to the "f" and 0 to the "i", which
        // is then no cluster start and so no place to cut.
        m_advance.assign(m_text.size(), 0.0f);
        m_clusterStart.assign(m_text.size(), false);
        for (const auto& segment : m_segments) {
            const float scale = segment.Scale();
            for (const auto& g : segment.glyphs) {
                if (g.cluster >= m_text.size()) continue;
                // Adds rather than assigns, because several glyphs, such as a letter and its mark,
                // can share a cluster.
                m_advance[g.cluster] += static_cast<float>(g.xAdvance) * scale;
                m_clusterStart[g.cluster] = true;
            }
        }
    }

    // Trailing spaces are left out, so a word still fits when just the space after it crosses the
    // edge. A range of spaces alone measures 0.
    float Width(size_t from, size_t to) const {
        while (to > from && IsSpaceUnit(m_text[to - 1])) --to;
        float w = 0;
        for (size_t i = from; i < to; ++i) w += m_advance[i];
        return w;
    }

    // Places where a line may end, ascending, as units of the paragraph. The last is always the
    // text's end, so BreakLines gets to measure the whole text; without an iterator it is the sole
    // one.
    std::vector<size_t> Opportunities() const {
        std::vector<size_t> out;
        icu::BreakIterator* breaks = LineBreaks(m_options.language);
        if (!breaks || m_text.empty()) {
            out.push_back(m_text.size());
            return out;
        }
        // Aliases m_text without copying it, so m_text must stay unchanged while the iterator is
        // in use.
        const icu::UnicodeString text(false, reinterpret_cast<const UChar*>(m_text.data()),
                                      static_cast<int32_t>(m_text.size()));
        breaks->setText(text);
        // setText leaves the iterator at 0, so starting with next() skips a break that would make
        // an empty line.
        for (int32_t p = breaks->next(); p != icu::BreakIterator::DONE; p = breaks->next())
            out.push_back(static_cast<size_t>(p));
        if (out.empty() || out.back() != m_text.size()) out.push_back(m_text.size());
        return out;
    }

    // A piece wider than the box on its own: cut between clusters.
    void SplitLong(size_t from, size_t to, std::vector<std::pair<size_t, size_t>>& lines) const {
        size_t start = from;
        float width = 0;
        for (size_t i = from; i < to; ++i) {
            // Units inside a cluster are passed over, so a ligature or a surrogate pair stays
            // whole.
            if (!m_clusterStart[i]) continue;
            // With i > start each line takes at least one cluster, even in a box narrower than a
            // glyph. At maxWidth 25 and clusters of 10, 20 + 10 is too wide, so the cut falls
            // before the third.
            if (i > start && width + m_advance[i] > m_options.maxWidth && !IsSpaceUnit(m_text[i])) {
                lines.emplace_back(start, i);
                start = i;
                width = 0;
            }
            width += m_advance[i];
        }
        // The rest is added unconditionally, so the caller can count on at least one piece.
        lines.emplace_back(start, to);
    }

    // Greedy: each line runs to the last break opportunity that fits. With 10 pixels per character
    // and maxWidth 50, "aa bb cc" offers 3, 6 and 8: up to 6 measures 50 without its last space
    // and fits, up to 8 measures 80, so the lines are 0 to 6 and 6 to 8.
    std::vector<std::pair<size_t, size_t>> BreakLines() const {
        std::vector<std::pair<size_t, size_t>> lines;
        if (!m_options.wrap || m_text.empty() || !std::isfinite(m_options.maxWidth)) {
            lines.emplace_back(0, m_text.size());
            return lines;
        }
        size_t start = 0;
        size_t fitted = 0;  // the last opportunity that fits, 0: none yet
        for (const size_t p : Opportunities()) {
            // The 0.01 allows for rounding in the summed floats; without it a box set to the
            // text's own width could wrap it.
            if (Width(start, p) <= m_options.maxWidth + 0.01f) {
                fitted = p;
                continue;
            }
            // Closes the line at the last place that fitted; the current piece is then measured
            // again on a fresh line.
            if (fitted > start) {
                lines.emplace_back(start, fitted);
                start = fitted;
            }
            if (Width(start, p) > m_options.maxWidth + 0.01f) {
                std::vector<std::pair<size_t, size_t>> pieces;
                SplitLong(start, p, pieces);
                // The last piece is held back as the start of the current line, so the words after
                // it can still join it.
                lines.insert(lines.end(), pieces.begin(), pieces.end() - 1);
                start = pieces.back().first;
            }
            fitted = p;
        }
        lines.emplace_back(start, m_text.size());
        return lines;
    }

    // Raises the line's metrics to hold this face and never lowers them. Descenders are negative
    // in the font and positive in the line: 800 and -200 of 1000 units at 20 pixels give 16 above
    // and 4 below.
    void Metrics(LaidLine& line, const FontFace* face, float pixels) const {
        if (!face) return;
        const float scale = pixels / static_cast<float>(face->unitsPerEm());
        const float ascent = static_cast<float>(face->ascender()) * scale;
        const float descent = static_cast<float>(-face->descender()) * scale;
        const float gap = static_cast<float>(face->lineGap()) * scale;
        line.ascent = std::max(line.ascent, ascent);
        line.descent = std::max(line.descent, descent);
        line.height = std::max(line.height, line.ascent + line.descent + gap);
    }

    // Builds the line for units from..to of the paragraph, and writes the edges of its code points
    // into out.
    LaidLine MakeLine(size_t from, size_t to, TextLayout& out) {
        LaidLine line;
        line.rightToLeft = m_rightToLeft;
        line.start = CodePointOf(from);
        line.end = CodePointOf(to);
        // Clamped because an empty paragraph at the end of the text starts one past the last unit.
        line.span = m_units.span.empty()
                        ? 0
                        : m_units.span[std::min(m_begin + from, m_units.span.size() - 1)];
        size_t visibleEnd = to;
        while (visibleEnd > from && IsSpaceUnit(m_text[visibleEnd - 1])) --visibleEnd;
        const size_t lineIndex = out.lines.size();
        // The line's faces give its height, an empty line that of its span's plain face.
        const LayoutSpan* span = m_spans.empty() ? nullptr : &m_spans[line.span];
        if (span) Metrics(line, m_fonts.Latin(span->style), span->pixels);
        float x = 0;
        for (const auto& [runStart, runEnd, rtl] : VisualRuns(from, visibleEnd)) {
            std::vector<const Segment*> pieces;
            for (const auto& segment : m_segments)
                if (segment.start < runEnd && segment.end > runStart) pieces.push_back(&segment);
            // Segments are stored in logical order, so a right-to-left run needs its pieces
            // reversed to be placed from left to right.
            if (rtl) std::reverse(pieces.begin(), pieces.end());
            for (const Segment* segment : pieces) {
                // A segment can cross a line end or the edge of a bidi run; the part inside this
                // run is taken by testing each glyph's cluster below.
                const size_t a = std::max(runStart, segment->start);
                const size_t b = std::min(runEnd, segment->end);
                GlyphRun run;
                run.face = segment->face;
                run.pixels = segment->pixels;
                run.span = segment->span;
                run.rightToLeft = segment->rightToLeft;
                run.x = x;
                run.start = CodePointOf(a);
                run.end = CodePointOf(b);
                const float scale = segment->Scale();
                float pen = 0;
                for (const auto& g : segment->glyphs) {
                    if (g.cluster < a || g.cluster >= b) continue;
                    const float advance = static_cast<float>(g.xAdvance) * scale;
                    run.glyphs.push_back({g.glyph, pen + static_cast<float>(g.xOffset) * scale,
                                          static_cast<float>(g.yOffset) * scale, advance,
                                          g.xAdvance,
                                          static_cast<uint32_t>(CodePointOf(g.cluster))});
                    pen += advance;
                }
                run.width = pen;
                // Must come before the run is moved into the line, as it reads the run's glyphs
                // and x.
                RecordEdges(run, a, b, out, lineIndex);
                x += pen;
                Metrics(line, segment->face, segment->pixels);
                if (!run.glyphs.empty()) line.runs.push_back(std::move(run));
            }
        }
        line.width = x;
        // Trailing spaces and the line break sit at the line's end, in its direction.
        for (size_t i = visibleEnd; i < to; ++i) {
            // Left and right are equal, so Extents passes over these code points while the caret
            // can still stand at them.
            auto& edge = out.edges[CodePointOf(i)];
            edge = {m_rightToLeft ? 0.0f : x, m_rightToLeft ? 0.0f : x, m_rightToLeft, lineIndex};
        }
        return line;
    }

    // Each code point's edges: a cluster's width is shared by the code points it holds, in the
    // run's reading direction.
    void RecordEdges(const GlyphRun& run, size_t a, size_t b, TextLayout& out, size_t lineIndex) {
        // Keyed in logical order, so the next entry tells where a cluster ends, though
        // right-to-left glyphs arrive with falling clusters.
        std::map<size_t, std::pair<float, float>> clusters;  // first code point -> x extent
        float pen = 0;
        for (const auto& g : run.glyphs) {
            const float x0 = pen;
            pen += g.advance;
            // Further glyphs of a cluster widen its extent instead of starting another.
            auto [it, fresh] = clusters.try_emplace(g.cluster, x0, pen);
            if (!fresh) {
                it->second.first = std::min(it->second.first, x0);
                it->second.second = std::max(it->second.second, pen);
            }
        }
        const size_t last = CodePointOf(b);
        const size_t first = CodePointOf(a);
        for (auto it = clusters.begin(); it != clusters.end(); ++it) {
            const size_t from = std::max(it->first, first);
            const auto next = std::next(it);
            const size_t to = next == clusters.end() ? last : std::min(next->first, last);
            if (to <= from) continue;
            const auto [x0, x1] = it->second;
            // A 12-pixel cluster of two code points gives each 6: left to right the first takes 0
            // to 6, right to left it takes 6 to 12.
            const float share = (x1 - x0) / static_cast<float>(to - from);
            for (size_t cp = from; cp < to; ++cp) {
                const float k = static_cast<float>(cp - from);
                TextLayout::Edge edge;
                edge.rightToLeft = run.rightToLeft;
                edge.line = lineIndex;
                edge.left = run.rightToLeft ? run.x + x1 - (k + 1) * share : run.x + x0 + k * share;
                edge.right = edge.left + share;
                out.edges[cp] = edge;
            }
        }
    }

    // A stretch of one direction. Its start and end are logical units of the paragraph, while the
    // runs themselves are listed from left to right.
    struct VisualRun {
        size_t start;
        size_t end;
        bool rightToLeft;
    };

    std::vector<VisualRun> VisualRuns(size_t from, size_t to) const {
        std::vector<VisualRun> runs;
        if (to <= from) return runs;
        UErrorCode status = U_ZERO_ERROR;
        // ICU needs a second object for the line; it refers to data in m_bidi, which must stay
        // alive and unchanged while this one is used.
        BidiPtr line(m_bidi ? ubidi_openSized(static_cast<int32_t>(to - from), 0, &status)
                            : nullptr);
        if (line)
            ubidi_setLine(m_bidi.get(), static_cast<int32_t>(from), static_cast<int32_t>(to),
                          line.get(), &status);
        // Without bidi data the line is still shown, as one run in the paragraph's direction.
        if (!line || U_FAILURE(status)) {
            runs.push_back({from, to, m_rightToLeft});
            return runs;
        }
        const int32_t count = ubidi_countRuns(line.get(), &status);
        for (int32_t i = 0; i < count && U_SUCCESS(status); ++i) {
            int32_t start = 0;
            int32_t length = 0;
            const UBiDiDirection dir = ubidi_getVisualRun(line.get(), i, &start, &length);
            // ICU counts from the line's start, so from is added: a run at 3 of length 4 in a line
            // from 10 covers 13 to 17.
            runs.push_back({from + static_cast<size_t>(start),
                            from + static_cast<size_t>(start + length), dir == UBIDI_RTL});
        }
        return runs;
    }

    // Takes a unit of the paragraph and answers a code point of the whole text; the end of the
    // text gives the total count.
    size_t CodePointOf(size_t unit) const {
        const size_t whole = m_begin + unit;
        if (whole < m_units.codePoint.size()) return m_units.codePoint[whole];
        return m_units.codePoints;
    }

    // Refers to a local of LayOut, so this object must not outlive that call.
    const Units& m_units;
    size_t m_begin;
    const std::vector<LayoutSpan>& m_spans;
    const LayoutOptions& m_options;
    const FontCollection& m_fonts;
    std::u16string m_text;
    std::u16string m_bidiText;  // what the bidi algorithm reads (it keeps a pointer to it)
    // Declared after m_bidiText so that it is destroyed first, while the text it points to still
    // exists.
    BidiPtr m_bidi;
    std::vector<UBiDiLevel> m_levels;
    bool m_rightToLeft = false;
    std::vector<Segment> m_segments;
    std::vector<float> m_advance;
    std::vector<bool> m_clusterStart;
};

}  // namespace

// The loop runs at least once, and once more after a final "\n": empty text gives one empty line,
// and "a\n" gives two lines. Widths take the widest line, heights add up.
TextLayout LayOut(const std::vector<LayoutSpan>& spans, const LayoutOptions& options,
                  const FontCollection& fonts) {
    TextLayout out;
    const Units units = Gather(spans);
    out.length = units.codePoints;
    out.edges.resize(units.codePoints);
    size_t begin = 0;
    while (true) {
        size_t end = units.text.find(u'\n', begin);
        const bool last = end == std::u16string::npos;
        if (last) end = units.text.size();
        // The paragraph keeps its "\n" (edges and line ends count it); bidi and shaping skip it.
        ParagraphLayout(units, begin, end, spans, options, fonts).Run(out);
        if (!last) {
            auto& line = out.lines.back();
            // Extends the line over its "\n", which the paragraph did not see: the first line of
            // "a\n" ends at 2, not 1. The break itself gets a zero-width edge at the line's end.
            line.end = units.codePoint[end] + 1;
            out.edges[units.codePoint[end]] = {line.rightToLeft ? 0.0f : line.width,
                                               line.rightToLeft ? 0.0f : line.width,
                                               line.rightToLeft, out.lines.size() - 1};
        }
        if (last) break;
        begin = end + 1;
    }
    for (const auto& line : out.lines) {
        out.width = std::max(out.width, line.width);
        out.height += line.height;
    }
    return out;
}

// Finds the caret's line and x for the place before code point index, from the edges on either
// side of it. An index past the end is treated as length.
CaretPlace TextLayout::CaretAt(size_t index) const {
    if (lines.empty()) return {};
    const auto leading = [](const Edge& e) {
        return CaretPlace{e.line, e.rightToLeft ? e.right : e.left};
    };
    const auto trailing = [](const Edge& e) {
        return CaretPlace{e.line, e.rightToLeft ? e.left : e.right};
    };
    const auto lineStart = [&](size_t line) {
        return CaretPlace{line, lines[line].rightToLeft ? lines[line].width : 0.0f};
    };
    if (length == 0 || edges.empty()) return lineStart(0);
    index = std::min(index, length);
    if (index < length) {
        const Edge& e = edges[index];
        // The first code point of a line puts the caret at the line's own start, so an index at a
        // wrap shows on the later line.
        if (index == 0 || edges[index - 1].line != e.line) return lineStart(e.line);
        // Within one direction the caret takes the leading edge of the character after it. Where
        // the direction changes, that edge may lie far away, so the caret stays at the trailing
        // edge of the character before: between a Latin "b" and a Hebrew letter, the right side of
        // "b".
        if (edges[index - 1].rightToLeft == e.rightToLeft) return leading(e);
        return trailing(edges[index - 1]);
    }
    const Edge& before = edges[index - 1];
    if (before.line + 1 < lines.size()) return lineStart(lines.size() - 1);  // after a final break
    return trailing(before);
}

// Tries CaretAt for the line's indexes and keeps the nearest, so a point and the caret it yields
// agree in mixed-direction text too. On a tie the lower index stays, and a lineIndex past the end
// means the last line.
size_t TextLayout::IndexAt(size_t lineIndex, float x) const {
    if (lines.empty()) return 0;
    lineIndex = std::min(lineIndex, lines.size() - 1);
    const auto& line = lines[lineIndex];
    // The place after a line's break (or its wrapped end) belongs to the next line.
    const size_t last =
        lineIndex + 1 < lines.size() && line.end > line.start ? line.end - 1 : line.end;
    size_t best = line.start;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (size_t i = line.start; i <= std::min(last, length); ++i) {
        const CaretPlace place = CaretAt(i);
        if (place.line != lineIndex) continue;
        const float distance = std::abs(place.x - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Horizontal pieces covering code points from..to on one line. A single logical range can give
// several pieces where directions mix.
std::vector<std::pair<float, float>> TextLayout::Extents(size_t lineIndex, size_t from,
                                                         size_t to) const {
    std::vector<std::pair<float, float>> pieces;
    for (size_t i = from; i < std::min(to, length); ++i) {
        const Edge& e = edges[i];
        if (e.line != lineIndex || e.right <= e.left) continue;
        // Joins a part that touches the latest piece, on its right in left-to-right text and on
        // its left in right-to-left: 6 to 12 followed by 0 to 6 becomes 0 to 12. The half pixel
        // allows for rounding.
        if (!pieces.empty() && std::abs(pieces.back().second - e.left) < 0.5f)
            pieces.back().second = e.right;
        else if (!pieces.empty() && std::abs(pieces.back().first - e.right) < 0.5f)
            pieces.back().first = e.left;
        else
            pieces.emplace_back(e.left, e.right);
    }
    return pieces;
}

// Auto means that there is no strong letter, as in "12:30" or empty text.
Direction FirstStrongDirection(const std::string& utf8) {
    const std::u16string text = ToUtf16(utf8);
    switch (ubidi_getBaseDirection(reinterpret_cast<const UChar*>(text.data()),
                                   static_cast<int32_t>(text.size()))) {
        case UBIDI_LTR:
            return Direction::LeftToRight;
        case UBIDI_RTL:
            return Direction::RightToLeft;
        default:
            return Direction::Auto;
    }
}

}  // namespace Vantor::Engine::Text
