#pragma once
// The app's services: what the app system runs on beyond the device kit (the backend app, the
// Java bridge with the studio's plug-ins, the app's built-in settings and the device's calendar).
// The composition root (app/host) fills one and provides it to the runtime; components read it
// with runtime().Require<AppServices>().
//
// The device kit (settings, device, localisation, data folder) is provided to the runtime beside
// it (Engine::ProvideDeviceKit): components find its parts with runtime().Find<T>().
//
// Threading: configured on the main thread before scene 0 loads, read on the main thread after.

#include <chrono>
#include <cstdint>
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
class Runtime;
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
    // The frame whose back key a screen on top took (see ConsumeBackKey).
    int64_t backKeyTakenInFrame = -1;

    // Whether the phone of `component` has a connection now.
    static bool IsOnline(const Engine::Component& component);

    // The set provided to the runtime `component` lives in; stops the program when the host
    // provided none.
    static AppServices& Of(const Engine::Component& component);

    // The persistent data folder of `runtime`; empty where the host gave none.
    static std::filesystem::path DataDir(const Engine::Runtime& runtime);
    // The device's back key, pressed during this frame of `runtime` (of `component`'s) and not
    // taken by a screen on top.
    static bool BackKeyPressedThisFrame(const Engine::Runtime& runtime);
    static bool BackKeyPressedThisFrame(const Engine::Component& component);
    // The screen on top took this frame's back key: the screens under it see none.
    static void ConsumeBackKey(Engine::Runtime& runtime);
    // A service the host should have installed is missing: stops a debug build (tests) with
    // `what`; a release build logs it and goes on without.
    static void MissingService(const std::string& what);
};

}  // namespace Vantor
