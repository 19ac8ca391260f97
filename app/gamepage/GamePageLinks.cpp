/*
 * Forwards the page's account, installed-app and link questions to interfaces provided to the
 * runtime, and reads query values out of links.
 */
#include "app/gamepage/GamePageLinks.h"

#include "app/core/AppDependencies.h"
#include "app/core/AppServices.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/services/DeviceKit.h"

namespace Vantor::GamePage {

bool IsUserValidated(const Engine::Component& page) {
    return page.runtime().Require<UserStatus>().IsUserValidated();
}

// An unsplittable address, a missing host and an absent key all give an empty string, so callers
// cannot tell them from a key with an empty value. A query of gamePromoted=abc gives "abc" for
// gamePromoted.
std::string GetURLParam(const std::string& url, const std::string& key) {
    Engine::Url::Parts parts;
    if (url.empty() || !Engine::Url::Split(url, parts) || parts.host.empty()) return {};
    return Engine::Url::QueryValue(parts.query, key).value_or("");
}

bool IsAppInstalled(const Engine::Component& page, const std::string& packageName) {
    return page.runtime().Require<GameLinks>().IsAppInstalled(packageName);
}

std::string AddVendorIDToURL(const Engine::Component& page, const std::string& url) {
    return page.runtime().Require<GameLinks>().AddVendorIDToURL(url);
}

void OpenURL(const std::string& url) {
    if (auto* os = Engine::Runtime::FindProvided<Engine::OsActions>()) return os->OpenUrl(url);
    // Reached only when no OsActions is provided, since the line above returns.
    AppServices::MissingService("Cannot open " + url);
}

}  // namespace Vantor::GamePage
