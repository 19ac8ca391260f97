#pragma once
// The localisation table: terms with one translation per language, and the current language.
//
// Content format (see content/localization/README.md): one file per language,
// content/localization/<code>.json = {"language": "<code>", "name": "...", "rightToLeft": bool,
// "terms": {"<term>": "<text>", ...}}.
// Threading: load and change the language on the main thread; look-ups may come from any thread
// (a lock guards the table). LanguageChanged is raised on the thread that changed the language.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Event.h"
#include "platform/engine/core/Expected.h"

namespace Vantor::Engine {

class Localization {
  public:
    struct Language {
        std::string code;
        std::string name;
        bool rightToLeft = false;
        std::map<std::string, std::string, std::less<>> terms;
    };

    // Loads every <code>.json of `folder`; a bad file is logged and skipped. Returns how many
    // languages were loaded. Until SetCurrentLanguage is called, the current language is "en"
    // when loaded, else the first code in alphabetical order.
    size_t LoadFolder(const std::filesystem::path& folder);
    // Parses one language document and adds it; a document that does not read fails with
    // "CORRUPT" and says which field is wrong.
    Expected<void> LoadLanguage(std::string_view json);
    void AddLanguage(Language language);
    // In every loaded language that has both terms, `term` takes the translation of `from`
    // (a host's own wording of an app text). Returns how many languages changed.
    size_t UseTranslationOf(std::string_view term, std::string_view from);

    std::vector<std::string> AvailableLanguages() const;
    bool HasLanguage(std::string_view code) const;
    std::string CurrentLanguage() const;
    // False (and no change) for a language that is not loaded.
    bool SetCurrentLanguage(std::string_view code);
    bool IsRightToLeft() const;
    // Whether look-ups fix right-to-left texts for a renderer that lays text out left to right
    // only (FixRightToLeft). On by default; a host whose renderer shapes and orders text itself
    // turns it off, so that no text is reversed twice.
    void SetRightToLeftFixing(bool fix);
    bool rightToLeftFixing() const;

    // The translation in the current language, right-to-left fixed when that language is
    // right-to-left, `fixRightToLeft` is set and the table fixes texts. False, with `out`
    // untouched, when the term has no translation: callers log their own "missing" warning.
    bool TryGetTranslation(std::string_view term, std::string& out,
                           bool fixRightToLeft = true) const;
    std::optional<std::string> GetTranslation(std::string_view term,
                                              bool fixRightToLeft = true) const;
    bool HasTerm(std::string_view term) const;
    // Every term of the current language, for tools and tests.
    std::vector<std::string> Terms() const;

    Event<const std::string&> LanguageChanged;

  private:
    const Language* Current() const;  // under m_mutex

    mutable std::mutex m_mutex;
    std::map<std::string, Language, std::less<>> m_languages;
    std::string m_current;
    bool m_explicitlyChosen = false;
    bool m_fixRightToLeft = true;
};

}  // namespace Vantor::Engine
