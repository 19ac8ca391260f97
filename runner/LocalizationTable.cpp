/*
 * Reads one language's terms from a JSON file into a map, with English as the second choice, and
 * answers lookups from it.
 */
#include "runner/LocalizationTable.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/engine/core/Log.h"

namespace Vantor::Runner {

bool LocalizationTable::LoadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return false;
    const auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    // A parse failure yields a discarded value, which is no object and ends here too. Checking
    // before the clear keeps the previous table when a load fails.
    if (!doc.is_object() || !doc.contains("terms") || !doc["terms"].is_object()) {
        Engine::Log::Error("Localization: " + file.string() + " is not a language table");
        return false;
    }
    m_terms.clear();
    for (const auto& [term, text] : doc["terms"].items())
        if (text.is_string()) m_terms.emplace(term, text.get<std::string>());
    // Without a "language" entry the file name decides: de.json gives "de".
    m_language = doc.value("language", file.stem().string());
    return true;
}

bool LocalizationTable::Load(const std::filesystem::path& folder, const std::string& language) {
    if (LoadFile(folder / (language + ".json"))) return true;
    return LoadFile(folder / "en.json");
}

std::optional<std::string> LocalizationTable::Translate(const std::string& term) const {
    const auto it = m_terms.find(term);
    if (it == m_terms.end()) return std::nullopt;
    return it->second;
}

}  // namespace Vantor::Runner
