/*
 * Small adapters that let components reach the app system, the support desk and the web client
 * through interfaces held by the runtime. Those built on the app system or the support desk look
 * up its instance on every call instead of storing it, so they can be provided before it exists.
 * When it is absent they fall back to a default answer or a log line.
 */
#include "app/host/HostDependencies.h"
#include "app/social/SocialManager.h"

#include <algorithm>
#include <cctype>

#include "app/core/zirivaDadoSystem.h"
#include "app/support/SupportDeskManager.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/services/DeviceKit.h"

namespace Vantor {

namespace {

constexpr const char* kCredentialsClass = "com.vantor.CredentialsPlugin";

// Read from the current device kit at each call; without a device the answer is false.
bool OnAndroid() {
    const auto device = Engine::DeviceKit::Current().device;
    return device && device->Platform() == Engine::RuntimePlatform::Android;
}

}  // namespace

bool AppSystemUserStatus::IsUserValidated() const {
    const auto* system = zirivaDadoSystem::Instance();
    return system && system->isUserValidated();
}

PluginGameLinks::PluginGameLinks(std::shared_ptr<Engine::JavaBridge> bridge)
    : m_bridge(std::move(bridge)) {}

// The app system answers whenever it exists. The bridge is only the fallback, and a failed bridge
// call is logged and reported as not installed.
bool PluginGameLinks::IsAppInstalled(const std::string& packageName) const {
    if (auto* system = zirivaDadoSystem::Instance()) return system->IsAppInstalled(packageName);
    if (!m_bridge || !OnAndroid()) return false;
    const auto installed =
        m_bridge->CallStatic<bool>(kCredentialsClass, "isInstalled", packageName);
    // The result carries either a value or an error, so Value() is read only after this check.
    if (!installed) {
        Engine::Log::Error("isInstalled failed: " + installed.Error());
        return false;
    }
    return installed.Value();
}

std::string PluginGameLinks::AddVendorIDToURL(const std::string& url) const {
    if (const auto* system = zirivaDadoSystem::Instance()) return system->AddVendorIDToURL(url);
    Engine::Url::Parts parts;
    // A link counts as promotional only if it splits, has a host and gives gamePromoted a value:
    // "gamePromoted=1" qualifies, "gamePromoted=" does not.
    const bool promotional =
        !url.empty() && Engine::Url::Split(url, parts) && !parts.host.empty() &&
        !Engine::Url::QueryValue(parts.query, "gamePromoted").value_or("").empty();
    if (!promotional) return url;
    const auto* system = zirivaDadoSystem::Instance();
    const std::string vendorId = system ? system->GetVendorId().value_or("") : std::string{};
    return SetURLParam(url, "vendorId", vendorId);
}

std::string SetURLParam(const std::string& url, const std::string& key, const std::string& value) {
    if (url.empty()) return url;
    return Engine::Url::WithQueryValue(url, key, value, true);
}

void AppSystemFriendInvites::AddDeepLinkFriendRequest(const std::string& userId) {
    if (auto* system = zirivaDadoSystem::Instance()) {
        // Queued before CheckDeepLinks below, which could not find the request otherwise.
        system->AddDeepLinkFriendRequest(userId);
        // Opened while the app runs, it is sent now (once a user is ready), not at the next
        // focus change.
        if (auto* social = SocialManager::Instance()) social->CheckDeepLinks();
        return;
    }
    Engine::Log::Warning("Friend requests from links not available: invitation of " + userId +
                         " dropped");
}

void AppSystemPushRegistration::UploadPushToken() {
    // The result of the upload is dropped, so callers learn nothing about its outcome.
    if (auto* system = zirivaDadoSystem::Instance()) {
        (void)system->PushFcmToken({}, {}, true);
        return;
    }
    Engine::Log::Debug("Push-token upload not available");
}

void SupportDeskArticles::ShowFAQs() {
    auto* desk = SupportDeskManager::Instance();
    // The desk can exist without an SDK, so both are checked.
    if (desk && desk->HasSdk()) {
        desk->ShowFAQS();
        return;
    }
    Engine::Log::Debug("Support desk not available: FAQs not shown");
}

// Needs no SDK check: it reads the desk's own count, or 0 without a desk.
int SupportDeskArticles::UnreadReplies() const {
    const auto* desk = SupportDeskManager::Instance();
    return desk ? desk->UnreadMessageCount() : 0;
}

// True means the request was handed to the desk, not that the article is on screen.
bool SupportDeskArticles::ShowFAQByPublishId(const std::string& publishId) {
    auto* desk = SupportDeskManager::Instance();
    if (!desk || !desk->HasSdk() || publishId.empty()) return false;
    desk->ShowFAQByPublishId(publishId);
    return true;
}

void WebClientCookieJar::ClearCookies() {
    Engine::WebClient::Shared().ClearCookies();
}

// Takes over the bridge handle and passes it to PluginGameLinks, its one user here.
void ProvideHostDependencies(Engine::Runtime& runtime, std::shared_ptr<Engine::JavaBridge> bridge) {
    runtime.Provide<UserStatus>(std::make_shared<AppSystemUserStatus>());
    runtime.Provide<GameLinks>(std::make_shared<PluginGameLinks>(std::move(bridge)));
    runtime.Provide<FriendInvites>(std::make_shared<AppSystemFriendInvites>());
    runtime.Provide<PushRegistration>(std::make_shared<AppSystemPushRegistration>());
    runtime.Provide<SupportArticles>(std::make_shared<SupportDeskArticles>());
    runtime.Provide<CookieJar>(std::make_shared<WebClientCookieJar>());
}

}  // namespace Vantor
