#pragma once
// The backend clients the app system owns, as the app sees them.
//
// Threading: call from the main thread; tasks complete on any thread and their continuations are
// brought back with ContinueOnMainThread. Events are raised on the main thread.
// These are the few operations start-up, remote configuration and analytics need; the full
// platform clients plug in behind them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/core/Event.h"
#include "platform/engine/core/Task.h"

namespace Vantor {

// Result of the start-up dependency check.
enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};
std::string ToString(DependencyStatus status);

// The user record of the authentication service.
struct AuthUser {
    std::string uid;
    std::string email;
    bool emailVerified = false;
    std::string displayName;
    bool operator==(const AuthUser&) const = default;
};

class AuthClient {
  public:
    virtual ~AuthClient() = default;
    virtual const std::string& AppName() const = 0;
    // The signed-in user (restored from an earlier run on the same device), or nullopt.
    virtual std::optional<AuthUser> CurrentUser() const = 0;
    Engine::Event<>& StateChanged() { return m_stateChanged; }

  protected:
    Engine::Event<> m_stateChanged;
};

class FunctionsClient {
  public:
    virtual ~FunctionsClient() = default;
    // The function's "result" value as JSON text.
    virtual Engine::Task<std::string> CallAsync(std::string name, std::string dataJson) = 0;
};

enum class LastFetchStatus { Success, Failure, Pending };

struct RemoteConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    std::int64_t fetchTimeMs = 0;  // server time of the last successful fetch
};

class RemoteConfigClient {
  public:
    virtual ~RemoteConfigClient() = default;
    virtual Engine::Task<void> FetchAsync(std::chrono::seconds cacheExpiration) = 0;
    virtual Engine::Task<bool> ActivateAsync() = 0;
    virtual RemoteConfigInfo Info() const = 0;
    // The active string value; empty when the key is not present.
    virtual std::string GetString(const std::string& key) const = 0;
};

struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, std::int64_t, double> value;
    bool operator==(const AnalyticsParameter&) const = default;
};

class AnalyticsClient {
  public:
    virtual ~AnalyticsClient() = default;
    virtual void LogEvent(std::string name, std::vector<AnalyticsParameter> parameters) = 0;
    virtual void SetUserProperty(std::string name, std::string value) = 0;
    virtual void SetUserId(std::string userId) = 0;
    virtual void LogScreenView(std::string screenName, std::string screenClass) = 0;
};

class CrashReporterClient {
  public:
    virtual ~CrashReporterClient() = default;
    virtual void SetReportUncaughtExceptionsAsFatal(bool fatal) = 0;
    virtual void SetUserId(std::string userId) = 0;
};

struct BackendClients {
    std::function<Engine::Task<DependencyStatus>()> checkDependencies;
    std::shared_ptr<AuthClient> auth;
    std::shared_ptr<FunctionsClient> functions;
    std::shared_ptr<RemoteConfigClient> remoteConfig;
    std::shared_ptr<AnalyticsClient> analytics;
    std::shared_ptr<CrashReporterClient> crashReporter;
    // Where the backend answers, e.g. "http://127.0.0.1:8640".
    std::string baseUrl;
};

}  // namespace Vantor
