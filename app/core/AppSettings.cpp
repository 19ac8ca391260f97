/*
 * Loads the app's settings from one JSON object into an AppSettings. Load starts from the defaults
 * and overwrites a member when its key holds a usable value, so a damaged entry costs that entry
 * alone.
 */
#include "app/core/AppSettings.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"

namespace Vantor {

namespace {

// Leaves out untouched when the key is absent or holds something other than text, such as a number
// or null. The key is matched whole: "geoip.host" is one name with a dot in it, not a path into a
// nested object.
void ReadString(const nlohmann::json& doc, const char* key, std::string& out) {
    if (const auto it = doc.find(key); it != doc.end() && it->is_string())
        out = it->get<std::string>();
}

}  // namespace

AppSettings AppSettings::Load(const std::filesystem::path& file) {
    AppSettings settings;
    std::ifstream in(file);
    if (!in) {
        Engine::Log::Error("App settings not found: " + file.string());
        return settings;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto doc = Engine::ParseJsonText(text);
    if (!doc.is_object()) {
        Engine::Log::Error("App settings are not a JSON object: " + file.string());
        return settings;
    }
    ReadString(doc, "subAgreement", settings.subAgreement);
    ReadString(doc, "privacyLink", settings.privacyLink);
    ReadString(doc, "geoip.host", settings.geoipHost);
    ReadString(doc, "geoip.token", settings.geoipToken);
    ReadString(doc, "appStoreVersion", settings.appStoreVersion);
    ReadString(doc, "invite.page", settings.invitation.page);
    ReadString(doc, "invite.googleStoreAppId", settings.invitation.googleStoreAppId);
    ReadString(doc, "invite.appleStoreAppId", settings.invitation.appleStoreAppId);
    ReadString(doc, "invite.applePackageName", settings.invitation.applePackageName);
    ReadString(doc, "invite.dynamicLinkId", settings.invitation.dynamicLinkId);
    ReadString(doc, "invite.webPC", settings.invitation.webPC);
    ReadString(doc, "credentials.savedKey", settings.savedKey);
    ReadString(doc, "supportDesk.platformId", settings.supportDeskPlatformId);
    ReadString(doc, "supportDesk.domain", settings.supportDeskDomain);
    ReadString(doc, "time.url", settings.timeServiceUrl);
    // A list becomes one comma-separated text and entries that are not text are skipped: ["a", 5,
    // "b"] gives "a,b". A plain text value takes the else branch and is copied as it stands.
    if (const auto urls = doc.find("backend.urls"); urls != doc.end() && urls->is_array()) {
        for (const auto& url : *urls) {
            if (!url.is_string()) continue;
            // Tests the text built so far, not the position in the list, so a skipped first entry
            // leaves no leading comma.
            if (!settings.backendUrls.empty()) settings.backendUrls += ",";
            settings.backendUrls += url.get<std::string>();
        }
    } else {
        ReadString(doc, "backend.urls", settings.backendUrls);
    }
    return settings;
}

}  // namespace Vantor
