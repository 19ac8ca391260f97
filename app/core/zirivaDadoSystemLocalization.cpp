// Localisation operations of the app system.
#include <charconv>

#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/Device.h"
#include "platform/engine/services/Localization.h"

namespace Vantor {

namespace {

// The current language's translation, right-to-left fixed.
std::optional<std::string> Lookup(const std::string& term) {
    // A null table means no current language is available; callers get the same empty result as
    // for an empty term, so each of them needs its own fallback.
    const auto* table = zirivaDadoSystem::CurrentLocalization();
    if (term.empty() || !table) return std::nullopt;
    return table->GetTranslation(term);
}

struct FormatError {
    std::string message;
};

// Positional formatting with {index[,alignment][:format]} items and {{ / }} escapes; the format
// part is ignored since every argument is already text.
std::variant<std::string, FormatError> FormatPositional(const std::string& format,
                                                        const std::vector<std::string>& args) {
    // The scan copies plain characters and jumps over whole items. Doubled braces are tested
    // before an item is parsed, so "{{0}}" comes out as the text "{0}", and a lone "}" fails the
    // whole format.
    static const FormatError kBadFormat{"Input string was not in a correct format."};
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            return kBadFormat;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        // The first "}" ends the item, so "}}" is not read as an escape inside one.
        const size_t close = format.find('}', i + 1);
        if (close == std::string::npos) return kBadFormat;
        const std::string item = format.substr(i + 1, close - i - 1);
        // With digits to the end this is npos, and the substr below then takes the whole item.
        // "{}" and "{x}" both leave no digits and are refused.
        const size_t digitsEnd = item.find_first_not_of("0123456789");
        const std::string digits = item.substr(0, digitsEnd);
        if (digits.empty()) return kBadFormat;
        size_t index = 0;
        // The text is known to be digits here, so the conversion can fail only when the number is
        // too large for size_t.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), index).ec != std::errc{})
            return kBadFormat;
        // For "{0,-5:N2}" the rest is ",-5:N2", the colon sits at 3, the alignment is "-5" and
        // ":N2" is left over. Without a colon the alignment runs to the end and nothing is left.
        int width = 0;
        std::string rest = digitsEnd == std::string::npos ? "" : item.substr(digitsEnd);
        if (!rest.empty() && rest[0] == ',') {
            const size_t end = rest.find(':');
            const std::string align = rest.substr(1, end == std::string::npos ? end : end - 1);
            const auto r = std::from_chars(align.data(), align.data() + align.size(), width);
            // The number must use up the whole alignment text: "{0,}" and "{0,5x}" are both
            // refused.
            if (align.empty() || r.ec != std::errc{} || r.ptr != align.data() + align.size())
                return kBadFormat;
            rest = end == std::string::npos ? "" : rest.substr(end);
        }
        // Whatever follows the index and alignment has to be a format part, so "{0x}" is refused,
        // while ":N2" passes and is then dropped.
        if (!rest.empty() && rest[0] != ':') return kBadFormat;
        // This check must come before the access below: with two arguments, 0 and 1 are valid and
        // "{2}" ends in this error.
        if (index >= args.size())
            return FormatError{
                "Index (zero based) must be greater than or equal to zero and less than the size "
                "of the argument list."};
        const std::string& arg = args[index];
        // A positive width pads on the left and a negative one on the right: "Bob" gives "  Bob"
        // for {0,5} and "Bob  " for {0,-5}. Text already as long as the width is never cut.
        const size_t pad = static_cast<size_t>(std::abs(width));
        if (width > 0 && arg.size() < pad) out.append(pad - arg.size(), ' ');
        out += arg;
        if (width < 0 && arg.size() < pad) out.append(pad - arg.size(), ' ');
        // Continues from the closing brace; the loop's own increment then steps past it.
        i = close;
    }
    return out;
}

}  // namespace

// A missing term shows up on screen as the marker text from OnStringNotFound. Use
// GetTranslationIfAvailable where the input may be plain text rather than a term.
std::string zirivaDadoSystem::GetTranslation(const std::string& localisationTerm) {
    if (auto found = Lookup(localisationTerm)) return *found;
    return OnStringNotFound(localisationTerm);
}

std::string zirivaDadoSystem::OnStringNotFound(const std::string& term) {
    // An empty term is not treated as missing: it gives empty text and no warning.
    if (term.empty()) return {};
    Engine::Log::Warning("Missing String: " + term);
    return "STRING_NOT_FOUND";
}

// Falls back to the input itself and logs nothing, which lets GetFormattedTranslation pass names
// or numbers through it unchanged.
std::string zirivaDadoSystem::GetTranslationIfAvailable(const std::string& localisationTerm) {
    if (localisationTerm.empty()) return {};
    if (auto found = Lookup(localisationTerm)) return *found;
    return localisationTerm;
}

std::string zirivaDadoSystem::GetFormattedTranslation(
    const std::string& localisationTerm,
    const std::vector<std::optional<std::string>>& parameters) {
    // An untranslated term serves as the format itself, so a caller may pass a literal such as
    // "{0} of {1}".
    const std::string format = Lookup(localisationTerm).value_or(localisationTerm);
    std::vector<std::string> args;
    args.reserve(parameters.size());
    // Parameters may be terms too and are translated where possible. A null one becomes empty text
    // but keeps its place, so the later indexes still match.
    for (const auto& p : parameters) args.push_back(p ? GetTranslationIfAvailable(*p) : "");
    auto result = FormatPositional(format, args);
    // A bad format is logged and returned unformatted, with its items still visible, so the caller
    // gets text in either case.
    if (auto* failure = std::get_if<FormatError>(&result)) {
        Engine::Log::Error("failure formatting: " + format);
        Engine::Log::Error(" " + failure->message);
        return format;
    }
    return std::get<std::string>(std::move(result));
}

std::string zirivaDadoSystem::GetSystemLanguage() {
    const auto* device = CurrentDevice();
    // Without a device the language is "en", with no script.
    const auto locale = device ? device->Locale() : Engine::SystemLocale{"en", {}, {}};
    // Chinese is split by script into the codes that getLanguageNameFromCode lists; with another
    // script or none it stays plain "zh". Other languages drop their script here.
    if (locale.language == "zh") {
        if (locale.script == "Hans") return "zh_cn";
        if (locale.script == "Hant") return "zh_tw";
        return "zh";
    }
    return locale.language;
}

Engine::Term zirivaDadoSystem::getLanguageNameFromCode(const std::string& lang_code) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"en", "Language_names/English"},
        {"fr", "Language_names/French"},
        {"de", "Language_names/German"},
        {"it", "Language_names/Italian"},
        {"es", "Language_names/Spanish"},
        {"pt_pt", "Language_names/Portuguese"},
        {"ru", "Language_names/Russian"},
        {"pl", "Language_names/Polish"},
        {"ar", "Language_names/Arabic"},
        {"ja", "Language_names/Japanese"},
        {"ko", "Language_names/Korean"},
        {"zh_cn", "Language_names/Chinese (Simplified)"},
        {"zh_tw", "Language_names/Chinese (Traditional)"},
    };
    // The match is exact, including case, and gives a translation term rather than a finished
    // name. A code without a row, such as plain "zh", yields a default Term.
    for (const auto& [code, term] : kNames)
        if (lang_code == code) return Engine::Term{term};
    return Engine::Term{};
}

}  // namespace Vantor
