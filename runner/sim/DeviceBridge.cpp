/*
 * Translates launch options into the desktop device's options, then forwards the simulator's
 * controls to the running device. The option functions run first, to create the device kit;
 * ConnectDevice then ties the finished device to a host.
 */
#include "runner/sim/DeviceBridge.h"

namespace Vantor::Runner {

Engine::DesktopDeviceOptions DeviceOptionsFrom(const SimulatorOptions& options) {
    Engine::DesktopDeviceOptions device;
    // The options parser has already refused unknown platforms.
    Engine::ParsePlatform(options.platform, device.platform);
    device.localeTag = options.locale;
    const Engine::Vector2 size = options.ScreenSize();
    device.screen.width = static_cast<int>(size.x);
    device.screen.height = static_cast<int>(size.y);
    device.screen.orientation = options.landscape ? Engine::ScreenOrientation::LandscapeLeft
                                                  : Engine::ScreenOrientation::Portrait;
    device.launchUrl = options.deepLink;
    return device;
}

Engine::DesktopDeviceKitOptions DeviceKitOptionsFrom(const SimulatorOptions& options) {
    Engine::DesktopDeviceKitOptions kit;
    kit.deviceFolder = options.deviceDir;
    kit.device = DeviceOptionsFrom(options);
    return kit;
}

// Each hook captures its own copy of the shared pointer, so the device lives at least as long as
// the hooks. A null device leaves the host untouched.
void ConnectDevice(SimulatorHost& host, std::shared_ptr<Engine::DesktopDevice> device) {
    if (!device) return;
    // The new width and height are ignored: the device is told just its orientation.
    host.screenChanged = [device](int, int, bool landscape) {
        device->Rotate(landscape ? Engine::ScreenOrientation::LandscapeLeft
                                 : Engine::ScreenOrientation::Portrait);
    };
    host.backKey = [device] { device->PressBackKey(); };
    host.focusChanged = [device](bool hasFocus) { device->SetFocus(hasFocus); };
    host.pauseChanged = [device](bool paused) { device->SetPaused(paused); };
    host.deepLink = [device](const std::string& url) { device->OpenDeepLink(url); };
}

}  // namespace Vantor::Runner
