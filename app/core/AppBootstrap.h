#pragma once
// What every host of the app does before scene 0 loads: register the app's components, configure
// the device services and create the backend clients. The runner and the test world both call it.

#include <filesystem>
#include <optional>
#include <string>

#include "app/core/AppServices.h"

namespace Vantor::Engine {
class ComponentRegistry;
}

namespace Vantor {

struct AppBootstrapOptions {
    std::filesystem::path contentDir;  // content/ (settings, scenes, localisation)
    std::filesystem::path dataDir;     // the device's persistent data folder
    std::string backendUrl;            // e.g. "http://127.0.0.1:8640"
    DeviceLocale locale;
    DeviceClock localDate;                   // empty: the system's local date
    TranslationLookup translate;             // empty: no localisation table yet
    std::optional<BackendClients> backend;   // replaces the clients made for backendUrl
    std::string appInstanceId = "device-1";  // names this device to the analytics sink
};

// Registers every app component type under its scene-file name (idempotent).
void RegisterAppComponents(Engine::ComponentRegistry& registry);
// Fills AppServices::Get() from the options; replaces what an earlier run configured.
void ConfigureApp(const AppBootstrapOptions& options);
// Forgets the services (backend clients, settings store) of the last run.
void ShutdownApp();

}  // namespace Vantor
