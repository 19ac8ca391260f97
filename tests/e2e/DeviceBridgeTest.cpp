/*
 * Checks the bridge between the simulator and the desktop device, first as a plain conversion of
 * launch options, then with a running Simulator. In the second test the host is connected to the
 * device before the Simulator is built on it, and the controls take effect once a frame has run.
 */
#include <gtest/gtest.h>

#include "platform/engine/core/Runtime.h"
#include "runner/sim/DeviceBridge.h"
#include "runner/sim/Simulator.h"

namespace Vantor::Runner {
namespace {

TEST(DeviceBridge, LaunchOptionsBecomeTheDevicesStartingState) {
    SimulatorOptions options;
    options.platform = "ios";
    options.locale = "fr_FR";
    options.landscape = true;
    options.deepLink = "vantor://hub";
    const auto device = DeviceOptionsFrom(options);
    EXPECT_EQ(device.platform, Engine::RuntimePlatform::IOS);
    EXPECT_EQ(device.localeTag, "fr_FR");
    EXPECT_EQ(device.screen.width, 1920);
    EXPECT_EQ(device.screen.height, 1080);
    EXPECT_TRUE(Engine::IsLandscape(device.screen.orientation));
    EXPECT_EQ(device.launchUrl, "vantor://hub");
}

TEST(DeviceBridge, SimulatorControlsDriveTheDesktopDevice) {
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    SimulatorOptions options;
    options.headless = true;
    options.paceFrames = false;
    options.width = 90;
    options.height = 160;
    auto device = std::make_shared<Engine::DesktopDevice>(DeviceOptionsFrom(options));
    int backs = 0;
    std::vector<bool> focus;
    const auto countingBacks = device->BackKeyPressed.Add([&] { ++backs; });
    const auto watchingFocus = device->FocusChanged.Add([&](bool f) { focus.push_back(f); });
    SimulatorHost host;
    ConnectDevice(host, device);
    Simulator simulator{options, host};
    ASSERT_TRUE(simulator.Attach(runtime)) << simulator.error();

    // All four controls are used before the single frame below, so their effects are checked
    // together.
    simulator.Rotate();
    simulator.PressBack();
    simulator.SetFocus(false);
    simulator.OpenDeepLink("vantor://game?id=3");
    ASSERT_TRUE(simulator.Frame());  // device changes are applied on the main thread
    // Rotating the 90 x 160 portrait screen swaps its sides to 160 x 90.
    EXPECT_EQ(device->Screen(),
              (Engine::ScreenState{160, 90, Engine::ScreenOrientation::LandscapeLeft}));
    EXPECT_EQ(backs, 1);
    // Exactly one notification, carrying the new state: losing focus is reported once.
    EXPECT_EQ(focus, std::vector<bool>{false});
    EXPECT_FALSE(device->HasFocus());
    EXPECT_EQ(device->LaunchUrl(), "vantor://game?id=3");
}

}  // namespace
}  // namespace Vantor::Runner
