#include "app/gamepage/GamePageServices.h"

#include "app/catalogue/HubServices.h"
#include "app/catalogue/HubUrl.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Log.h"

namespace Vantor {

GamePageServices& GamePageServices::Get() {
    static GamePageServices services;
    return services;
}

namespace GamePage {

bool IsUserValidated() {
    if (const auto& hook = HubServices::Get().isUserValidated) return hook();
    const auto* system = zirivaDadoSystem::Instance();
    return system && system->user && system->user->emailVerified;
}

std::string GetURLParam(const std::string& url, const std::string& key) {
    HubUrl::Parts parts;
    if (url.empty() || !HubUrl::Split(url, parts) || parts.host.empty()) return {};
    return HubUrl::QueryValue(parts.query, key).value_or("");
}

bool IsAppInstalled(const std::string& packageName) {
    const auto& hook = GamePageServices::Get().isAppInstalled;
    return hook && hook(packageName);
}

std::string AddVendorIDToURL(const std::string& url) {
    const auto& hook = GamePageServices::Get().addVendorIDToURL;
    return hook ? hook(url) : url;
}

void OpenURL(const std::string& url) {
    if (const auto& open = HubServices::Get().openUrl)
        open(url);
    else
        Engine::Log::Warning("Cannot open " + url);
}

}  // namespace GamePage

}  // namespace Vantor
