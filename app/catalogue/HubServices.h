#pragma once
// What the hub needs from the device, the OS and later subsystems.
//
// Each operation uses its hook when one is set (tests, a host that rewires), else the engine's
// device and OS services and the app system; what neither provides is logged, so a scene without
// those services still runs.
//
// Threading: hooks are set on the main thread before the hub scene loads; every operation is
// called on the main thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/core/Event.h"

namespace Vantor::Engine {
class Device;
class PermissionRequest;
}  // namespace Vantor::Engine

namespace Vantor {

struct HubAlert {
    std::string title;
    std::string message;
    std::string button;
};

struct HubServices {
    // --- hooks (empty: the platform's service)
    // The app's own version, as the store knows it.
    std::function<std::string()> appVersion;
    std::function<std::string()> launchUrl;
    std::function<void(const std::string&)> openUrl;
    // `onDismissed` runs once when the dialog's button is pressed.
    std::function<void(const HubAlert&, std::function<void()> onDismissed)> showAlert;
    std::function<void()> clearCookies;
    std::function<bool()> isUserValidated;
    std::function<void(const std::string& userId)> addDeepLinkFriendRequest;
    std::function<void()> uploadPushToken;
    std::function<void()> requestNotificationPermissions;
    std::function<void()> showFAQs;
    std::function<void(const std::string& publishId)> showFAQByPublishId;

    // Raised with each address opened, besides the device's own deep-link notification.
    Engine::Event<const std::string&> deepLinkActivated;

    static HubServices& Get();
    // Empties every hook and handler (tests, and a runner that rewires).
    void Reset();

    // --- operations
    // The hook's version, else the "appStoreVersion" setting, else the app system's version.
    std::string AppVersion() const;
    std::string LaunchUrl() const;
    void OpenUrl(const std::string& url) const;
    void ShowAlert(const HubAlert& alert, std::function<void()> onDismissed) const;
    void ClearCookies() const;
    bool IsUserValidated() const;
    void AddDeepLinkFriendRequest(const std::string& userId) const;
    void UploadPushToken() const;
    // Asks the OS at once; the hub delays the call itself.
    void RequestNotificationPermissions() const;
    void ShowFAQs() const;
    // False when no support desk can show the article.
    bool ShowFAQByPublishId(const std::string& publishId) const;

    // The device of the running app, null when none is installed.
    static std::shared_ptr<Engine::Device> Device();
};

}  // namespace Vantor
