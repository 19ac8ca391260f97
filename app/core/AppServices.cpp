/*
 * Answers components' questions about the device and the host from what was provided to their
 * runtime. Of insists on a provided AppServices, while the other lookups accept a missing one and
 * fall back to a default. The two back-key functions work as a pair through a stored frame number,
 * so a screen on top has to consume the key before the screens under it ask in that frame.
 */
#include "app/core/AppServices.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/services/DeviceKit.h"

namespace Vantor {

std::chrono::year_month_day SystemLocalDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 1 becomes February
    // 2024.
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

AppServices& AppServices::Of(const Engine::Component& component) {
    return component.runtime().Require<AppServices>();
}

bool AppServices::IsOnline(const Engine::Component& component) {
    const auto* services = component.runtime().Find<AppServices>();
    // Without services or a network object the answer is online, so a bare host does not show
    // offline screens.
    return !services || !services->network || services->network->IsOnline();
}

std::filesystem::path AppServices::DataDir(const Engine::Runtime& runtime) {
    const auto* folder = runtime.Find<Engine::DataFolder>();
    return folder ? folder->Root() : std::filesystem::path{};
}

bool AppServices::BackKeyPressedThisFrame(const Engine::Runtime& runtime) {
    const auto* device = runtime.Find<Engine::Device>();
    if (!device || !device->BackKeyPressedThisFrame()) return false;
    const auto* services = runtime.Find<AppServices>();
    // A key taken in frame 120 is hidden for the rest of that frame; in frame 121 the stored
    // number no longer matches, so no reset is needed.
    return !services || services->backKeyTakenInFrame != Engine::Time::frameCount();
}

bool AppServices::BackKeyPressedThisFrame(const Engine::Component& component) {
    return BackKeyPressedThisFrame(component.runtime());
}

void AppServices::ConsumeBackKey(Engine::Runtime& runtime) {
    if (auto* services = runtime.Find<AppServices>())
        services->backKeyTakenInFrame = Engine::Time::frameCount();
}

void AppServices::MissingService(const std::string& what) {
    Engine::Log::MissingDependency(what);
}

}  // namespace Vantor
