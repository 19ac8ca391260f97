/*
 * Turns markup into styled runs in one scan from left to right. Text outside angle brackets goes
 * straight to Append, while each '<' goes to HandleAngle, which either changes the parser's state
 * or emits characters as text. Open tags are kept as depth counters and value stacks, which Append
 * reads through Current when text arrives, so a tag affects only what follows it. Nothing is
 * reported as an error: markup that is not understood ends up in the output as plain characters.
 */
#include "platform/engine/ui/RichText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/engine/ui/HtmlColor.h"

namespace Vantor::Engine {

namespace {

// Larger sizes come only from broken or hostile markup; no screen shows such a glyph.
constexpr float k_maxSize = 1000.0f;

// Names are lower-cased before the lookup, so entries must be lower case. Opening and closing
// forms both match, and the text between them is kept.
constexpr std::array<std::string_view, 22> kDroppedTags{
    "smallcaps", "nobr",        "page",  "mark",     "sup",    "sub",        "cspace", "font",
    "indent",    "line-height", "link",  "margin",   "mspace", "pos",        "space",  "sprite",
    "style",     "voffset",     "width", "gradient", "rotate", "font-weight"};

// Works byte by byte. The cast to unsigned char is required because std::tolower is undefined for
// negative char values.
std::string Lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Strips one pair of matching quotes; the size check keeps a lone quote from being taken as both
// ends of a pair.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Accepts the text only if all of it is a finite number: "12" passes, while "12x" and an
// overflowing value give nullopt. The copy supplies the terminating zero that strtof needs and a
// string_view does not promise.
std::optional<float> ParseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<HorizontalAlignment> ParseAlignment(std::string_view value) {
    const std::string v = Lower(value);
    if (v == "left") return HorizontalAlignment::Left;
    if (v == "center") return HorizontalAlignment::Center;
    if (v == "right") return HorizontalAlignment::Right;
    if (v == "justified" || v == "flush") return HorizontalAlignment::Justified;
    return std::nullopt;
}

// The value is a view into the markup, so a Tag must not outlive it; the name is a copy because it
// is lower-cased.
struct Tag {
    bool closing = false;
    std::string name;
    std::string_view value;
};

// Splits "name=value" / "/name"; a tag must start right after '<'.
std::optional<Tag> SplitTag(std::string_view inner) {
    if (inner.empty() || std::isspace(static_cast<unsigned char>(inner.front())))
        return std::nullopt;
    Tag tag;
    if (inner.front() == '/') {
        tag.closing = true;
        inner.remove_prefix(1);
    }
    if (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);  // <br/>
    // The name ends at the first '=' or space; with neither, both finds give npos and the whole
    // text is the name. For "size = '20'" the name is "size" and the value, trimmed and then
    // unquoted, is 20.
    const size_t eq = inner.find('=');
    const size_t nameEnd = std::min(eq, inner.find(' '));
    tag.name = Lower(Trim(inner.substr(0, nameEnd)));
    if (eq != std::string_view::npos) tag.value = Unquote(Trim(inner.substr(eq + 1)));
    if (tag.name.empty()) return std::nullopt;
    return tag;
}

// State of a single parse. Run moves the collected runs out, so use a new instance for each
// markup.
class Parser {
  public:
    explicit Parser(const TextStyle& base) : m_base(base) {}

    std::vector<TextRun> Run(std::string_view markup) {
        size_t i = 0;
        while (i < markup.size()) {
            const size_t lt = markup.find('<', i);
            if (lt == std::string_view::npos) {
                Append(markup.substr(i));
                break;
            }
            Append(markup.substr(i, lt - i));
            // HandleAngle consumes at least one character, which guarantees that the loop
            // advances.
            i = lt + HandleAngle(markup, lt);
        }
        return std::move(m_runs);
    }

  private:
    // Handles the '<' at `at`; returns how many characters it consumed.
    size_t HandleAngle(std::string_view markup, size_t at) {
        const size_t gt = markup.find('>', at + 1);
        const size_t nextLt = markup.find('<', at + 1);
        // Without a '>' before the next '<', this one is literal and scanning resumes right behind
        // it. In "a < b <b>c" the first '<' becomes text and the second still opens bold.
        if (gt == std::string_view::npos || nextLt < gt) {
            Append("<");
            return 1;
        }
        const std::string_view inner = markup.substr(at + 1, gt - at - 1);
        // Inside noparse, complete tags are copied through verbatim, and only the closing tag is
        // interpreted, again ignoring case and outer spaces.
        if (m_noparse) {
            if (Lower(Trim(inner)) == "/noparse") {
                m_noparse = false;
            } else {
                Append(markup.substr(at, gt - at + 1));
            }
            return gt - at + 1;
        }
        const auto tag = SplitTag(inner);
        // Only the '<' is emitted here; the rest of the refused tag comes back through Run as
        // ordinary text. "<foo>x" thus yields "<" and then "foo>x", which Append merges into one
        // run.
        if (!tag || !Apply(*tag)) {
            Append("<");
            return 1;
        }
        return gt - at + 1;
    }

    // Both answer true: the tag was understood.
    static bool Count(int& depth, bool closing) {
        // Nested tags need as many closings as openings. Stopping at zero keeps a stray closing
        // tag from cancelling a later opening one.
        depth = closing ? std::max(0, depth - 1) : depth + 1;
        return true;
    }
    template <class T>
    static bool Pop(std::vector<T>& stack) {
        // A closing tag with nothing open is swallowed rather than shown as text.
        if (!stack.empty()) stack.pop_back();
        return true;
    }

    // Returns false when the tag must appear as text, either because its name is unknown or
    // because its value was refused.
    bool Apply(const Tag& tag) {
        const std::string& n = tag.name;
        if (n == "b") return Count(m_bold, tag.closing);
        if (n == "i") return Count(m_italic, tag.closing);
        if (n == "u") return Count(m_underline, tag.closing);
        if (n == "s") return Count(m_strike, tag.closing);
        if (n == "lowercase") return Count(m_lower, tag.closing);
        if (n == "uppercase" || n == "allcaps") return Count(m_upper, tag.closing);
        if (n == "br") {
            if (!tag.closing) Append("\n");
            return true;
        }
        if (n == "noparse") {
            if (!tag.closing) m_noparse = true;
            return true;
        }
        if (n == "color") return ApplyColor(tag);
        if (n == "alpha") return ApplyAlpha(tag);
        if (n == "size") return ApplySize(tag);
        if (n == "align") return ApplyAlign(tag);
        return std::find(kDroppedTags.begin(), kDroppedTags.end(), n) != kDroppedTags.end();
    }

    bool ApplyColor(const Tag& tag) {
        if (tag.closing) return Pop(m_colors);
        const auto color = TryParseHtmlColor(tag.value);
        if (!color) return false;
        m_colors.push_back(*color);
        return true;
    }

    bool ApplyAlpha(const Tag& tag) {
        if (tag.closing) return Pop(m_alphas);
        // The two digits are appended to a black colour so that the colour parser can read them:
        // "#80" becomes "#00000080", of which only the alpha is kept.
        const auto value =
            tag.value.size() == 3 && tag.value.front() == '#'
                ? TryParseHtmlColor(std::string("#000000") + std::string(tag.value.substr(1)))
                : std::nullopt;
        if (!value) return false;
        m_alphas.push_back(value->a);
        return true;
    }

    bool ApplySize(const Tag& tag) {
        if (tag.closing) return Pop(m_sizes);
        const auto size = ParseSize(tag.value);
        // The check is on the computed size, so "-50" at a current size of 36 gives -14 and the
        // tag is shown as text. A finite number can still overflow when multiplied by the base
        // size, hence the second finiteness test.
        if (!size || !std::isfinite(*size) || *size < 0 || *size > k_maxSize) return false;
        m_sizes.push_back(*size);
        return true;
    }

    // With a base size of 36, "150%" gives 54 and "2em" gives 72, even inside another size tag.
    // "+4" inside that 54 gives 58.
    std::optional<float> ParseSize(std::string_view v) const {
        const float current = m_sizes.empty() ? m_base.size : m_sizes.back();
        if (v.ends_with("%")) {
            const auto n = ParseNumber(v.substr(0, v.size() - 1));
            return n ? std::optional(m_base.size * *n / 100.0f) : std::nullopt;
        }
        if (v.ends_with("em")) {
            const auto n = ParseNumber(v.substr(0, v.size() - 2));
            return n ? std::optional(m_base.size * *n) : std::nullopt;
        }
        if (v.ends_with("px")) v.remove_suffix(2);
        const auto n = ParseNumber(v);
        if (!n) return std::nullopt;
        // The parsed number already carries its sign, so adding it serves for both '+' and '-'.
        if (!v.empty() && (v.front() == '+' || v.front() == '-')) return current + *n;
        return *n;
    }

    bool ApplyAlign(const Tag& tag) {
        if (tag.closing) return Pop(m_aligns);
        const auto align = ParseAlignment(tag.value);
        if (!align) return false;
        m_aligns.push_back(*align);
        return true;
    }

    // Combines the base style with the open tags. Markup can switch bold, italic, underline and
    // strikethrough on, but cannot switch off what the base has on.
    TextStyle Current() const {
        TextStyle s = m_base;
        s.bold = s.bold || m_bold > 0;
        s.italic = s.italic || m_italic > 0;
        s.underline = s.underline || m_underline > 0;
        s.strikethrough = s.strikethrough || m_strike > 0;
        if (!m_colors.empty()) s.color = m_colors.back();
        // Must follow the colour: an open alpha tag replaces the colour's own alpha, whichever of
        // the two was opened first.
        if (!m_alphas.empty()) s.color.a = m_alphas.back();
        if (!m_sizes.empty()) s.size = m_sizes.back();
        if (!m_aligns.empty()) s.alignment = m_aligns.back();
        return s;
    }

    // Letter case is changed in the characters themselves, since a style has no field for it;
    // uppercase wins when both kinds are open. Empty text returns early, so no empty run is
    // created.
    void Append(std::string_view text) {
        if (text.empty()) return;
        std::string chunk(text);
        if (m_upper > 0 || m_lower > 0)
            for (char& c : chunk)
                c = static_cast<char>(m_upper > 0 ? std::toupper(static_cast<unsigned char>(c))
                                                  : std::tolower(static_cast<unsigned char>(c)));
        const TextStyle style = Current();
        // Comparing with the last run joins text across tags that changed nothing: "a<b></b>b"
        // gives the single run "ab".
        if (!m_runs.empty() && m_runs.back().style == style)
            m_runs.back().text += chunk;
        else
            m_runs.push_back({std::move(chunk), style});
    }

    TextStyle m_base;
    int m_bold = 0, m_italic = 0, m_underline = 0, m_strike = 0, m_lower = 0, m_upper = 0;
    bool m_noparse = false;
    std::vector<Color> m_colors;
    std::vector<float> m_alphas;
    std::vector<float> m_sizes;
    std::vector<HorizontalAlignment> m_aligns;
    std::vector<TextRun> m_runs;
};

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view markup, const TextStyle& base) {
    return Parser(base).Run(markup);
}

std::string PlainText(const std::vector<TextRun>& runs) {
    std::string out;
    for (const auto& run : runs) out += run.text;
    return out;
}

}  // namespace Vantor::Engine
