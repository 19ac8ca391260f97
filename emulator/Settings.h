#pragma once
// The emulator's settings, read from a JSON file; the country-lookup secret may also come from the
// environment (VANTOR_GEOIP_SECRET), which wins. There is no built-in secret.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace Vantor::Emulator {

struct Settings {
    std::string geoipSecret;  // empty: every country lookup is refused
    std::string geoipDefaultCountry = "FR";
    int64_t linkExpirySeconds = 15 * 60;
    int rateLimitMaxSends = 5;
    int64_t rateLimitWindowSeconds = 60;
    int maxWrongCodes = 5;
    int64_t idTokenSeconds = 3600;
    int64_t keepAliveMs = 15000;
    int passwordIterations = 10000;
    int workerThreads = 4;  // the event loop's threads
    int keepAliveTimeoutSeconds = 5;
    // Remote-config values served when nothing was set for the key: a text, or "@path" naming a
    // file under the content folder. "{{content}}" in a value becomes the content server's address.
    std::map<std::string, std::string> configDefaults;
};

// Reads `file` when it is not empty; an unreadable or malformed file is an error (text returned).
std::string LoadSettings(const std::filesystem::path& file, Settings& settings);

// The settings file a server uses: `file` when given, else <contentDir>/settings/backend.json
// when it exists, else none (the built-in settings).
std::filesystem::path SettingsFileFor(const std::filesystem::path& file,
                                      const std::filesystem::path& contentDir);

// The file a remote-config default names ("@path" under the content folder), or nothing for a
// literal value.
std::optional<std::filesystem::path> ConfigDefaultFile(const std::string& value,
                                                       const std::filesystem::path& contentDir);
// A default's text as served before "{{content}}" is expanded: the value itself, or the contents
// of the file it names; nullopt when that file cannot be read or would lie outside the folder.
std::optional<std::string> ResolveConfigDefault(const std::string& value,
                                                const std::filesystem::path& contentDir);

}  // namespace Vantor::Emulator
