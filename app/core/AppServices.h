#pragma once
// The app's services: what the app system runs on beyond the device kit (the backend app, the
// Java bridge with the studio's plug-ins, the app's built-in settings and the device's calendar).
// The composition root (app/host) fills one and provides it to the runtime; components read it
// with runtime().Require<AppServices>().
//
// The static accessors read the device kit that the host provided to the current runtime
// (Engine::ProvideDeviceKit); null when none was.
//
// Threading: configured on the main thread before scene 0 loads, read on the main thread after.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/core/AppSettings.h"

namespace Vantor::Backend {
class App;
}
namespace Vantor::Engine {
class Component;
class Device;
class JavaBridge;
class Localization;
class Network;
class SettingsStore;
}  // namespace Vantor::Engine

namespace Vantor {

// The device's local calendar date.
using DeviceClock = std::function<std::chrono::year_month_day()>;
std::chrono::year_month_day SystemLocalDate();

struct AppServices {
    // Null: no backend client can be made, so the dependency check fails.
    std::shared_ptr<Backend::App> backend;
    std::shared_ptr<Engine::JavaBridge> bridge;
    AppSettings appSettings;
    // Where the backend answers; the country lookup's host defaults to its functions host.
    std::string backendUrl;
    DeviceClock localDate = SystemLocalDate;
    // The phone's connection (null: always connected), read by screens that say they are offline
    // and by the app system, which refreshes what it fetches when the connection returns.
    std::shared_ptr<Engine::Network> network;

    // Whether the phone of `component` has a connection now.
    static bool IsOnline(const Engine::Component& component);

    // The set provided to the runtime `component` lives in; stops the program when the host
    // provided none.
    static AppServices& Of(const Engine::Component& component);

    // The engine's services of the running app; null before the host installed them.
    static Engine::SettingsStore* Settings();
    static Engine::Device* Device();
    static Engine::Localization* Localization();
    // The persistent data folder; empty before the host installed it.
    static std::filesystem::path DataDir();
    // The device's back key, pressed during this frame.
    static bool BackKeyPressedThisFrame();
    // The screen on top took this frame's back key: the screens under it see none.
    static void ConsumeBackKey();
    // A service the host should have installed is missing: stops a debug build (tests) with
    // `what`; a release build logs it and goes on without.
    static void MissingService(const std::string& what);
};

}  // namespace Vantor
