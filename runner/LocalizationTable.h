#pragma once
// The localisation table of the runner: content/localization/<code>.json, one language current.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace Vantor::Runner {

class LocalizationTable {
  public:
    // Loads `<folder>/<language>.json`, falling back to English; false when neither loads.
    bool Load(const std::filesystem::path& folder, const std::string& language);
    std::optional<std::string> Translate(const std::string& term) const;
    const std::string& Language() const { return m_language; }

  private:
    bool LoadFile(const std::filesystem::path& file);
    std::map<std::string, std::string, std::less<>> m_terms;
    std::string m_language;
};

}  // namespace Vantor::Runner
