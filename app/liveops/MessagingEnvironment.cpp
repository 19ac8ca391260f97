/*
 * Supplies the messaging library with the real device's clock and services. Time in Unix seconds
 * comes from the system clock, and time since start-up from the engine. FromDeviceKit collects
 * what the host has provided; a missing data folder or device leaves that field's default, while
 * the installed-app check, app version and web client are left for the owner to set.
 */
#include "app/liveops/MessagingEnvironment.h"

#include <chrono>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/services/DeviceKit.h"

namespace Vantor::Dadadez::Messaging {

int SystemMessagingClock::UtcNowSeconds() const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

double SystemMessagingClock::RealtimeSinceStartup() const {
    return Engine::Time::realtimeSinceStartup();
}

MessagingEnvironment MessagingEnvironment::FromDeviceKit() {
    MessagingEnvironment env;
    env.clock = std::make_shared<SystemMessagingClock>();
    env.settings = Engine::Runtime::ShareProvided<Engine::SettingsStore>();
    env.os = Engine::Runtime::ShareProvided<Engine::OsActions>();
    if (const auto* folder = Engine::Runtime::FindProvided<Engine::DataFolder>())
        env.persistentDataPath = folder->PersistentDataPath();
    if (const auto* device = Engine::Runtime::FindProvided<Engine::Device>())
        env.platform = device->Platform();
    return env;
}

}  // namespace Vantor::Dadadez::Messaging
