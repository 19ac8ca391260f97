#pragma once
// The device kit: what the phone gives the app (the device, the OS actions, the settings store,
// the data folder and the localisation table), made once by the host and handed to the runtime.
//
// Threading: Install() on the main thread at start-up (tests: ScopedDeviceKit); Current() may be
// called from any thread and returns a snapshot of the pointers, which keeps them alive while held.
// Members are null until installed.

#include <filesystem>
#include <memory>

#include "platform/engine/services/DataFolder.h"
#include "platform/engine/services/DesktopDevice.h"
#include "platform/engine/services/DesktopOsActions.h"
#include "platform/engine/services/Device.h"
#include "platform/engine/services/Localization.h"
#include "platform/engine/services/OsActions.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor::Engine {

struct DesktopDeviceKitOptions {
    // Holds data/ (the persistent data folder) and settings.json. Empty:
    // DataFolder::DefaultDeviceFolder.
    std::filesystem::path deviceFolder;
    std::string deviceName = "default";
    // Every <code>.json here is loaded; empty: no table.
    std::filesystem::path localizationFolder;
    DesktopDeviceOptions device;
    DesktopOsOptions os;
};

struct DeviceKit {
    std::shared_ptr<Device> device;
    std::shared_ptr<OsActions> os;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<DataFolder> dataFolder;
    std::shared_ptr<Localization> localization;

    static DeviceKit Current();
    static void Install(DeviceKit kit);

    // The simulator's kit. The desktop implementations stay reachable through the returned
    // pointers for the runner's input.
    struct Desktop;
    static Desktop CreateDesktop(const DesktopDeviceKitOptions& options);
};

struct DeviceKit::Desktop {
    DeviceKit kit;
    std::shared_ptr<DesktopDevice> device;
    std::shared_ptr<DesktopOsActions> os;
};

class Runtime;

// Hands each member of the kit that is present to the runtime's components, which reach it with
// Runtime::Find<Device>(), Find<OsActions>(), Find<SettingsStore>(), Find<DataFolder>() and
// Find<Localization>(). The app reaches the kit this way, never through Current().
void ProvideDeviceKit(Runtime& runtime, const DeviceKit& kit);

// Installs a kit for its lifetime and puts the previous one back afterwards.
class ScopedDeviceKit {
  public:
    explicit ScopedDeviceKit(DeviceKit kit);
    ~ScopedDeviceKit();
    ScopedDeviceKit(const ScopedDeviceKit&) = delete;
    ScopedDeviceKit& operator=(const ScopedDeviceKit&) = delete;

  private:
    DeviceKit m_previous;
};

}  // namespace Vantor::Engine
