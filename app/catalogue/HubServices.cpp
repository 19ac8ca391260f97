/*
 * Gives the hub a single place to reach the app and the platform. Apart from Device, each service
 * method first tries a hook that can be set from outside, and a set hook takes over the call
 * completely. Without one, the method turns to an engine service or the app's own state where it
 * has such a fallback, and otherwise logs a message or returns an empty or false result.
 */
#include "app/catalogue/HubServices.h"

#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/services/Services.h"

namespace Vantor {

using Engine::Log::Debug;
using Engine::Log::Warning;

HubServices& HubServices::Get() {
    // Built on the first call and kept until the program exits, so hooks stay set until they are
    // replaced or Reset runs.
    static HubServices services;
    return services;
}

// A hook added to the class needs its line here as well, or it would survive a reset.
void HubServices::Reset() {
    appVersion = nullptr;
    launchUrl = nullptr;
    openUrl = nullptr;
    showAlert = nullptr;
    clearCookies = nullptr;
    isUserValidated = nullptr;
    addDeepLinkFriendRequest = nullptr;
    uploadPushToken = nullptr;
    requestNotificationPermissions = nullptr;
    showFAQs = nullptr;
    showFAQByPublishId = nullptr;
    deepLinkActivated.Clear();
}

std::shared_ptr<Engine::Device> HubServices::Device() {
    return Engine::Services::Current().device;
}

std::string HubServices::AppVersion() const {
    if (appVersion) return appVersion();
    // An empty store version counts as not set and lets the system's version number through.
    if (const auto& version = AppServices::Get().appSettings.appStoreVersion; !version.empty())
        return version;
    return zirivaDadoSystem::GetVersionNumber();
}

std::string HubServices::LaunchUrl() const {
    if (launchUrl) return launchUrl();
    const auto device = Device();
    return device ? device->LaunchUrl() : std::string{};
}

void HubServices::OpenUrl(const std::string& url) const {
    // Returning the void call ends the method here, so the platform does not open the URL a second
    // time.
    if (openUrl) return openUrl(url);
    if (const auto os = Engine::Services::Current().os) return os->OpenUrl(url);
    Warning("Cannot open " + url);
}

void HubServices::ShowAlert(const HubAlert& alert, std::function<void()> onDismissed) const {
    if (showAlert) return showAlert(alert, std::move(onDismissed));
    if (const auto os = Engine::Services::Current().os)
        return os->ShowAlert({alert.title, alert.message, alert.button}, std::move(onDismissed));
    // On this path only the log gets the text and onDismissed is not run, so callers cannot count
    // on it to continue.
    Warning("Alert not available: " + alert.title + " - " + alert.message);
}

void HubServices::ClearCookies() const {
    if (clearCookies) return clearCookies();
    Engine::WebClient::Shared().ClearCookies();
}

bool HubServices::IsUserValidated() const {
    if (isUserValidated) return isUserValidated();
    const auto* system = zirivaDadoSystem::Instance();
    // Checked from left to right: a missing system or user gives false before emailVerified is
    // read.
    return system && system->user && system->user->emailVerified;
}

void HubServices::AddDeepLinkFriendRequest(const std::string& userId) const {
    if (addDeepLinkFriendRequest) return addDeepLinkFriendRequest(userId);
    Warning("Friend requests from links not available: invitation of " + userId + " dropped");
}

void HubServices::UploadPushToken() const {
    if (uploadPushToken) return uploadPushToken();
    Debug("Push-token upload not available");
}

void HubServices::RequestNotificationPermissions() const {
    if (requestNotificationPermissions) return requestNotificationPermissions();
    const auto os = Engine::Services::Current().os;
    if (!os) {
        Debug("Notification permission request not available");
        return;
    }
    // The prompt's answer is the push subsystem's to read; asking again is harmless.
    if (os->NotificationPermission() == Engine::NotificationPermissionStatus::NotRequested)
        os->RequestNotificationPermission();
}

void HubServices::ShowFAQs() const {
    if (showFAQs) return showFAQs();
    Debug("Support desk not available: FAQs not shown");
}

// The result tells whether a hook took the request, so a caller can choose another way on false.
// True does not mean that an FAQ was found, as the hook reports nothing back.
bool HubServices::ShowFAQByPublishId(const std::string& publishId) const {
    if (!showFAQByPublishId) return false;
    showFAQByPublishId(publishId);
    return true;
}

}  // namespace Vantor
