// Remote configuration: fetch, activate, announce and read values.
#include <ctime>

#include "app/core/zirivaDadoSystem.h"
#include "platform/backend/App.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Weak.h"

namespace Vantor {

namespace {

// The default app's client; null when no backend app exists.
Backend::RemoteConfig* Service() {
    auto* app = Engine::Runtime::FindProvided<Backend::App>();
    return app ? &app->GetRemoteConfig() : nullptr;
}

// "dd / MM / yyyy hh: mm:ss tt zzz" in UTC.
std::string FormatFetchTime(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const int hour12 = utc.tm_hour % 12 == 0 ? 12 : utc.tm_hour % 12;
    std::snprintf(text, sizeof text, "%02d / %02d / %04d %02d: %02d:%02d %s +00:00", utc.tm_mday,
                  utc.tm_mon + 1, utc.tm_year + 1900, hour12, utc.tm_min, utc.tm_sec,
                  utc.tm_hour < 12 ? "AM" : "PM");
    return text;
}

}  // namespace

Engine::Routine zirivaDadoSystem::StartFetch(bool /*bypassCacheTime*/) {
    auto* service = Service();
    if (!service) co_return;
    // The task lives in the routine's frame: a temporary converted inside the co_await
    // expression is destroyed twice by GCC 12 when the routine is stopped while it waits.
    m_remoteConfigFetchInFlight = true;
    const YieldTask<void> fetch{service->FetchAsync(std::chrono::seconds{0})};
    co_await fetch.Task;
    FetchComplete();
}

void zirivaDadoSystem::FetchComplete() {
    auto* service = Service();
    if (!service) return;
    const auto info = service->Info();
    switch (info.lastFetchStatus) {
        case Backend::LastFetchStatus::Success: {
            service->ActivateAsync().ContinueOnMainThread(
                Engine::BindWeak(*this, [this, info](const Engine::Task<bool>& activation) {
                    m_remoteConfigFetchInFlight = false;
                    // A failed activation leaves the fetch unfinished.
                    if (!activation.IsCompletedSuccessfully()) return;
                    m_remoteConfigInit = true;
                    OnRemoteConfigFetch.Invoke();
                    Engine::Log::Debug("[RemoteConfig] Fetch completed. Fetch time = " +
                                       FormatFetchTime(info.fetchTimeMs));
                    m_remoteConfigCompleted = true;
                }));
            return;
        }
        case Backend::LastFetchStatus::Failure:
            Engine::Log::Error("error remote config fetch");
            break;
        case Backend::LastFetchStatus::Pending:
            Engine::Log::Error("error remote config fetch pending");
            break;
    }
    m_remoteConfigFetchInFlight = false;
    m_remoteConfigCompleted = true;
}

std::string zirivaDadoSystem::GetRemoteConfigString(const std::string& key) {
    const auto* service = Service();
    return service ? service->GetValue(key).stringValue : std::string{};
}

}  // namespace Vantor
