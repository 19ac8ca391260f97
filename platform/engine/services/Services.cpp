/*
 * Holds one process-wide set of service pointers, which is read and replaced as a whole under a
 * mutex. CreateDesktop only builds a set; it becomes current through Install or a ScopedServices,
 * and reaches a Runtime's components through ProvideServices.
 */
#include "platform/engine/services/Services.h"

#include <mutex>

#include <utility>
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {

namespace {
std::mutex g_mutex;
Services g_current;
}  // namespace

Services Services::Current() {
    // The pointers are copied under the lock, so a concurrent Install cannot release a service
    // halfway through the copy.
    const std::lock_guard lock(g_mutex);
    return g_current;
}

void Services::Install(Services services) {
    Services previous;
    {
        const std::lock_guard lock(g_mutex);
        previous = std::exchange(g_current, std::move(services));
    }
    // `previous` is released here, outside the lock, in case its destructors look services up.
}

Services::Desktop Services::CreateDesktop(const DesktopServicesOptions& options) {
    // An explicit deviceFolder wins; deviceName matters only when it is empty.
    const auto folder = options.deviceFolder.empty()
                            ? DataFolder::DefaultDeviceFolder(options.deviceName)
                            : options.deviceFolder;
    Desktop desktop;
    desktop.device = std::make_shared<DesktopDevice>(options.device);
    desktop.os = std::make_shared<DesktopOsServices>(options.os);
    auto& services = desktop.services;
    // Both pointers share one object, so input given through desktop.device reaches users of
    // services.device.
    services.device = desktop.device;
    services.os = desktop.os;
    services.dataFolder = std::make_shared<DataFolder>(folder / "data");
    services.settings = std::make_shared<SettingsStore>(folder / "settings.json");
    services.localization = std::make_shared<Localization>();
    if (!options.localizationFolder.empty()) {
        services.localization->LoadFolder(options.localizationFolder);
    }
    return desktop;
}

void ProvideServices(Runtime& runtime, const Services& services) {
    if (services.device) runtime.Provide<Device>(services.device);
    if (services.os) runtime.Provide<OsServices>(services.os);
    if (services.settings) runtime.Provide<SettingsStore>(services.settings);
    if (services.dataFolder) runtime.Provide<DataFolder>(services.dataFolder);
    if (services.localization) runtime.Provide<Localization>(services.localization);
}

// Keeps the previous services alive for the whole scope. Nested scopes must end in reverse order,
// or an older set is put back too early.
ScopedServices::ScopedServices(Services services) : m_previous(Services::Current()) {
    Services::Install(std::move(services));
}

ScopedServices::~ScopedServices() {
    Services::Install(std::move(m_previous));
}

}  // namespace Vantor::Engine
