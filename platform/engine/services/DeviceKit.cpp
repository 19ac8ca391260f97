/*
 * Builds the desktop set of services, publishes one kit for the whole process, and passes a kit's
 * members to a runtime. Creating a kit does not install it; that is a separate step. The published
 * kit is swapped and copied under a mutex, so readers get all members from the same installation.
 */
#include "platform/engine/services/DeviceKit.h"

#include <mutex>

#include <utility>
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {

namespace {
std::mutex g_mutex;
DeviceKit g_current;
}  // namespace

DeviceKit DeviceKit::Current() {
    const std::lock_guard lock(g_mutex);
    return g_current;
}

void DeviceKit::Install(DeviceKit kit) {
    DeviceKit previous;
    {
        const std::lock_guard lock(g_mutex);
        previous = std::exchange(g_current, std::move(kit));
    }
    // `previous` is released here, outside the lock, in case its destructors look the kit up.
}

DeviceKit::Desktop DeviceKit::CreateDesktop(const DesktopDeviceKitOptions& options) {
    const auto folder = options.deviceFolder.empty()
                            ? DataFolder::DefaultDeviceFolder(options.deviceName)
                            : options.deviceFolder;
    Desktop desktop;
    desktop.device = std::make_shared<DesktopDevice>(options.device);
    desktop.os = std::make_shared<DesktopOsActions>(options.os);
    // The kit and the `Desktop` fields share the same objects, so input given to the desktop types
    // shows up through the interfaces.
    auto& kit = desktop.kit;
    kit.device = desktop.device;
    kit.os = desktop.os;
    kit.dataFolder = std::make_shared<DataFolder>(folder / "data");
    kit.settings = std::make_shared<SettingsStore>(folder / "settings.json");
    kit.localization = std::make_shared<Localization>();
    if (!options.localizationFolder.empty()) {
        kit.localization->LoadFolder(options.localizationFolder);
    }
    return desktop;
}

void ProvideDeviceKit(Runtime& runtime, const DeviceKit& kit) {
    // The type is named explicitly so that the object is provided as `Device`, the type components
    // look up.
    if (kit.device) runtime.Provide<Device>(kit.device);
    if (kit.os) runtime.Provide<OsActions>(kit.os);
    if (kit.settings) runtime.Provide<SettingsStore>(kit.settings);
    if (kit.dataFolder) runtime.Provide<DataFolder>(kit.dataFolder);
    if (kit.localization) runtime.Provide<Localization>(kit.localization);
}

// The previous kit is saved before the new one replaces it. Nested scopes must end in reverse
// order, or an older kit is put back too early.
ScopedDeviceKit::ScopedDeviceKit(DeviceKit kit) : m_previous(DeviceKit::Current()) {
    DeviceKit::Install(std::move(kit));
}

ScopedDeviceKit::~ScopedDeviceKit() {
    DeviceKit::Install(std::move(m_previous));
}

}  // namespace Vantor::Engine
