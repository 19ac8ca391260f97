#pragma once
// The app's built-in addresses and keys, read from content/settings/app.json.

#include <filesystem>
#include <string>

namespace Vantor {

struct AppSettings {
    std::string subAgreement;
    std::string privacyLink;
    // The country-lookup host; empty means the backend's functions host.
    std::string geoipHost;
    std::string geoipToken;
    // The version the store offers, compared with the required version by the hub.
    std::string appStoreVersion;
    // The reliable clock's time service; empty means the backend's "/time".
    std::string timeServiceUrl;

    // Missing or malformed files leave the defaults and log an error; an absent key keeps its
    // default.
    static AppSettings Load(const std::filesystem::path& file);
};

}  // namespace Vantor
