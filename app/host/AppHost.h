#pragma once
// The app's composition root: the one place that builds what the app runs on and gives it to
// the components. Before scene 0 loads it installs the device kit, the Java bridge with the
// studio's plug-ins and the backend app, provides the app's dependency interfaces to the runtime
// (app/core/AppDependencies.h, app/core/AppServices.h) and hooks the app into the runtime's
// frame. The runner and the test world both call it; it is the only app code that includes the
// plug-ins.

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/AppServices.h"
#include "app/host/AppBootstrap.h"
#include "platform/engine/services/DesktopDevice.h"

namespace Vantor::Engine {
class DesktopOsActions;
class Network;
class Runtime;
}  // namespace Vantor::Engine
namespace Vantor::Plugins {
class SimulatedDevice;
class SupportDesk;
class VantorPlugins;
}  // namespace Vantor::Plugins

namespace Vantor {

struct AppBootstrapOptions {
    std::filesystem::path contentDir;  // content/ (settings, scenes, localisation)
    std::filesystem::path deviceDir;   // the simulated phone: apps' data, shared plug-in folder
    std::string backendUrl;            // e.g. "http://127.0.0.1:8640"
    Engine::DesktopDeviceOptions device;
    DeviceClock localDate;  // empty: the system's local date
    // Replaces the backend app made for backendUrl (clients made of test doubles).
    std::shared_ptr<Backend::App> backend;
    // The phone's connection; null: the device's (Engine::Network::Device()), which the engine's
    // web requests also go through.
    std::shared_ptr<Engine::Network> network;
};

// The host's handles on the simulated device, for input (back key, rotation, deep links).
struct AppHost {
    std::shared_ptr<Engine::DesktopDevice> device;
    std::shared_ptr<Engine::DesktopOsActions> os;
    std::shared_ptr<Plugins::SimulatedDevice> phone;
    std::shared_ptr<Plugins::VantorPlugins> plugins;
    // The device's support SDK (views it opened, for tests and the simulator).
    std::shared_ptr<Plugins::SupportDesk> supportDesk;
    // What the app system runs on, as provided to the runtime.
    std::shared_ptr<AppServices> services;
};

// Installs the device kit and the app's services for `runtime`, provides the app's dependencies to
// it and hooks the app into its frame; replaces what an earlier run configured.
AppHost ConfigureApp(Engine::Runtime& runtime, const AppBootstrapOptions& options);
// Ends what the last run installed (backend app, plug-ins, device) of the last run. Call it before
// the runtime goes: the backend's client thread then finishes every pending task while the scene
// still holds them.
void ShutdownApp();

}  // namespace Vantor
