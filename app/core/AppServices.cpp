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
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

AppServices& AppServices::Of(const Engine::Component& component) {
    return component.runtime().Require<AppServices>();
}

bool AppServices::IsOnline(const Engine::Component& component) {
    const auto* services = component.runtime().Find<AppServices>();
    return !services || !services->network || services->network->IsOnline();
}

// The installed set keeps these alive until the next Install, which only the bootstrap does.
Engine::SettingsStore* AppServices::Settings() {
    return Engine::Runtime::FindProvided<Engine::SettingsStore>();
}

Engine::Device* AppServices::Device() {
    return Engine::Runtime::FindProvided<Engine::Device>();
}

Engine::Localization* AppServices::Localization() {
    return Engine::Runtime::FindProvided<Engine::Localization>();
}

std::filesystem::path AppServices::DataDir() {
    const auto* folder = Engine::Runtime::FindProvided<Engine::DataFolder>();
    return folder ? folder->Root() : std::filesystem::path{};
}

namespace {
int64_t g_backKeyConsumedInFrame = -1;
}

bool AppServices::BackKeyPressedThisFrame() {
    const auto* device = Device();
    return device && device->BackKeyPressedThisFrame() &&
           g_backKeyConsumedInFrame != Engine::Time::frameCount();
}

void AppServices::ConsumeBackKey() {
    g_backKeyConsumedInFrame = Engine::Time::frameCount();
}

void AppServices::MissingService(const std::string& what) {
    Engine::Log::MissingDependency(what);
}

}  // namespace Vantor
