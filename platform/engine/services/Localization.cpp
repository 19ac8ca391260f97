/*
 * Parses JSON language documents into a table keyed by language code and answers look-ups in the
 * current language. A folder's files are read in path order, each text is checked field by field
 * without the lock, and AddLanguage alone puts the finished result into the table. Look-ups go
 * through Current(), which expects its caller to hold m_mutex. That mutex is not recursive, so
 * code holding it must not call another method that locks.
 */
#include "platform/engine/services/Localization.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/RightToLeft.h"

namespace Vantor::Engine {

namespace {

// Accepts 1 to 16 ASCII letters, digits, '-' or '_': "pt-BR" passes, "en.US" is refused for its
// dot. The ranges are spelled out so that the C locale has no say in the result.
bool IsLanguageCode(std::string_view code) {
    if (code.empty() || code.size() > 16) return false;
    for (const char c : code) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The text names only the faulty field; LoadFolder puts the file's path before it when it logs the
// failure.
Unexpected<Failure> Refuse(std::string text) {
    return Fail("CORRUPT", std::move(text));
}

}  // namespace

// Fills a local Language and adds it only after the last check, so a refused document leaves the
// table as it was. Fields other than the four read here are ignored.
Expected<void> Localization::LoadLanguage(std::string_view text) {
    const auto doc = ParseJsonText(text);
    if (doc.is_discarded() || !doc.is_object()) return Refuse("not a JSON object");
    Language language;
    const auto code = doc.find("language");
    // The type test must come before get<std::string>(), which throws on a value that is not text.
    if (code == doc.end() || !code->is_string() || !IsLanguageCode(code->get<std::string>())) {
        return Refuse("\"language\" must be a language code");
    }
    language.code = code->get<std::string>();
    // "name" and "rightToLeft" may be absent and then keep their defaults, but a present field of
    // the wrong type refuses the whole document.
    if (const auto name = doc.find("name"); name != doc.end()) {
        if (!name->is_string()) return Refuse("\"name\" must be text");
        language.name = name->get<std::string>();
    }
    if (const auto rtl = doc.find("rightToLeft"); rtl != doc.end()) {
        if (!rtl->is_boolean()) return Refuse("\"rightToLeft\" must be true or false");
        language.rightToLeft = rtl->get<bool>();
    }
    const auto terms = doc.find("terms");
    if (terms == doc.end() || !terms->is_object()) return Refuse("\"terms\" must be an object");
    for (const auto& [term, translation] : terms->items()) {
        // One term that is not text refuses the language, rather than loading it with a gap.
        if (!translation.is_string()) return Refuse("term \"" + term + "\" is not text");
        language.terms.emplace(term, translation.get<std::string>());
    }
    AddLanguage(std::move(language));
    return {};
}

// A language whose code is already loaded is replaced whole: terms found only in the earlier one
// are gone, not merged.
void Localization::AddLanguage(Language language) {
    const std::lock_guard lock(m_mutex);
    // The key needs its own copy because the call below moves `language`, its code included, into
    // the map.
    auto code = language.code;
    m_languages.insert_or_assign(std::move(code), std::move(language));
    // Until a language is chosen, English when present, else the first code in order.
    if (!m_explicitlyChosen) {
        // The map holds at least the language just added, so begin() is valid. Adding "fr", "de"
        // and "en" in turn makes each current in turn; a later "da" leaves "en". LanguageChanged
        // is not raised for these switches.
        m_current = m_languages.find("en") != m_languages.end() ? "en" : m_languages.begin()->first;
    }
}

// Copies the text as it stands now. Loading a language again later replaces its terms and so
// undoes the change for that language.
size_t Localization::UseTranslationOf(std::string_view term, std::string_view from) {
    const std::lock_guard lock(m_mutex);
    size_t changed = 0;
    for (auto& [code, language] : m_languages) {
        const auto source = language.terms.find(from);
        const auto target = language.terms.find(term);
        // Both terms must exist: a missing `term` is not created, and a missing `from` leaves the
        // text as it was.
        if (source == language.terms.end() || target == language.terms.end()) continue;
        target->second = source->second;
        ++changed;
    }
    return changed;
}

// Counts accepted files, not distinct languages: two files with the same code count twice, and the
// later path wins. m_mutex is not held here, since AddLanguage takes it for each file.
size_t Localization::LoadFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    if (ec) {
        Log::Error("Localization: cannot read " + folder.string() + ": " + ec.message());
        return 0;
    }
    std::sort(files.begin(), files.end());  // "en" before "fr": a stable first language
    size_t loaded = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Catches a file that could not be opened. An empty file gets past this test and is
        // refused by LoadLanguage instead.
        if (!in) {
            Log::Error("Localization: skipping " + file.string() + ": cannot be read");
            continue;
        }
        if (const auto added = LoadLanguage(text.str()); !added) {
            Log::Error("Localization: skipping " + file.string() + ": " + added.error().message);
            continue;
        }
        ++loaded;
    }
    return loaded;
}

// The codes come out sorted, as the map orders them.
std::vector<std::string> Localization::AvailableLanguages() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> codes;
    for (const auto& [code, language] : m_languages) codes.push_back(code);
    return codes;
}

bool Localization::HasLanguage(std::string_view code) const {
    const std::lock_guard lock(m_mutex);
    return m_languages.find(code) != m_languages.end();
}

std::string Localization::CurrentLanguage() const {
    const std::lock_guard lock(m_mutex);
    return m_current;
}

// Choosing the language that is already current succeeds without raising LanguageChanged.
bool Localization::SetCurrentLanguage(std::string_view code) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_languages.find(code) == m_languages.end()) return false;
        // Set even when the language does not change, so the choice sticks: with only "fr" loaded,
        // choosing "fr" keeps it current when "en" is added later.
        m_explicitlyChosen = true;
        if (m_current == code) return true;
        m_current = std::string(code);
    }
    // Raised after the lock is released, so that a handler can look up texts in the new language
    // without deadlocking.
    LanguageChanged.Invoke(std::string(code));
    return true;
}

// The pointer leads into m_languages, where AddLanguage may overwrite the entry, so use it only
// while m_mutex is held. Null before the first language is added.
const Localization::Language* Localization::Current() const {
    const auto it = m_languages.find(m_current);
    return it == m_languages.end() ? nullptr : &it->second;
}

bool Localization::IsRightToLeft() const {
    const std::lock_guard lock(m_mutex);
    const auto* language = Current();
    return language && language->rightToLeft;
}

// Takes effect at the next look-up, as the table keeps its texts unfixed.
void Localization::SetRightToLeftFixing(bool fix) {
    const std::lock_guard lock(m_mutex);
    m_fixRightToLeft = fix;
}

bool Localization::rightToLeftFixing() const {
    const std::lock_guard lock(m_mutex);
    return m_fixRightToLeft;
}

bool Localization::TryGetTranslation(std::string_view term, std::string& out,
                                     bool fixRightToLeft) const {
    const std::lock_guard lock(m_mutex);
    const auto* language = Current();
    if (!language) return false;
    const auto it = language->terms.find(term);
    if (it == language->terms.end()) return false;
    // The fix is applied to the returned text on each look-up and never stored, so repeated
    // look-ups cannot reverse a text twice.
    out = fixRightToLeft && m_fixRightToLeft && language->rightToLeft ? FixRightToLeft(it->second)
                                                                      : it->second;
    return true;
}

// Tells a missing term (nullopt) from one whose translation is an empty text.
std::optional<std::string> Localization::GetTranslation(std::string_view term,
                                                        bool fixRightToLeft) const {
    std::string text;
    if (!TryGetTranslation(term, text, fixRightToLeft)) return std::nullopt;
    return text;
}

bool Localization::HasTerm(std::string_view term) const {
    const std::lock_guard lock(m_mutex);
    const auto* language = Current();
    return language && language->terms.find(term) != language->terms.end();
}

std::vector<std::string> Localization::Terms() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> terms;
    if (const auto* language = Current()) {
        for (const auto& [term, text] : language->terms) terms.push_back(term);
    }
    return terms;
}

}  // namespace Vantor::Engine
