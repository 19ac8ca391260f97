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
    // The friend invitation link: its page and query values.
    struct Invitation {
        std::string page;
        std::string googleStoreAppId;
        std::string appleStoreAppId;
        std::string applePackageName;
        std::string dynamicLinkId;
        std::string webPC;
    } invitation;
    // The credentials cipher's AES-128 key, Base64 of 16 bytes; the studio's other apps on the
    // device use the same key. Never logged.
    std::string savedKey;
    // The support desk's account: the vendor's 52-character platform id and the desk's domain.
    std::string supportDeskPlatformId;
    std::string supportDeskDomain;
    // The reliable clock's time service; empty means the backend's "/time".
    std::string timeServiceUrl;
    // Addresses of equal backend instances, comma-separated ("backend.urls": a text or a list of
    // texts); the app moves to the next when one cannot be reached. Empty: the simulator's own.
    std::string backendUrls;

    // Missing or malformed files leave the defaults and log an error; an absent key keeps its
    // default.
    static AppSettings Load(const std::filesystem::path& file);
};

}  // namespace Vantor
