#include "app/gamepage/GamePageServices.h"

#include "app/catalogue/HubServices.h"
#include "app/catalogue/HubUrl.h"

namespace Vantor {

GamePageServices& GamePageServices::Get() {
    static GamePageServices services;
    return services;
}

namespace GamePage {

bool IsUserValidated() {
    return HubServices::Get().IsUserValidated();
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
    HubServices::Get().OpenUrl(url);
}

}  // namespace GamePage

}  // namespace Vantor
