#include "emulator/Settings.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Vantor::Emulator {

namespace {

// Ignores a value below `minimum` instead of clamping it: a stream.keepalive_ms of 9 leaves the
// default 15000. A number written as 2.0 is not an integer to the parser and is ignored too.
template <typename T>
void ReadNumber(const nlohmann::json& object, const char* key, T& target, T minimum) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_number_integer() && it->get<int64_t>() >= minimum) {
        target = static_cast<T>(it->get<int64_t>());
    }
}

void ReadString(const nlohmann::json& object, const char* key, std::string& target) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) target = it->get<std::string>();
}

}  // namespace

std::string LoadSettings(const std::filesystem::path& file, Settings& settings) {
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return "cannot read settings file " + file.string();
        std::stringstream text;
        text << in.rdbuf();
        const auto json = nlohmann::json::parse(text.str(), nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            return "settings file " + file.string() + " is not a JSON object";
        }
        // The dots are part of flat top-level key names; a nested "geoip" object would not be
        // found.
        ReadString(json, "geoip.secret", settings.geoipSecret);
        ReadString(json, "geoip.default_country", settings.geoipDefaultCountry);
        ReadNumber(json, "auth.link_expiry_seconds", settings.linkExpirySeconds, int64_t{1});
        ReadNumber(json, "auth.rate_limit.max_sends", settings.rateLimitMaxSends, 1);
        ReadNumber(json, "auth.rate_limit.window_seconds", settings.rateLimitWindowSeconds,
                   int64_t{1});
        ReadNumber(json, "auth.max_wrong_codes", settings.maxWrongCodes, 1);
        ReadNumber(json, "auth.id_token_seconds", settings.idTokenSeconds, int64_t{1});
        ReadNumber(json, "auth.password_iterations", settings.passwordIterations, 1);
        ReadNumber(json, "stream.keepalive_ms", settings.keepAliveMs, int64_t{10});
        ReadNumber(json, "server.worker_threads", settings.workerThreads, 1);
        ReadNumber(json, "server.keepalive_timeout_seconds", settings.keepAliveTimeoutSeconds, 0);
        if (const auto defaults = json.find("config.defaults");
            defaults != json.end() && defaults->is_object()) {
            // Entries are merged key by key, and those that are not text are skipped.
            for (const auto& [key, value] : defaults->items())
                if (value.is_string()) settings.configDefaults[key] = value.get<std::string>();
        }
    }
    // A variable that is set but empty counts as unset and does not erase the file's secret.
    if (const char* secret = std::getenv("VANTOR_GEOIP_SECRET"); secret && *secret) {
        settings.geoipSecret = secret;
    }
    return {};
}

std::filesystem::path SettingsFileFor(const std::filesystem::path& file,
                                      const std::filesystem::path& contentDir) {
    if (!file.empty() || contentDir.empty()) return file;
    auto fallback = contentDir / "settings" / "backend.json";
    std::error_code ignored;
    return std::filesystem::exists(fallback, ignored) ? fallback : std::filesystem::path{};
}

std::optional<std::filesystem::path> ConfigDefaultFile(const std::string& value,
                                                       const std::filesystem::path& contentDir) {
    if (value.empty() || value.front() != '@') return std::nullopt;
    return contentDir / std::filesystem::path(value.substr(1));
}

std::optional<std::string> ResolveConfigDefault(const std::string& value,
                                                const std::filesystem::path& contentDir) {
    if (value.empty() || value.front() != '@') return value;
    const std::filesystem::path relative(value.substr(1));
    if (relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    std::ifstream in(contentDir / relative, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace Vantor::Emulator
