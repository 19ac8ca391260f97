/*
 * Wires one app together: Create builds a single Core, hands it to each HTTP client and keeps a
 * reference, so the clients share one configuration and one client thread. The plain constructor
 * takes ready-made clients and leaves the core null, which the destructor and the dependency check
 * both allow for. The check reads only the configuration error stored in the core and answers with
 * a task that is already finished. The destructor shuts the core down before the members are
 * released.
 */
#include "platform/backend/App.h"

#include "platform/backend/detail/Clients.h"
#include "platform/backend/detail/Core.h"
#include "platform/backend/detail/HttpAuth.h"

namespace Vantor::Backend {

namespace {

// As on a phone, the check looks at what is installed here, not at the network: a phone without a
// connection still has its backend clients (they fail their calls, and reconnect later).
Engine::Task<DependencyResult> CheckLocally(const detail::Core& core) {
    if (!core.ConfigError().empty()) {
        return Engine::Task<DependencyResult>::FromResult(
            DependencyResult{DependencyStatus::UnavailableInvalid, core.ConfigError()});
    }
    return Engine::Task<DependencyResult>::FromResult(
        DependencyResult{DependencyStatus::Available, {}});
}

}  // namespace

std::string_view ToString(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired:
            return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only for a value outside the enumeration; without a default label, compilers can
    // warn when a new enumerator lacks a case.
    return "?";
}

std::shared_ptr<App> App::Create(BackendConfig config) {
    // Copied before the config is moved into the core, since the name is still needed for the app.
    std::string name = config.appName;
    auto core = std::make_shared<detail::Core>(std::move(config));
    Clients clients;
    clients.auth = std::make_shared<detail::HttpAuth>(core);
    clients.functions = std::make_shared<detail::HttpFunctions>(core);
    clients.database = std::make_shared<detail::HttpDatabase>(core);
    clients.remoteConfig = std::make_shared<detail::HttpRemoteConfig>(core);
    clients.messaging = std::make_shared<detail::HttpMessaging>(core);
    clients.analytics = std::make_shared<detail::HttpAnalytics>(core);
    clients.crashReporter = std::make_shared<detail::HttpCrashReporter>(core);
    // Holds the core weakly, so a copy of this function kept elsewhere does not prolong the core's
    // life; once the core is gone the check ends as cancelled.
    clients.checkDependencies = [weak = std::weak_ptr<detail::Core>(core)] {
        const auto c = weak.lock();
        if (!c) return Engine::Task<DependencyResult>::FromCancelled();
        return CheckLocally(*c);
    };
    auto app = std::make_shared<App>(std::move(name), std::move(clients));
    app->m_core = std::move(core);
    return app;
}

App::App(std::string name, Clients clients)
    : m_name(std::move(name)), m_clients(std::move(clients)) {}

App::~App() {
    // Stop the client thread while every client is still alive, so pending work ends cleanly.
    if (m_core) m_core->Shutdown();
}

Engine::Task<DependencyResult> App::CheckAndFixDependenciesAsync() {
    // An app built from test doubles may leave the check unset, and then counts as available.
    if (!m_clients.checkDependencies) {
        return Engine::Task<DependencyResult>::FromResult(
            DependencyResult{DependencyStatus::Available, {}});
    }
    return m_clients.checkDependencies();
}

}  // namespace Vantor::Backend
