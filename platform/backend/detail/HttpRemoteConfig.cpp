/*
 * Fetches a map of configuration strings and reads them back as typed values. Fetching and using
 * are separate steps: FetchAsync stores its result in m_fetched, and only ActivateAsync moves it
 * to m_active, so values do not change under a reader until activation. Lookups try the active
 * values first and the defaults second. m_mutex guards all of this state, and fetch tasks are
 * completed after it has been released.
 */
#include <algorithm>
#include <cctype>
#include <set>

#include "platform/backend/detail/Clients.h"

namespace Vantor::Backend {

// The comparison ignores case, so "TRUE" and "On" count as true. Every other text is false,
// including "2".
bool ConfigValue::BooleanValue() const {
    std::string lower;
    for (const char c : stringValue) lower.push_back(static_cast<char>(std::tolower(c)));
    return lower == "true" || lower == "1" || lower == "yes" || lower == "on";
}

// The whole text must be a number: "42" gives 42, but for "42px" only 2 of 4 characters are used
// and the result is 0. std::stoll throws on text without a number and on overflow, and both give 0
// too. A caller cannot tell these cases from a real 0.
std::int64_t ConfigValue::LongValue() const {
    try {
        size_t used = 0;
        const auto v = std::stoll(stringValue, &used);
        return used == stringValue.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

// Follows the same rule as LongValue: "1.5" gives 1.5, while "1.5x" and the out-of-range "1e999"
// give 0.0.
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

Engine::Task<void> HttpRemoteConfig::FetchAsync(std::chrono::seconds cacheExpiration) {
    {
        const std::lock_guard lock(m_mutex);
        // Only a successful fetch counts as cached. With an expiration of 60 seconds, a success 20
        // seconds ago ends the call here without a request; an expiration of zero always leads to
        // a fetch, as no age is below zero.
        const bool fresh =
            m_lastSuccess && std::chrono::steady_clock::now() - *m_lastSuccess < cacheExpiration;
        if (fresh) return Engine::Task<void>::FromResult();
        m_info.lastFetchStatus = LastFetchStatus::Pending;
        ++m_inFlight;
    }
    Engine::TaskSource<void> source;
    ApiRequest request;
    request.path = "/config";
    m_core->Call(std::move(request), [this, source](ApiResult result) {
        std::optional<Engine::Failure> failure;
        std::map<std::string, std::string> values;
        // The local time stands in when the answer carries no numeric "fetchTime".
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
                // Replaces an earlier result that was never activated. A failed fetch leaves both
                // that result and m_lastSuccess untouched.
                m_fetched = std::move(values);
                m_lastSuccess = std::chrono::steady_clock::now();
                m_info.fetchTimeMs = fetchTime;
                m_info.lastFailure.clear();
                m_info.lastFetchStatus = LastFetchStatus::Success;
            } else {
                m_info.lastFailure = failure->Text();
                m_info.lastFetchStatus = LastFetchStatus::Failure;
            }
            // Fetches can overlap. With two running, the first to finish lowers the count from 2
            // to 1 and the status stays Pending until the second is done.
            if (m_inFlight > 0) m_info.lastFetchStatus = LastFetchStatus::Pending;
        }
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

// The task yields true only if the active values really changed; with nothing fetched, or a
// fetched map equal to the active one, it yields false. The comparison has to come before the
// move.
Engine::Task<bool> HttpRemoteConfig::ActivateAsync() {
    const std::lock_guard lock(m_mutex);
    if (!m_fetched) return Engine::Task<bool>::FromResult(false);
    const bool changed = *m_fetched != m_active;
    m_active = std::move(*m_fetched);
    // A moved-from optional still holds a value, so without the reset a second call would activate
    // the leftover map.
    m_fetched.reset();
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

// The source tells the caller where the text came from, which matters because a key found in
// neither map yields an empty string, not an error.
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
    // The set removes keys present in both maps and returns the rest in sorted order.
    std::set<std::string> keys;
    for (const auto& [k, v] : m_active) keys.insert(k);
    for (const auto& [k, v] : m_defaults) keys.insert(k);
    return {keys.begin(), keys.end()};
}

}  // namespace Vantor::Backend::detail
