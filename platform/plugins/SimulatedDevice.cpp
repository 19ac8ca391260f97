/*
 * Answers questions about installed packages from system/packages.json, a JSON object with one
 * entry per package name. Each method opens a short-lived SharedStore on that file, so several
 * objects or processes on one folder agree without shared memory. The studio's app table is fixed
 * data and says nothing about what is installed.
 */
#include "platform/plugins/SimulatedDevice.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/engine/services/Files.h"
#include "platform/plugins/SharedStore.h"

namespace Vantor::Plugins {

// Built once on first use and kept until the program ends, so the reference stays valid. The
// columns cannot be derived from each other: "harbor" belongs to com.vantor.harborheroes and
// "vnplus" to com.vantor.plus.
const std::vector<StudioApp>& StudioApps() {
    static const std::vector<StudioApp> apps{
        {"vnplus", "com.vantor.plus", "vantorplus://"},
        {"skyfarm", "com.vantor.skyfarm", "skyfarm://"},
        {"gemrush", "com.vantor.gemrush", "gemrush://"},
        {"tinyknights", "com.vantor.tinyknights", "tinyknights://"},
        {"harbor", "com.vantor.harborheroes", "harborheroes://"},
        {"puzzlepaws", "com.vantor.puzzlepaws", "puzzlepaws://"},
        {"nitrodrift", "com.vantor.nitrodrift", "nitrodrift://"},
        {"moonbakery", "com.vantor.moonbakery", "moonbakery://"},
        {"zenblocks", "com.vantor.zenblocks", "zenblocks://"},
        {"pirategold", "com.vantor.pirategold", "pirategold://"},
        {"dinodash", "com.vantor.dinodash", "dinodash://"},
        {"galaxycafe", "com.vantor.galaxycafe", "galaxycafe://"},
        {"wordgrove", "com.vantor.wordgrove", "wordgrove://"},
        {"snowpeak", "com.vantor.snowpeak", "snowpeak://"},
        {"candycove", "com.vantor.candycove", "candycove://"},
        {"robobuddies", "com.vantor.robobuddies", "robobuddies://"},
        {"mysticmaze", "com.vantor.mysticmaze", "mysticmaze://"},
        {"fishfolk", "com.vantor.fishfolk", "fishfolk://"},
        {"cityspark", "com.vantor.cityspark", "cityspark://"},
        {"petparade", "com.vantor.petparade", "petparade://"},
        {"jungleloop", "com.vantor.jungleloop", "jungleloop://"},
        {"legacyquest", "com.vantor.legacyquest", "legacyquest://"},
        {"beachball", "com.vantor.beachball", "beachball://"},
        {"oldtown", "com.vantor.oldtown", "oldtown://"},
    };
    return apps;
}

// The hub is installed only when the package file is missing. Uninstalling the hub leaves the file
// in place, so reopening the folder does not bring it back.
SimulatedDevice::SimulatedDevice(std::filesystem::path dir) : m_dir(std::move(dir)) {
    if (!std::filesystem::exists(PackagesFile())) Install(std::string(kHubPackage));
}

std::filesystem::path SimulatedDevice::AppDataDir(std::string_view package) const {
    return m_dir / "apps" / Engine::Files::SafeFolderName(package);
}

// The names are the keys of the document, which the JSON library keeps sorted, so the order is
// alphabetical and not that of installation.
std::vector<std::string> SimulatedDevice::InstalledPackages() const {
    std::vector<std::string> out;
    const auto json = SharedStore(PackagesFile(), 0644).Read();
    for (const auto& [name, entry] : json.items()) out.push_back(name);
    return out;
}

// Reads the file again on each call and compares whole names, with case.
bool SimulatedDevice::IsInstalled(std::string_view package) const {
    const auto all = InstalledPackages();
    return std::find(all.begin(), all.end(), package) != all.end();
}

bool SimulatedDevice::Install(const std::string& package, const std::string& referrer) {
    if (package.empty()) return false;
    return SharedStore(PackagesFile(), 0644).Update([&](nlohmann::json& json) {
        // The nested braces make the object {"referrer": ...}, which replaces the old entry.
        // Installing again without a referrer therefore clears the earlier one.
        json[package] = {{"referrer", referrer}};
    });
}

// Removing a package that is not there still saves the file and answers true. The app's data
// folder is left alone.
bool SimulatedDevice::Uninstall(const std::string& package) {
    return SharedStore(PackagesFile(), 0644).Update([&](nlohmann::json& json) {
        json.erase(package);
    });
}

// An absent package, a malformed entry and an empty referrer all give "", so callers cannot tell
// them apart.
std::string SimulatedDevice::InstallReferrer(std::string_view package) const {
    const auto json = SharedStore(PackagesFile(), 0644).Read();
    const auto it = json.find(std::string(package));
    if (it == json.end() || !it->is_object()) return {};
    const auto ref = it->find("referrer");
    return ref != it->end() && ref->is_string() ? ref->get<std::string>() : std::string();
}

}  // namespace Vantor::Plugins
