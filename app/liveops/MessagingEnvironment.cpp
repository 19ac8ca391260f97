/*
 * Builds the library's environment from the engine services current at the time of the call, with
 * a clock that reads the system time and the engine's time since start-up.
 */
#include "app/liveops/MessagingEnvironment.h"

#include <chrono>

#include "platform/engine/core/Time.h"
#include "platform/engine/services/Services.h"

namespace Vantor::Dadadez::Messaging {

int SystemMessagingClock::UtcNowSeconds() const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

double SystemMessagingClock::RealtimeSinceStartup() const {
    return Engine::Time::realtimeSinceStartup();
}

MessagingEnvironment MessagingEnvironment::FromServices() {
    const auto services = Engine::Services::Current();
    MessagingEnvironment env;
    env.clock = std::make_shared<SystemMessagingClock>();
    env.settings = services.settings;
    env.os = services.os;
    // Without these services the path stays empty and the platform keeps its Android default.
    if (services.dataFolder) env.persistentDataPath = services.dataFolder->PersistentDataPath();
    if (services.device) env.platform = services.device->Platform();
    return env;
}

}  // namespace Vantor::Dadadez::Messaging
