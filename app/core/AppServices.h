#pragma once
// The device and backend services the app runs on, wired once by the bootstrap.
//
// Threading: configured on the main thread before scene 0 loads, read on the main thread after.
// The device clock and locale are hooks so tests can set "today" and the system language.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/AppSettings.h"
#include "app/core/BackendClients.h"

namespace Vantor::Engine {
class SettingsStore;
}

namespace Vantor {

struct DeviceLocale {
    std::string language = "en";  // ISO 639 language subtag, as the platform reports it
    std::string script;           // ISO 15924 script subtag ("Hans"), empty when none
};

// The device's local calendar date.
using DeviceClock = std::function<std::chrono::year_month_day()>;
std::chrono::year_month_day SystemLocalDate();

// Looks up a localisation term in the current language; nullopt when there is none.
using TranslationLookup = std::function<std::optional<std::string>(const std::string& term)>;

struct AppServices {
    std::shared_ptr<Engine::SettingsStore> settings;
    std::filesystem::path dataDir;
    DeviceClock localDate = SystemLocalDate;
    DeviceLocale locale;
    TranslationLookup translate;
    std::function<std::string(std::string)> fixRightToLeft;
    AppSettings appSettings;
    BackendClients backend;

    static AppServices& Get();
};

}  // namespace Vantor
