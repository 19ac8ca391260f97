// The callable functions' property maps and the operations that only call a function.
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/errorNotification.h"
#include "platform/backend/CrashReporter.h"
#include "platform/backend/Functions.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/services/Device.h"

namespace Vantor {

using Backend::AuthError;
using Backend::Value;
using Engine::Task;
using Engine::TaskSource;

namespace {

// An absent value is sent as an explicit null, so its key stays in the payload.
Value OrNull(const std::optional<std::string>& text) {
    return text ? Value(*text) : Value(nullptr);
}

// A cached analytics property, null once the analytics service has it.
Value CachedProperty(const std::string& name) {
    const auto* analytics = AnalyticsManager::Instance();
    if (!analytics) return nullptr;
    // The cache answers with an empty string for an unknown name, so a missing property and one
    // cached as empty both become null.
    const std::string value = analytics->GetCachedUserProperty(name);
    return value.empty() ? Value(nullptr) : Value(value);
}

// Prefers the store version from the settings and falls back to the built-in version number when
// none is set.
std::string AppVersion(const AppSettings& settings) {
    const std::string& store = settings.appStoreVersion;
    return store.empty() ? zirivaDadoSystem::GetVersionNumber() : store;
}

// UTC now as 2024-05-01T10:20:30.1234567Z.
std::string IsoNowSevenDigits() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Counts in ticks of 100 ns, ten million to the second, which is what seven decimals can hold.
    // For 1.5 s after the epoch, 1,500,000,000 ns become 15,000,000 ticks: second 1 and remainder
    // 5,000,000, printed as ".5000000".
    const auto ticks = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
    // Seconds and fraction are both taken from the same tick count; two clock readings could fall
    // on either side of a second boundary and disagree.
    const std::time_t seconds = static_cast<std::time_t>(ticks / 10'000'000);
    std::tm utc{};
    // gmtime_r fills the local struct, where gmtime would use a buffer shared with other callers.
    gmtime_r(&seconds, &utc);
    char text[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. The padding to seven
    // digits matters: 42 ticks must read ".0000042", not ".42". The usual text is 28 characters,
    // well within the buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%07lldZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<long long>(ticks % 10'000'000));
    return text;
}

}  // namespace

Value zirivaDadoSystem::BuildProperties() const {
    return {{"app_identifier", kAppIdentifier},
            {"app_version", AppVersion(AppServices::Of(*this).appSettings)},
            {"sdk_version", GetVersionNumber()},
            {"game_name", "vozedo"},
            {"debug", false}};
}

// Reads the values that wait in the analytics cache. AnalyticsManager::Flush empties that cache
// once the backend is up, and later properties bypass it, so this map only carries values when it
// is built before then. Some keys differ from the cached names, such as landing_screen_variant and
// landingScreenVariant; changing a cached name on one side only turns the value into null.
Value zirivaDadoSystem::BackendProperties() const {
    return {{"vozedo_id", CachedProperty("vozedo_id")},
            {"install_version", CachedProperty("install_version")},
            {"landing_screen_variant", CachedProperty("landingScreenVariant")},
            {"previously_logged", CachedProperty("previouslyLogged")},
            {"rolling_played_day", CachedProperty("rollingPlayedDay")},
            {"utm_campaign", CachedProperty("utm_campaign")},
            {"vendor_id", CachedProperty("vendor_id")}};
}

// Built from this object's current state and not from the analytics cache. previously_logged and
// vendor_id also occur in BackendProperties, but there they come from the cache and may differ or
// be null.
Value zirivaDadoSystem::RuntimeProperties() const {
    return {{"country", OrNull(m_countryCode)}, {"gate_forced", IsForceRegistration()},
            {"language", GetSystemLanguage()},  {"previously_logged", HasBeenPrevioslyLogged()},
            {"vendor_id", OrNull(m_vendorId)},  {"vendor_id_scope", m_vendorIdScope}};
}

// Without a device service the platform counts as Desktop, so "editor" is true. At most one of the
// three flags is true at a time.
Value zirivaDadoSystem::EngineProperties() const {
    const auto* device = DeviceService();
    const auto platform = device ? device->Platform() : Engine::RuntimePlatform::Desktop;
    return {{"ios", platform == Engine::RuntimePlatform::IOS},
            {"android", platform == Engine::RuntimePlatform::Android},
            {"editor", platform == Engine::RuntimePlatform::Desktop}};
}

// Sends only the claims that are set: an empty allow_spam leaves the key out of the payload,
// unlike the explicit nulls that OrNull writes elsewhere.
Task<void> zirivaDadoSystem::SetCustomClaims(VantorCustomClaims claims) {
    Value payload = Value::object();
    if (claims.allow_spam) payload["allow_spam"] = *claims.allow_spam;
    // Both the functions client and the app behind it must still exist; otherwise the caller gets
    // a task that has already failed with UNAVAILABLE and nothing is sent.
    if (!functions || m_app.expired()) {
        Engine::Log::Debug("Called setCustomClaims");
        return Task<void>::FromError("UNAVAILABLE", "the backend is not initialised");
    }
    // The callback holds its own copy of the source, because this function returns before the
    // reply arrives. Each of its three branches completes the task, so a waiting caller is
    // released on success, cancellation and failure alike.
    TaskSource<void> done;
    const auto call = functions->CallAsync("setCustomClaims", payload);
    call.ContinueOnMainThread([done](const Task<Value>& task) {
        Engine::Log::Debug("Called setCustomClaims");
        if (task.IsCompletedSuccessfully())
            done.SetResult();
        else if (task.IsCanceled())
            done.SetCancelled();
        else
            done.SetError(task.Fault());
    });
    return done.GetTask();
}

// Reports the outcome as a plain bool: a failed or cancelled call gives false instead of a faulted
// task. With no signed-in user or no functions client the answer is false at once, without a call.
Task<bool> zirivaDadoSystem::UpdateRTDBUserPresence(UserStatus user_status) {
    const auto uid = GetCurrentUserId();
    if (!uid || !functions) return Task<bool>::FromResult(false);
    Value payload = {{"user_id", *uid},
                     {"user_state", GetSocialUserState()},
                     {"user_status", static_cast<std::int32_t>(user_status)},
                     {"last_connection", IsoNowSevenDigits()}};
    TaskSource<bool> done;
    functions->CallAsync("updateUserPresence", payload)
        .ContinueOnMainThread(
            [done](const Task<Value>& task) { done.SetResult(task.IsCompletedSuccessfully()); });
    return done.GetTask();
}

// The returned task completes normally even when sending fails, so callers must look at the last
// error to learn the outcome.
Task<void> zirivaDadoSystem::SendFeedback(std::string feedback, int sentiment) {
    // Cleared first, so that an error present afterwards does not stem from an earlier operation.
    ClearLastError();
    Engine::Log::Debug("Send Feedback");
    Value payload = {{"email", OrNull(getUserEmail())},
                     {"languageCode", GetSystemLanguage()},
                     {"vendorId", OrNull(m_vendorId)},
                     {"feedback", std::move(feedback)},
                     {"sentiment", sentiment},
                     {"application", kAppIdentifier},
                     {"appVersion", AppVersion(AppServices::Of(*this).appSettings)}};
    TaskSource<void> done;
    // The first callback uses members, so it is bound weakly to this object. The second touches no
    // member and only completes the task, so that a caller is not left waiting.
    CallForResponse("saveFeedback", std::move(payload),
                    Engine::BindWeak(
                        *this,
                        [this, done, sentiment](const Task<std::string>& task) {
                            auto* menu = mainMenu::Instance();
                            // Shared by the failing branches: stores the error, logs it, plays the
                            // banner and files a non-fatal report if the app still exists. It
                            // captures by reference, which holds only because it is called before
                            // the enclosing callback returns.
                            const auto fail = [&](const std::string& error, AuthError code,
                                                  const std::string& report) {
                                m_lastError = error;
                                m_lastErrorCode = code;
                                Engine::Log::Error(report);
                                if (menu && menu->errorPopup) menu->errorPopup->Play();
                                if (const auto app = m_app.lock())
                                    app->GetCrashReporter().ReportNonFatal(
                                        "FeedbackLRSentFailure: " + report, "");
                            };
                            // Cancellation and fault are ruled out before Result() is read, as
                            // there is a reply only after success.
                            if (task.IsCanceled()) {
                                fail("SendFeedback was canceled", AuthError::Cancelled,
                                     "SendFeedback was canceled.");
                            } else if (task.IsFaulted()) {
                                const std::string text = task.Fault().Text();
                                fail("encountered an error: " + text, AuthError::Failure,
                                     "SendFeedback encountered an error: " + text);
                            } else if (task.Result() == "ok") {
                                // Only the exact reply "ok" counts as sent. Any other text takes
                                // the last branch and is stored as the error, so a reply of "busy"
                                // gives "encountered an error: busy".
                                Engine::Log::Debug("feedback sent successfully.");
                                popup_feedback_lr_closed evt;
                                evt.closing_reason = "feedback_sent";
                                evt.like_state = std::to_string(sentiment);
                                if (auto* analytics = AnalyticsManager::Instance())
                                    analytics->EmitEvent(std::move(evt));
                                // Reached only after a confirmed send, so a failed attempt does
                                // not mark the feedback as sent and leaves the screen open.
                                SetFeedbackSent();
                                if (menu) {
                                    if (auto* popup = menu->ScreenFeedback())
                                        popup->SetActive(false);
                                }
                            } else {
                                fail("encountered an error: " + task.Result(), AuthError::Failure,
                                     "feedback sent failed. " + task.Result());
                            }
                            // Common end of all branches. A branch that returned early would skip
                            // it and leave the task pending.
                            done.SetResult();
                        },
                        [done](const Task<std::string>&) { done.SetResult(); }));
    return done.GetTask();
}

}  // namespace Vantor
