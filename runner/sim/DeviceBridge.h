#pragma once
// Joins the simulator to the engine's device kit: launch options become the desktop
// device's options, and the simulator's rotate, back key, focus, pause and deep-link controls
// drive that device (which raises the device's notifications on the main thread).

#include <memory>

#include "platform/engine/services/DesktopDevice.h"
#include "platform/engine/services/DeviceKit.h"
#include "runner/sim/Simulator.h"

namespace Vantor::Runner {

Engine::DesktopDeviceOptions DeviceOptionsFrom(const SimulatorOptions& options);
// The whole desktop set: the device above, and --device as the device folder.
Engine::DesktopDeviceKitOptions DeviceKitOptionsFrom(const SimulatorOptions& options);

// Sets the host's device hooks to drive `device`; other hooks are left as they are.
void ConnectDevice(SimulatorHost& host, std::shared_ptr<Engine::DesktopDevice> device);

}  // namespace Vantor::Runner
