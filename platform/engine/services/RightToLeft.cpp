/*
 * Turns UTF-8 text from logical (reading) order into the display order that a strictly
 * left-to-right renderer needs. FixRightToLeft hands one line at a time to FixLine, which decodes
 * it to code points, shapes Arabic letters, groups marks with their bases, reverses the order and
 * encodes the result again. Shaping has to come before reversal, because the joined form of a
 * letter depends on its neighbours in logical order. No state is kept between calls.
 */
#include "platform/engine/services/RightToLeft.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Vantor::Engine {

namespace {

using CodePoint = char32_t;
constexpr CodePoint k_replacement = 0xFFFD;

// Never fails: a byte that starts no valid sequence yields one U+FFFD. Example: C3 A9 has a
// two-byte lead with payload 3, so the result is (3 << 6) | 0x29 = U+00E9.
std::vector<CodePoint> Decode(std::string_view text) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        CodePoint cp = length == 1   ? lead
                       : length == 2 ? lead & 0x1F
                       : length == 3 ? lead & 0x0F
                                     : lead & 0x07;
        // The length check must precede the loop, which reads the continuation bytes; a sequence
        // cut off by the end of the text is invalid.
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Smallest code point allowed for each sequence length, which rejects overlong forms: C0
        // 80 decodes to 0, below the two-byte minimum of 0x80. Surrogates and values above
        // U+10FFFF are rejected with them.
        static constexpr std::array<CodePoint, 5> k_minimum = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (cp < k_minimum[static_cast<size_t>(length)] || cp > 0x10FFFF ||
                      (cp >= 0xD800 && cp <= 0xDFFF))) {
            valid = false;
        }
        out.push_back(valid ? cp : k_replacement);
        // After a bad sequence only one byte is skipped, so a valid character right behind a
        // broken lead byte is still decoded.
        i += valid ? static_cast<size_t>(length) : 1;
    }
    return out;
}

// Inverse of Decode for one code point. Example: U+05D0 gives 0xC0 | 0x17 and 0x80 | 0x10, the
// bytes D7 90.
void Encode(CodePoint cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool InRange(CodePoint cp, CodePoint low, CodePoint high) {
    return cp >= low && cp <= high;
}

// These digits lie inside the Arabic block but read left to right, so they need a test of their
// own.
bool IsArabicIndicDigit(CodePoint cp) {
    return InRange(cp, 0x0660, 0x0669) || InRange(cp, 0x06F0, 0x06F9);
}

// Marks attach to the letter before them: Neighbour looks past them when joining letters, and
// Clusters keeps them with their base.
bool IsCombiningMark(CodePoint cp) {
    return InRange(cp, 0x0300, 0x036F) || InRange(cp, 0x0591, 0x05BD) || cp == 0x05BF ||
           InRange(cp, 0x05C1, 0x05C2) || InRange(cp, 0x05C4, 0x05C5) || cp == 0x05C7 ||
           InRange(cp, 0x0610, 0x061A) || InRange(cp, 0x064B, 0x065F) || cp == 0x0670 ||
           InRange(cp, 0x06D6, 0x06DC) || InRange(cp, 0x06DF, 0x06E4) ||
           InRange(cp, 0x06E7, 0x06E8) || InRange(cp, 0x06EA, 0x06ED);
}

// Digits are excluded first because the first range contains them. The last two ranges cover the
// presentation forms, so letters already replaced by ShapeArabic still classify as right to left.
bool IsRightToLeft(CodePoint cp) {
    if (IsArabicIndicDigit(cp)) return false;
    return InRange(cp, 0x0590, 0x08FF) || InRange(cp, 0xFB1D, 0xFDFF) ||
           InRange(cp, 0xFE70, 0xFEFF);
}

enum class Kind { RightToLeft, LeftToRight, Number, Neutral };

Kind Classify(CodePoint cp) {
    if (IsRightToLeft(cp)) return Kind::RightToLeft;
    if ((cp >= '0' && cp <= '9') || IsArabicIndicDigit(cp)) return Kind::Number;
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z')) return Kind::LeftToRight;
    // Below 0xC0 only ASCII letters and digits, handled above, are not neutral. 0xD7 and 0xF7 are
    // the multiplication and division signs, which sit among the Latin-1 letters.
    if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7 || InRange(cp, 0x2000, 0x206F) ||
        InRange(cp, 0x3000, 0x303F) || cp == k_replacement) {
        return Kind::Neutral;
    }
    return Kind::LeftToRight;
}

// Reversal puts an opening bracket where a closing one belongs. With A and B as Hebrew letters,
// "A(B)" reversed is ")B(A"; swapping each bracket gives "(B)A".
CodePoint Mirror(CodePoint cp) {
    switch (cp) {
        case '(':
            return ')';
        case ')':
            return '(';
        case '[':
            return ']';
        case ']':
            return '[';
        case '{':
            return '}';
        case '}':
            return '{';
        case '<':
            return '>';
        case '>':
            return '<';
        case 0x00AB:
            return 0x00BB;
        case 0x00BB:
            return 0x00AB;
        default:
            return cp;
    }
}

// Presentation forms: isolated, final, initial, medial (0 when the letter has no such form).
struct Forms {
    CodePoint letter;
    // The slot order is relied on by index: JoinsBackward reads slot 1, JoinsForward slot 2, and
    // ShapeArabic computes the index. Slot 0 must be filled, as it is the fallback.
    std::array<CodePoint, 4> forms;
};

constexpr CodePoint k_lam = 0x0644;

// Zeros in the last two slots mark letters that do not connect to the following one, such as alef
// 0x0627. The elongation character 0x0640 keeps its shape but joins on both sides, so its slots
// all hold itself.
constexpr Forms k_arabicForms[] = {
    {0x0621, {0xFE80, 0, 0, 0}},
    {0x0622, {0xFE81, 0xFE82, 0, 0}},
    {0x0623, {0xFE83, 0xFE84, 0, 0}},
    {0x0624, {0xFE85, 0xFE86, 0, 0}},
    {0x0625, {0xFE87, 0xFE88, 0, 0}},
    {0x0626, {0xFE89, 0xFE8A, 0xFE8B, 0xFE8C}},
    {0x0627, {0xFE8D, 0xFE8E, 0, 0}},
    {0x0628, {0xFE8F, 0xFE90, 0xFE91, 0xFE92}},
    {0x0629, {0xFE93, 0xFE94, 0, 0}},
    {0x062A, {0xFE95, 0xFE96, 0xFE97, 0xFE98}},
    {0x062B, {0xFE99, 0xFE9A, 0xFE9B, 0xFE9C}},
    {0x062C, {0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0}},
    {0x062D, {0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4}},
    {0x062E, {0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8}},
    {0x062F, {0xFEA9, 0xFEAA, 0, 0}},
    {0x0630, {0xFEAB, 0xFEAC, 0, 0}},
    {0x0631, {0xFEAD, 0xFEAE, 0, 0}},
    {0x0632, {0xFEAF, 0xFEB0, 0, 0}},
    {0x0633, {0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4}},
    {0x0634, {0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8}},
    {0x0635, {0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC}},
    {0x0636, {0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0}},
    {0x0637, {0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4}},
    {0x0638, {0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8}},
    {0x0639, {0xFEC9, 0xFECA, 0xFECB, 0xFECC}},
    {0x063A, {0xFECD, 0xFECE, 0xFECF, 0xFED0}},
    {0x0640, {0x0640, 0x0640, 0x0640, 0x0640}},
    {0x0641, {0xFED1, 0xFED2, 0xFED3, 0xFED4}},
    {0x0642, {0xFED5, 0xFED6, 0xFED7, 0xFED8}},
    {0x0643, {0xFED9, 0xFEDA, 0xFEDB, 0xFEDC}},
    {0x0644, {0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0}},
    {0x0645, {0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4}},
    {0x0646, {0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8}},
    {0x0647, {0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC}},
    {0x0648, {0xFEED, 0xFEEE, 0, 0}},
    {0x0649, {0xFEEF, 0xFEF0, 0, 0}},
    {0x064A, {0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4}},
    {0x067E, {0xFB56, 0xFB57, 0xFB58, 0xFB59}},
    {0x0686, {0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D}},
    {0x0698, {0xFB8A, 0xFB8B, 0, 0}},
    {0x06A9, {0xFB8E, 0xFB8F, 0xFB90, 0xFB91}},
    {0x06AF, {0xFB92, 0xFB93, 0xFB94, 0xFB95}},
    {0x06CC, {0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF}},
};

// Lam followed by one of these alefs becomes one ligature: isolated, final.
struct LamAlef {
    CodePoint alef;
    CodePoint isolated;
    CodePoint final;
};
constexpr LamAlef k_lamAlef[] = {
    {0x0622, 0xFEF5, 0xFEF6},
    {0x0623, 0xFEF7, 0xFEF8},
    {0x0625, 0xFEF9, 0xFEFA},
    {0x0627, 0xFEFB, 0xFEFC},
};

const Forms* FormsOf(CodePoint cp) {
    for (const auto& entry : k_arabicForms) {
        if (entry.letter == cp) return &entry;
    }
    return nullptr;
}

const LamAlef* LamAlefOf(CodePoint alef) {
    for (const auto& entry : k_lamAlef) {
        if (entry.alef == alef) return &entry;
    }
    return nullptr;
}

// A letter connects to the one after it exactly when it has an initial form. Null, meaning a
// character outside the table such as a space, joins nothing.
bool JoinsForward(const Forms* f) {
    return f && f->forms[2] != 0;
}
bool JoinsBackward(const Forms* f) {
    return f && f->forms[1] != 0;
}

// The nearest letter before/after `i`, skipping combining marks; npos when none.
size_t Neighbour(const std::vector<CodePoint>& text, size_t i, int step) {
    // The index is signed so that stepping back from 0 gives -1 and ends the loop.
    for (auto j = static_cast<std::ptrdiff_t>(i) + step;
         j >= 0 && j < static_cast<std::ptrdiff_t>(text.size()); j += step) {
        if (!IsCombiningMark(text[static_cast<size_t>(j)])) return static_cast<size_t>(j);
    }
    return std::string_view::npos;
}

// Expects logical order. Example: 0x0628 0x0627 becomes 0xFE91 (initial, joined to the next) and
// 0xFE8E (final, joined to the previous).
std::vector<CodePoint> ShapeArabic(const std::vector<CodePoint>& text) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const Forms* forms = FormsOf(text[i]);
        if (!forms) {
            out.push_back(text[i]);
            continue;
        }
        const size_t prev = Neighbour(text, i, -1);
        const size_t next = Neighbour(text, i, +1);
        // A join needs both sides to allow it. Neighbours are read from `text`, not `out`, because
        // the table is keyed by base letters and would not find a form already substituted.
        const bool joinPrev = prev != std::string_view::npos && JoinsForward(FormsOf(text[prev])) &&
                              JoinsBackward(forms);
        if (text[i] == k_lam && next != std::string_view::npos) {
            if (const LamAlef* ligature = LamAlefOf(text[next])) {
                out.push_back(joinPrev ? ligature->final : ligature->isolated);
                // Marks between the lam and the alef stay with the ligature.
                for (size_t k = i + 1; k < next; ++k) out.push_back(text[k]);
                // Moves to the alef, and the loop's increment then steps past it, so it is not
                // emitted a second time.
                i = next;
                continue;
            }
        }
        const bool joinNext = next != std::string_view::npos && JoinsForward(forms) &&
                              JoinsBackward(FormsOf(text[next]));
        const size_t form = joinPrev && joinNext ? 3 : joinNext ? 2 : joinPrev ? 1 : 0;
        out.push_back(forms->forms[form] ? forms->forms[form] : forms->forms[0]);
    }
    return out;
}

// The unit of reversal. Its code points stay in logical order, so marks still follow their base
// after the line is turned round.
struct Cluster {
    std::vector<CodePoint> codePoints;
    Kind kind;
};

// A mark with nothing before it starts a cluster of its own, so no cluster is empty.
std::vector<Cluster> Clusters(const std::vector<CodePoint>& text) {
    std::vector<Cluster> clusters;
    for (const CodePoint cp : text) {
        if (IsCombiningMark(cp) && !clusters.empty()) {
            clusters.back().codePoints.push_back(cp);
        } else {
            clusters.push_back({{cp}, Classify(cp)});
        }
    }
    return clusters;
}

bool IsLeftToRightOrNumber(Kind kind) {
    return kind == Kind::LeftToRight || kind == Kind::Number;
}

std::string FixLine(std::string_view line) {
    const auto decoded = Decode(line);
    // The original bytes are returned here without being re-encoded.
    if (std::none_of(decoded.begin(), decoded.end(), IsRightToLeft)) return std::string(line);
    const auto clusters = Clusters(ShapeArabic(decoded));

    // Items in logical order; a left-to-right run is one item that keeps its order.
    struct Item {
        size_t first;
        size_t last;  // inclusive
        bool run;
    };
    std::vector<Item> items;
    // Both branches advance `i` themselves.
    for (size_t i = 0; i < clusters.size();) {
        if (!IsLeftToRightOrNumber(clusters[i].kind)) {
            items.push_back({i, i, false});
            ++i;
            continue;
        }
        size_t last = i;
        for (size_t j = i + 1; j < clusters.size(); ++j) {
            if (clusters[j].kind == Kind::RightToLeft) break;
            // `last` moves only on a letter or number, so trailing neutrals stay out of the run.
            // For "3.5 " before a Hebrew letter the run covers clusters 0 to 2, and the space
            // becomes its own item.
            if (IsLeftToRightOrNumber(clusters[j].kind)) last = j;
        }
        items.push_back({i, last, true});
        i = last + 1;
    }

    std::string out;
    out.reserve(line.size());
    // Items go backwards, clusters inside an item forwards. With A and B as Hebrew letters, "AB
    // 12" comes out as "12 BA".
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        for (size_t c = item->first; c <= item->last; ++c) {
            const auto& cluster = clusters[c];
            const bool mirror = !item->run && cluster.kind == Kind::Neutral;
            for (const CodePoint cp : cluster.codePoints) Encode(mirror ? Mirror(cp) : cp, out);
        }
    }
    return out;
}

}  // namespace

// Uses the same test as FixLine, so false means FixRightToLeft would return the text unchanged.
// Arabic-Indic digits alone do not count.
bool ContainsRightToLeft(std::string_view utf8) {
    const auto decoded = Decode(utf8);
    return std::any_of(decoded.begin(), decoded.end(), IsRightToLeft);
}

std::string FixRightToLeft(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t start = 0;
    for (;;) {
        // Searching raw bytes is enough, since in UTF-8 the newline byte never occurs inside a
        // longer sequence. Empty lines and a trailing newline are preserved.
        const size_t end = utf8.find('\n', start);
        out += FixLine(utf8.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace Vantor::Engine
