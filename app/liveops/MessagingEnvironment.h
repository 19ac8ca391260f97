#pragma once
// What the messaging library needs from the device, given by its owner: the clock that judges
// time windows and cooldowns, the settings store, the persistent data folder, the OS actions
// (system browser and web view), the installed-app check and the platform it runs on.
//
// Threading: main thread, like the library.

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/services/Device.h"

namespace Vantor::Engine {
class SettingsStore;
class OsActions;
class WebClient;
}  // namespace Vantor::Engine

namespace Vantor::Dadadez::Messaging {

// Where "now" comes from. The app gives the network-corrected clock; tests a manual one.
class MessagingClock {
  public:
    virtual ~MessagingClock() = default;
    // Unix seconds, UTC.
    virtual int UtcNowSeconds() const = 0;
    // Seconds of real time since the app started.
    virtual double RealtimeSinceStartup() const = 0;
};

// The device's own clock and the engine's real time since start-up.
class SystemMessagingClock final : public MessagingClock {
  public:
    int UtcNowSeconds() const override;
    double RealtimeSinceStartup() const override;
};

// A clock that moves only when told to.
class ManualMessagingClock final : public MessagingClock {
  public:
    int UtcNowSeconds() const override { return utcNow; }
    double RealtimeSinceStartup() const override { return sinceStartup; }
    void Advance(int seconds) {
        utcNow += seconds;
        sinceStartup += seconds;
    }
    int utcNow = 1'700'000'000;
    double sinceStartup = 0;
};

struct MessagingEnvironment {
    std::shared_ptr<const MessagingClock> clock;
    std::shared_ptr<Engine::SettingsStore> settings;
    // The persistent data folder, without a trailing separator.
    std::string persistentDataPath;
    std::shared_ptr<Engine::OsActions> os;
    // Whether an Android package is installed; empty asks the plug-in
    // "com.vantor.ZadJavaUtils".isAppInstalled through the current Java bridge.
    std::function<bool(const std::string& packageName)> isAppInstalled;
    Engine::RuntimePlatform platform = Engine::RuntimePlatform::Android;
    // The app's own version, dotted integers, for the posts' version filters.
    std::string appVersion = "1.0.0";
    // Null: the process-wide client.
    Engine::WebClient* webClient = nullptr;

    // The device kit the host provided (settings, data folder, OS actions, device platform) and
    // the device clock.
    static MessagingEnvironment FromDeviceKit();
};

}  // namespace Vantor::Dadadez::Messaging
