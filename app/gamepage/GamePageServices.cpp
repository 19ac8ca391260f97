/*
 * Keeps one shared set of hooks for link and plug-in operations and builds the page's helpers on
 * it. Account state and opening addresses are passed on to HubServices instead.
 */
#include "app/gamepage/GamePageServices.h"

#include "app/catalogue/HubServices.h"
#include "platform/engine/net/Url.h"

namespace Vantor {

GamePageServices& GamePageServices::Get() {
    // Created on the first call with both hooks empty; every caller then shares this one object.
    static GamePageServices services;
    return services;
}

namespace GamePage {

bool IsUserValidated() {
    return HubServices::Get().IsUserValidated();
}

std::string GetURLParam(const std::string& url, const std::string& key) {
    Engine::Url::Parts parts;
    if (url.empty() || !Engine::Url::Split(url, parts) || parts.host.empty()) return {};
    return Engine::Url::QueryValue(parts.query, key).value_or("");
}

bool IsAppInstalled(const std::string& packageName) {
    const auto& hook = GamePageServices::Get().isAppInstalled;
    // The hook is tested first because calling an empty std::function throws.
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
