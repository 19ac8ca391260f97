/*
 * Serves configuration values from two layers, activated values over defaults, and fetches new
 * ones from the backend. A fetch only stores its values in m_fetched; readers see them after
 * ActivateAsync moves them into m_active, which also writes them to a file in the state directory.
 * The constructor loads that file, so the last activated values are available before any fetch.
 * After construction m_mutex guards the maps, the fetch info and the in-flight count.
 */
#include <algorithm>
#include <cctype>
#include <set>

#include "platform/backend/detail/Clients.h"
#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/Files.h"

namespace Vantor::Backend {

// Case is ignored, so "On" is true; any text outside these four words, including an empty one, is
// false.
bool ConfigValue::BooleanValue() const {
    std::string lower;
    for (const char c : stringValue) lower.push_back(static_cast<char>(std::tolower(c)));
    return lower == "true" || lower == "1" || lower == "yes" || lower == "on";
}

// The number must reach the end of the text: "42" gives 42, but "42px" stops after 2 of 4
// characters and gives 0. Empty or out-of-range text makes stoll throw, which also gives 0, so
// callers cannot tell a failure from a real zero.
std::int64_t ConfigValue::LongValue() const {
    try {
        size_t used = 0;
        const auto v = std::stoll(stringValue, &used);
        return used == stringValue.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

// Follows the same whole-text rule as LongValue: "1.5" gives 1.5, "1.5x" gives 0.0.
double ConfigValue::DoubleValue() const {
    try {
        size_t used = 0;
        const auto v = std::stod(stringValue, &used);
        return used == stringValue.size() ? v : 0.0;
    } catch (...) {
        return 0.0;
    }
}

}  // namespace Vantor::Backend

namespace Vantor::Backend::detail {

HttpRemoteConfig::HttpRemoteConfig(std::shared_ptr<Core> core) : m_core(std::move(core)) {
    LoadActivated();
}

std::filesystem::path HttpRemoteConfig::CacheFile() const {
    const auto& dir = m_core->StateDir();
    // An empty path means there is no state directory; loading and keeping are then both skipped.
    return dir.empty() ? std::filesystem::path() : dir / "remote_config.json";
}

void HttpRemoteConfig::LoadActivated() {
    const auto file = CacheFile();
    if (file.empty()) return;
    const auto text = Engine::Files::ReadWholeFile(file);
    if (!text) return;
    const Json doc = Engine::ParseJsonText(*text);
    if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object()) {
        Engine::Log::Warning("Backend: the kept remote configuration is unreadable; ignored");
        return;
    }
    for (const auto& [key, value] : doc["values"].items()) {
        // KeepActivated writes only strings, so other values are skipped here rather than
        // converted.
        if (value.is_string()) m_active[key] = value.get<std::string>();
    }
    // Only the reported time is restored, not m_lastSuccess, so values loaded from the file never
    // make FetchAsync treat them as fresh.
    if (const auto t = doc.find("fetchTime"); t != doc.end() && t->is_number_integer())
        m_info.fetchTimeMs = t->get<std::int64_t>();
}

// ActivateAsync calls this with m_mutex held, so it must not take that lock. The posted write owns
// its copies and does not use this object.
void HttpRemoteConfig::KeepActivated(std::map<std::string, std::string> values,
                                     std::int64_t fetchTimeMs) const {
    const auto file = CacheFile();
    if (file.empty()) return;
    m_core->Post([file, values = std::move(values), fetchTimeMs] {
        const Json doc{{"values", values}, {"fetchTime", fetchTimeMs}};
        const auto written = Engine::Files::WriteFileAtomic(file, doc.dump(), {.mode = 0600});
        if (!written) {
            Engine::Log::Warning("Backend: the remote configuration is not kept: " +
                                 written.error().message);
        }
    });
}

Engine::Task<void> HttpRemoteConfig::FetchAsync(std::chrono::seconds cacheExpiration) {
    {
        const std::lock_guard lock(m_mutex);
        // The age must be strictly below the limit: with 3600 s, a success 10 minutes ago returns
        // at once, while 0 always fetches. The steady clock keeps wall-clock changes from
        // affecting this.
        const bool fresh =
            m_lastSuccess && std::chrono::steady_clock::now() - *m_lastSuccess < cacheExpiration;
        if (fresh) return Engine::Task<void>::FromResult();
        m_info.lastFetchStatus = LastFetchStatus::Pending;
        // Overlapping fetches are not merged; the count lets the status stay pending until the
        // last one ends.
        ++m_inFlight;
    }
    Engine::TaskSource<void> source;
    ApiRequest request;
    request.path = "/config";
    m_core->Call(std::move(request), [this, source](ApiResult result) {
        std::optional<Engine::Failure> failure;
        std::map<std::string, std::string> values;
        // Local time stands in when the response carries no numeric fetchTime.
        std::int64_t fetchTime = NowMs();
        if (result.cancelled) {
            failure = Engine::Failure{{}, "cancelled"};
        } else if (!result.ok) {
            failure = result.Failure();
        } else if (!result.value.is_object() || !result.value.contains("values") ||
                   !result.value["values"].is_object()) {
            failure =
                Engine::Failure{"INVALID_RESPONSE", "the configuration has no \"values\" map"};
        } else {
            for (const auto& [key, value] : result.value["values"].items()) {
                // Values are strings; anything else is kept in its JSON text form.
                values[key] = value.is_string() ? value.get<std::string>() : value.dump();
            }
            const auto& t = result.value.contains("fetchTime") ? result.value["fetchTime"] : Json();
            if (t.is_number()) fetchTime = t.get<std::int64_t>();
        }
        {
            const std::lock_guard lock(m_mutex);
            --m_inFlight;
            if (!failure) {
                // Replaces values fetched earlier but not yet activated; a failure leaves those,
                // and the last success time, untouched.
                m_fetched = std::move(values);
                m_lastSuccess = std::chrono::steady_clock::now();
                m_info.fetchTimeMs = fetchTime;
                m_info.lastFailure.clear();
                m_info.lastFetchStatus = LastFetchStatus::Success;
            } else {
                m_info.lastFailure = failure->Text();
                m_info.lastFetchStatus = LastFetchStatus::Failure;
            }
            // With two fetches running, the first to end drops the count to 1 and the status
            // returns to Pending; the second leaves 0 and its own outcome stays.
            if (m_inFlight > 0) m_info.lastFetchStatus = LastFetchStatus::Pending;
        }
        // The task completes after the lock is released, so code resumed by it can call Info or
        // ActivateAsync. A cancelled fetch is reported as cancelled here, though the info above
        // records it as a failure.
        if (result.cancelled) {
            source.SetCancelled();
        } else if (failure) {
            source.SetError(*failure);
        } else {
            source.SetResult();
        }
    });
    return source.GetTask();
}

// Gives false both when nothing was fetched since the last activation and when the fetched values
// equal the active ones; in the latter case they are still written, with their newer fetch time.
Engine::Task<bool> HttpRemoteConfig::ActivateAsync() {
    const std::lock_guard lock(m_mutex);
    if (!m_fetched) return Engine::Task<bool>::FromResult(false);
    const bool changed = *m_fetched != m_active;
    m_active = std::move(*m_fetched);
    // The move leaves the optional engaged, so it is reset to make a second call find nothing.
    m_fetched.reset();
    KeepActivated(m_active, m_info.fetchTimeMs);
    return Engine::Task<bool>::FromResult(changed);
}

Engine::Task<void> HttpRemoteConfig::SetDefaultsAsync(std::map<std::string, std::string> defaults) {
    const std::lock_guard lock(m_mutex);
    // Replaces the whole set; defaults from an earlier call are not merged in.
    m_defaults = std::move(defaults);
    return Engine::Task<void>::FromResult();
}

ConfigInfo HttpRemoteConfig::Info() const {
    const std::lock_guard lock(m_mutex);
    return m_info;
}

// An active value hides the default even when it is an empty string; the source tells that case
// from an unknown key, which gives empty text marked StaticValue.
ConfigValue HttpRemoteConfig::GetValue(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    if (const auto it = m_active.find(key); it != m_active.end()) {
        return ConfigValue{it->second, ValueSource::RemoteValue};
    }
    if (const auto it = m_defaults.find(key); it != m_defaults.end()) {
        return ConfigValue{it->second, ValueSource::DefaultValue};
    }
    return ConfigValue{"", ValueSource::StaticValue};
}

std::vector<std::string> HttpRemoteConfig::Keys() const {
    const std::lock_guard lock(m_mutex);
    // The set lists a key present in both maps once and returns the keys sorted.
    std::set<std::string> keys;
    for (const auto& [k, v] : m_active) keys.insert(k);
    for (const auto& [k, v] : m_defaults) keys.insert(k);
    return {keys.begin(), keys.end()};
}

}  // namespace Vantor::Backend::detail
