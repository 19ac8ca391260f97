#pragma once
// The remote-configuration client: fetch (with cache expiry), activate, read values by key.
//
// Threading: call from the main thread; tasks complete on the client thread. Reads are safe from
// any thread. Activated values are kept on the device and are active again at the next start (a
// phone without a connection still has them); a failed fetch keeps what is active.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/core/Task.h"

namespace Vantor::Backend {

enum class LastFetchStatus { Success, Failure, Pending };
enum class ValueSource { StaticValue, DefaultValue, RemoteValue };

struct ConfigInfo {
    // Pending until the first fetch ends and while a fetch is in flight.
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    // Time of the last successful fetch (the server's clock), ms since the epoch; 0 before one.
    std::int64_t fetchTimeMs = 0;
    // Why the last fetch failed, when it did.
    std::string lastFailure;
};

struct ConfigValue {
    std::string stringValue;
    ValueSource source = ValueSource::StaticValue;

    bool BooleanValue() const;       // "true"/"1"/"yes"/"on" (any case) are true
    std::int64_t LongValue() const;  // 0 when not a number
    double DoubleValue() const;      // 0 when not a number
};

class RemoteConfig {
  public:
    virtual ~RemoteConfig() = default;

    // Fetches unless a successful fetch is younger than `cacheExpiration` (zero always fetches).
    virtual Engine::Task<void> FetchAsync(std::chrono::seconds cacheExpiration) = 0;
    // Makes the fetched values active; true when anything new became active.
    virtual Engine::Task<bool> ActivateAsync() = 0;
    virtual Engine::Task<void> SetDefaultsAsync(std::map<std::string, std::string> defaults) = 0;

    virtual ConfigInfo Info() const = 0;
    virtual ConfigValue GetValue(const std::string& key) const = 0;
    // Keys of the active and default values.
    virtual std::vector<std::string> Keys() const = 0;
};

}  // namespace Vantor::Backend
