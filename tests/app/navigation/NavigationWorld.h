#pragma once
// The real sign-in scene on a simulated device, with the navigation helpers the tests share.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/services/SettingsStore.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor::Testing {

inline constexpr const char* kReturningEmail = "ada@example.com";

struct DeviceSetup {
    // Signed in with a mailed link by an earlier run (so verified), or not signed in.
    bool signedInEarlier = false;
    std::map<std::string, std::string> strings;  // settings-store values on the device
    std::map<std::string, int> ints;
    Engine::ScreenState screen;
    // Replaces some of the backend app's clients (see TestWorldOptions::replaceClients).
    std::function<void(Backend::App::Clients&)> replaceClients;
};

inline TestWorldOptions NavigationOptions(const DeviceSetup& setup) {
    TestWorldOptions options;
    options.screen = setup.screen;
    options.startImmediately = false;
    options.replaceClients = setup.replaceClients;
    return options;
}

inline void SeedDevice(TestWorld& world, const DeviceSetup& setup) {
    if (setup.signedInEarlier) {
        std::string error;
        ASSERT_TRUE(world.SignInEarlier(kReturningEmail, &error)) << error;
    }
    std::filesystem::create_directories(world.AppFolder());
    Engine::SettingsStore store(world.AppFolder() / "settings.json");
    for (const auto& [k, v] : setup.strings) store.SetString(k, v);
    for (const auto& [k, v] : setup.ints) store.SetInt(k, v);
    ASSERT_TRUE(store.Save());
}

inline bool Shown(Engine::GameObject* object) {
    return object && object->activeInHierarchy();
}

inline bool InHub(TestWorld& world) {
    auto* scene = world.runtime().activeScene();
    return scene && scene->buildIndex() == 1;
}

inline int IntParam(const Emulator::AnalyticsRecord& record, const std::string& name) {
    const auto* p = TestWorld::Param(record, name);
    return p ? static_cast<int>(p->longValue) : -1;
}

inline std::string StringParam(const Emulator::AnalyticsRecord& record, const std::string& name) {
    const auto* p = TestWorld::Param(record, name);
    return p ? p->stringValue : "<absent>";
}

}  // namespace Vantor::Testing
