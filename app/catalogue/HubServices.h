#pragma once
// What the hub needs from the device, the OS and later subsystems, as replaceable hooks.
//
// The runner wires these to the engine's device and OS services and to the app system's link,
// push and support-desk operations; tests replace them. A hook left empty logs what it would have
// done, so a scene without those services still runs.
//
// Threading: set on the main thread before the hub scene loads; called on the main thread.

#include <functional>
#include <string>

#include "platform/engine/core/Event.h"

namespace Vantor {

struct HubAlert {
    std::string title;
    std::string message;
    std::string button;
};

struct HubServices {
    // --- device and OS
    // The app's own version, as the store knows it.
    std::function<std::string()> appVersion;
    std::function<std::string()> launchUrl;
    std::function<void(const std::string&)> openUrl;
    // `onDismissed` runs once when the dialog's button is pressed.
    std::function<void(const HubAlert&, std::function<void()> onDismissed)> showAlert;
    std::function<void()> clearCookies;

    // --- app system and support desk
    std::function<bool()> isUserValidated;
    std::function<void(const std::string& userId)> addDeepLinkFriendRequest;
    std::function<void()> uploadPushToken;
    std::function<void(float delaySeconds)> requestNotificationPermissions;
    std::function<void()> showFAQs;
    std::function<void(const std::string& publishId)> showFAQByPublishId;

    // The engine's deep-link-activated notification, raised with each address opened.
    Engine::Event<const std::string&> deepLinkActivated;

    static HubServices& Get();
    // Empties every hook and handler (tests, and a runner that rewires).
    void Reset();
};

}  // namespace Vantor
