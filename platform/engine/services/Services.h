#pragma once
// The one place through which app code reaches the current device and OS services, settings
// store, data folder and localisation table.
//
// Threading: Install() on the main thread at start-up (tests: ScopedServices); Current() may be
// called from any thread and returns a snapshot of the pointers, which keeps them alive while held.
// Members are null until installed.

#include <filesystem>
#include <memory>

#include "platform/engine/services/DataFolder.h"
#include "platform/engine/services/DesktopDevice.h"
#include "platform/engine/services/DesktopOsServices.h"
#include "platform/engine/services/Device.h"
#include "platform/engine/services/Localization.h"
#include "platform/engine/services/OsServices.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor::Engine {

struct DesktopServicesOptions {
    // Holds data/ (the persistent data folder) and settings.json. Empty:
    // DataFolder::DefaultDeviceFolder.
    std::filesystem::path deviceFolder;
    std::string deviceName = "default";
    // Every <code>.json here is loaded; empty: no table.
    std::filesystem::path localizationFolder;
    DesktopDeviceOptions device;
    DesktopOsOptions os;
};

struct Services {
    std::shared_ptr<Device> device;
    std::shared_ptr<OsServices> os;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<DataFolder> dataFolder;
    std::shared_ptr<Localization> localization;

    static Services Current();
    static void Install(Services services);

    // The simulator's set. The desktop implementations stay reachable through the returned
    // pointers for the runner's input.
    struct Desktop;
    static Desktop CreateDesktop(const DesktopServicesOptions& options);
};

struct Services::Desktop {
    Services services;
    std::shared_ptr<DesktopDevice> device;
    std::shared_ptr<DesktopOsServices> os;
};

class Runtime;

// Hands each member of the set that is present to the runtime's components, which reach it with
// Runtime::Find<Device>(), Find<OsServices>(), Find<SettingsStore>(), Find<DataFolder>() and
// Find<Localization>(). The app reaches its services this way, never through Current().
void ProvideServices(Runtime& runtime, const Services& services);

// Installs a set for its lifetime and puts the previous one back afterwards.
class ScopedServices {
  public:
    explicit ScopedServices(Services services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

  private:
    Services m_previous;
};

}  // namespace Vantor::Engine
