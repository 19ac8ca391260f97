#pragma once
// The backend app: one per simulated device, owning every client.
//
// Threading: create and destroy on the main thread. Clients run their network work on one
// client thread owned by the app; results reach the main thread through the main-thread queue
// (BackendConfig::mainQueue, else the current one). Destroying the app stops that thread: tasks
// still pending complete as cancelled, and events still queued for the main thread are dropped.

#include <memory>
#include <string>

#include "platform/backend/Analytics.h"
#include "platform/backend/Auth.h"
#include "platform/backend/BackendConfig.h"
#include "platform/backend/CrashReporter.h"
#include "platform/backend/Database.h"
#include "platform/backend/Functions.h"
#include "platform/backend/Messaging.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Backend {

namespace detail {
class Core;
}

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

std::string_view ToString(DependencyStatus status);

struct DependencyResult {
    DependencyStatus status = DependencyStatus::UnavailableOther;
    std::string reason;  // empty when available
};

class App {
  public:
    // Clients for an app made of test doubles.
    struct Clients {
        std::shared_ptr<Auth> auth;
        std::shared_ptr<Functions> functions;
        std::shared_ptr<Database> database;
        std::shared_ptr<RemoteConfig> remoteConfig;
        std::shared_ptr<Messaging> messaging;
        std::shared_ptr<Analytics> analytics;
        std::shared_ptr<CrashReporter> crashReporter;
        std::function<Engine::Task<DependencyResult>()> checkDependencies;
    };

    // The app over HTTP and server-sent events, as the config says.
    static std::shared_ptr<App> Create(BackendConfig config);
    App(std::string name, Clients clients);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const std::string& Name() const { return m_name; }
    // Whether the clients can run on this device (a usable configuration); local, as a phone's
    // check is: it needs no connection. Never faults: failures are a status with a reason.
    Engine::Task<DependencyResult> CheckAndFixDependenciesAsync();

    Auth& GetAuth() { return *m_clients.auth; }
    Functions& GetFunctions() { return *m_clients.functions; }
    Database& GetDatabase() { return *m_clients.database; }
    RemoteConfig& GetRemoteConfig() { return *m_clients.remoteConfig; }
    Messaging& GetMessaging() { return *m_clients.messaging; }
    Analytics& GetAnalytics() { return *m_clients.analytics; }
    CrashReporter& GetCrashReporter() { return *m_clients.crashReporter; }

  private:
    std::string m_name;
    Clients m_clients;
    std::shared_ptr<detail::Core> m_core;
};

}  // namespace Vantor::Backend
