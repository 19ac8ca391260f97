/*
 * Turns a locale name into language, script and region, and joins them back into a tag.
 * ParseLocale first cuts off the '@' modifier and the encoding, then splits the rest at '-' and
 * '_' and sorts the parts by length and kind of character, not against a list of known codes.
 * Cased brings each accepted part into its usual case.
 */
#include "platform/engine/services/SystemLocale.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace Vantor::Engine {

namespace {

// True for empty text too, so callers check the length as well. The unsigned char matters: isalpha
// is undefined for negative char values.
bool AllAlpha(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isalpha(c) != 0; });
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string Cased(std::string_view text, bool upperFirst, bool upperRest) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        const bool upper = i == 0 ? upperFirst : upperRest;
        out[i] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

// glibc modifiers that name a script.
std::string ScriptFromModifier(std::string_view modifier) {
    if (modifier == "latin") return "Latn";
    if (modifier == "cyrillic") return "Cyrl";
    if (modifier == "devanagari") return "Deva";
    return {};
}

}  // namespace

std::string SystemLocale::Tag() const {
    std::string tag = language;
    if (!script.empty()) tag += "-" + script;
    if (!region.empty()) tag += "-" + region;
    return tag;
}

SystemLocale ParseLocale(std::string_view text) {
    std::string_view modifier;
    // The '@' goes first: in "sr_RS.UTF-8@latin", cutting at the dot first would lose the
    // modifier.
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        modifier = text.substr(at + 1);
        text = text.substr(0, at);
    }
    if (const auto dot = text.find('.'); dot != std::string_view::npos) text = text.substr(0, dot);

    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '-' || text[i] == '_') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    SystemLocale locale;
    // "C" is too short and "POSIX" too long to be a language, so both end here.
    if (parts.empty() || parts[0].size() < 2 || parts[0].size() > 3 || !AllAlpha(parts[0])) {
        return {"en", {}, {}};
    }
    locale.language = Cased(parts[0], false, false);
    for (size_t i = 1; i < parts.size(); ++i) {
        const auto part = parts[i];
        // A script counts only before a region. Parts that fit neither test, or come a second
        // time, are skipped.
        if (part.size() == 4 && AllAlpha(part) && locale.script.empty() && locale.region.empty()) {
            locale.script = Cased(part, true, false);
        } else if (((part.size() == 2 && AllAlpha(part)) ||
                    (part.size() == 3 && AllDigits(part))) &&
                   locale.region.empty()) {
            locale.region = Cased(part, true, true);
        }
    }
    // A script given as a subtag wins over the modifier.
    if (locale.script.empty()) locale.script = ScriptFromModifier(modifier);
    return locale;
}

}  // namespace Vantor::Engine
