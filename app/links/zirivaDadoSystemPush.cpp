// Push tokens (stored, uploaded for a signed-in verified user with a shared vendor id, not again
// within seven days), push messages and the notification-permission question.
#include <chrono>
#include <nlohmann/json.hpp>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/backend/Functions.h"
#include "platform/backend/Messaging.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/OsActions.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

using Engine::Task;
using Engine::TaskSource;
using Engine::Log::Debug;
using Engine::Log::Warning;

namespace {

std::int64_t UnixNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Takes the event by value so that it can be moved on to the analytics manager; without a manager
// the event is dropped.
void Emit(auto evt) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(evt));
}

}  // namespace

// Gives nullopt when there is no store or no token was ever saved. Callers here turn that into "",
// so they treat a missing token like an empty one.
std::optional<std::string> zirivaDadoSystem::GetFcmToken() {
    const auto* store = CurrentStore();
    if (!store || !store->HasKey(k_fcm_token_current)) return std::nullopt;
    return store->GetString(k_fcm_token_current);
}

void zirivaDadoSystem::SetFcmToken(const std::string& token) {
    Debug("Saving FCM token...");
    auto* store = CurrentStore();
    if (!store) return;
    const std::string current = store->GetString(k_fcm_token_current);
    // The key test tells a token never saved from one saved as empty. With "A" stored and "B"
    // arriving, previous becomes "A" and current "B"; saving "B" again changes neither, so the
    // previous token isn't overwritten by the current one.
    if (!store->HasKey(k_fcm_token_current) || current != token) {
        store->SetString(k_fcm_token_previous, current);
        store->SetString(k_fcm_token_current, token);
    }
    // Date 0 is the mark for "not uploaded": FcmTokenAnalyticsRoutine reports it that way, and
    // PushFcmTokenRoutine sees an age far beyond the reupload limit.
    if (store->GetString(k_fcm_token_uploaded_value) != token)
        store->SetInt(k_fcm_token_uploaded_date, 0);
    store->Save();
}

// Starts the upload as a routine and hands back a task for its outcome. The routine sets a result
// on each of its exits; a new early return has to do the same, or a caller waiting on the task
// would never go on.
Task<bool> zirivaDadoSystem::PushFcmToken(std::string prefix, std::string fcm_token,
                                          bool analytic) {
    TaskSource<bool> done;
    StartRoutine(PushFcmTokenRoutine(std::move(prefix), std::move(fcm_token), analytic, done));
    return done.GetTask();
}

Engine::Routine zirivaDadoSystem::PushFcmTokenRoutine(std::string prefix, std::string fcm_token,
                                                      bool analytic, TaskSource<bool> done) {
    Debug("FCM: Starting FCM token upload routine...");
    if (prefix.empty()) prefix = "vozedo";
    auto* store = Store();
    const std::string current = GetFcmToken().value_or("");
    // An empty argument means "upload the stored token". The second test then catches the case
    // where nothing is stored either.
    if (fcm_token.empty()) fcm_token = current;
    if (fcm_token.empty()) {
        Warning("FCM: Cannot push token; current token is invalid!");
        done.SetResult(false);
        co_return;
    }
    // Only the stored token may be uploaded, so a caller with a new token has to save it with
    // SetFcmToken first.
    if (fcm_token != current) {
        Warning("FCM: Cannot push token; the current token and the given token do not match!");
        done.SetResult(false);
        co_return;
    }
    // The payload below reads user->email and user->uid without a check of its own, so this test
    // has to come before it. The same holds for the vendor id test and *m_vendorId.
    if (!isUserValidated()) {
        Warning("FCM: Cannot push token; the user has not been logged in yet.");
        done.SetResult(false);
        co_return;
    }
    if (!m_vendorId || m_vendorId->empty()) {
        Warning("FCM: Cannot push token; vendor_id is invalid!");
        done.SetResult(false);
        co_return;
    }
    if (m_vendorIdScope < kMinVendorIdScope) {
        Warning("FCM: Cannot push token; scope_vendor_id is invalid (<" +
                std::to_string(m_vendorIdScope) + ")!");
        done.SetResult(false);
        co_return;
    }
    // Both the value and the age must match: the same token uploaded two days ago (172,800
    // seconds) is skipped, a different token or one older than the limit is sent. Skipping counts
    // as success, because the token has already been uploaded.
    if (store && store->GetString(k_fcm_token_uploaded_value) == fcm_token &&
        UnixNow() - store->GetInt(k_fcm_token_uploaded_date) < kFcmReuploadSeconds) {
        Debug(
            "FCM: Cannot push token; it is the same as the last token that was (recently) "
            "uploaded!");
        done.SetResult(true);
        co_return;
    }
    if (!functions || m_app.expired()) {
        Engine::Log::Error(
            "FCM: Could not upload token; exception: the backend is not initialised");
        // Clearing the date keeps an older upload of this same token from making the next attempt
        // skip itself as recent.
        if (store) {
            store->SetInt(k_fcm_token_uploaded_date, 0);
            store->Save();
        }
        done.SetResult(false);
        co_return;
    }
    const Backend::Value payload = {
        {"prefix", prefix},
        {"app_version", AppServices::Of(*this).appSettings.appStoreVersion},
        {"sdk_version", GetVersionNumber()},
        {"installer", nullptr},
        {"email", user->email},
        {"vendor_id", *m_vendorId},
        {"scope_vendor_id", m_vendorIdScope},
        {"fcm_token", fcm_token},
        {"language", GetSystemLanguage()},
        {"debug", false},
        {"uuid", user->uid}};
    const auto call = functions->CallAsync("updateFcmToken", payload);
    co_await YieldTask<Backend::Value>(call);
    // The store is looked up again because the wait may span many frames, and the pointer taken
    // before it need not still hold.
    store = Store();
    if (!call.IsCompletedSuccessfully()) {
        // The token itself is a credential of this device: it stays out of the log.
        Engine::Log::Error("FCM: Could not upload token; exception: " + call.Fault().Text());
        if (store) {
            store->SetInt(k_fcm_token_uploaded_date, 0);
            store->Save();
        }
        done.SetResult(false);
        co_return;
    }
    const auto& data = call.Result();
    // The order of the tests matters: the type and presence checks guard each lookup, since
    // indexing a constant JSON object needs the key to be there. A reply with "response" as "ok"
    // but "code" as the text "200" is not accepted, because the code must be an integer.
    const bool uploaded = data.is_object() && data.contains("response") &&
                          data["response"].is_string() && data["response"] == "ok" &&
                          data.contains("code") && data["code"].is_number_integer() &&
                          data["code"] == 200;
    if (uploaded) {
        if (store) {
            // Date and value are written together, only after an accepted reply; the skip test
            // above relies on the pair describing one and the same upload.
            store->SetInt(k_fcm_token_uploaded_date, static_cast<std::int32_t>(UnixNow()));
            store->SetString(k_fcm_token_uploaded_value, fcm_token);
            store->Save();
        }
        Debug("FCM: Uploaded token; vendor " + *m_vendorId + " => token (not logged)");
    } else {
        Warning("FCM: Token upload response was off (either empty, not ok, or code is not 200)");
    }
    // The empty token selects the branch of FcmTokenAnalyticsRoutine that only reports the stored
    // state. That branch starts no upload, so the two routines don't call each other in a circle.
    // The result is set after the event, so a waiting caller resumes once both are finished.
    if (analytic) co_await YieldTask<void>(SendFcmTokenReceivedAnalytics({}));
    done.SetResult(uploaded);
}

void zirivaDadoSystem::SetFcmHandlers() {
    Debug("Registering FCM handlers...");
    const auto app = m_app.lock();
    // The app is held weakly; once it is gone nothing is registered and the two subscription
    // members keep what they had.
    if (!app) return;
    auto& messaging = app->GetMessaging();
    // Bound weakly as well: a token missed earlier is handed over on a later turn.
    m_pushTokens = messaging.AddTokenReceived(
        Engine::BindWeak(*this, [this](const std::string& token) { OnTokenReceived(token); }));
    m_pushMessages = messaging.AddMessageReceived(Engine::BindWeak(
        *this, [this](const Backend::PushMessage& message) { OnMessageReceived(message); }));
}

void zirivaDadoSystem::OnTokenReceived(const std::string& token) {
    // The token addresses this device: it is not written to the log.
    Debug("Received FCM notification: {token=(" + std::to_string(token.size()) + " characters)}");
    (void)SendFcmTokenReceivedAnalytics(token);
    // Listeners get the token without waiting for the upload: the task from the line above is
    // dropped on purpose, and its routine carries on by itself.
    PushTokenReceived.Invoke(token);
}

Task<void> zirivaDadoSystem::SendFcmTokenReceivedAnalytics(std::string token) {
    TaskSource<void> done;
    StartRoutine(FcmTokenAnalyticsRoutine(std::move(token), done));
    return done.GetTask();
}

// With a token, saves it, tries to upload it and reports the outcome; without one, reports on what
// is already stored. The event goes out last because its uploaded field depends on the finished
// upload.
Engine::Routine zirivaDadoSystem::FcmTokenAnalyticsRoutine(std::string token,
                                                           TaskSource<void> done) {
    fcm_token_received evt;
    // Must be read before SetFcmToken runs, which overwrites it; read afterwards, the stored token
    // would equal the new one and a change would never be seen.
    const std::string stored = GetFcmToken().value_or("");
    if (!token.empty()) {
        evt.valid = true;
        const bool changed = stored != token;
        evt.changed = changed ? "True" : "False";
        evt.refresh = changed && stored.empty() ? "True" : "False";
        SetFcmToken(token);
        // The token has to be saved by now, as the upload refuses one that differs from the stored
        // token. Passing false for analytic keeps the upload from sending a second event for the
        // same token.
        const auto upload = PushFcmToken("vozedo", token, false);
        co_await YieldTask<bool>(upload);
        // The result is read only when the task completed successfully; a failed task counts as
        // not uploaded.
        evt.uploaded = upload.IsCompletedSuccessfully() && upload.Result();
    } else {
        evt.valid = stored.empty();
        evt.changed = "null";
        evt.refresh = "null";
        const auto* store = Store();
        evt.uploaded = store && store->GetInt(k_fcm_token_uploaded_date) != 0;
    }
    Emit(std::move(evt));
    done.SetResult();
}

void zirivaDadoSystem::OnMessageReceived(const Backend::PushMessage& message) {
    Debug("Received FCM notification: {from=" + message.from + "; title=" + message.title +
          "; Body=" + message.body + "}");
    // The link is optional in the message data. When it is absent, nullopt is passed on and the
    // event carries an empty deep_link.
    const auto link = message.data.find("deep_link");
    SendFcmMessageReceivedAnalytics(
        message.messageId,
        link == message.data.end() ? std::nullopt : std::optional<std::string>(link->second),
        message.notificationOpened, m_countryCode.value_or(""));
    PushMessageReceived.Invoke(message.messageId, message.data, message.notificationOpened);
}

void zirivaDadoSystem::SendFcmMessageReceivedAnalytics(const std::string& id,
                                                       const std::optional<std::string>& deep_link,
                                                       bool opened, const std::string& country) {
    fcm_message_received evt;
    evt.id = id;
    evt.deep_link = deep_link.value_or("");
    evt.opened = opened;
    evt.country = country;
    Emit(std::move(evt));
}

void zirivaDadoSystem::SendNotificationPermissionsAnalytics(int status, int attempt) {
    notification_permissions evt;
    evt.status = status;
    evt.attempt = attempt;
    Emit(std::move(evt));
}

// Remembers the last reported status, so repeated checks with the same answer send nothing. The
// attempt number alone doesn't trigger an event.
void zirivaDadoSystem::SendNotificationPermissionsAnalyticsOnChange(int status, int attempt) {
    auto* store = Store();
    // -1 stands for "nothing reported yet". Without a store it is also the result on each call, so
    // the status can't be recognised as a repeat.
    const int old = store ? store->GetInt(k_notification_permissions_status, -1) : -1;
    if (status == old) return;
    Debug("Notification permissions changed from " + std::to_string(old) + " to " +
          std::to_string(status) + "; analytics will be sent!");
    if (store) {
        store->SetInt(k_notification_permissions_status, status);
        store->Save();
    }
    SendNotificationPermissionsAnalytics(status, attempt);
}

// Reads the current permission and, where the switch lets it through, waits, asks the system and
// reports the answer. Without OsActions it ends before anything is read or counted.
Engine::Routine zirivaDadoSystem::RequestNotificationPermissions(float delay) {
    using Status = Engine::NotificationPermissionStatus;
    const auto os = runtime().Share<Engine::OsActions>();
    if (!os) co_return;
    auto* store = Store();
    const int stored = store ? store->GetInt(k_notification_permissions_attempt, 0) : 0;
    // Events sent without asking carry the stored count, the answer to a question carries this
    // one: after two earlier requests, an already allowed permission reports 2 and a new answer
    // reports 3.
    const int attempt = stored + 1;
    const Status status = os->NotificationPermission();
    switch (status) {
        case Status::Allowed:
            // Handlers are registered here because this case returns and doesn't reach the
            // registration at the end of the routine.
            SetFcmHandlers();
            SendNotificationPermissionsAnalyticsOnChange(static_cast<int>(status), stored);
            Debug("Notification permissions already allowed; will not request them!");
            co_return;
        case Status::Denied:
            SendNotificationPermissionsAnalyticsOnChange(static_cast<int>(status), stored);
            Debug("Notification permissions already denied; will not request them!");
            co_return;
        case Status::NotificationsBlockedForApp:
            SendNotificationPermissionsAnalyticsOnChange(static_cast<int>(status), stored);
            Debug("Notification permissions blocked; will not request them!");
            co_return;
        case Status::RequestPending:
            SendNotificationPermissionsAnalyticsOnChange(static_cast<int>(status), stored);
            Warning("Notification permissions request already pending; will not request them!");
            co_return;
        case Status::NotRequested:
            Debug("Notification permissions have not been requested yet; will request them!");
            break;
        case Status::DeniedDontAskAgain:
            break;
    }
    // Real time is used, so a paused or slowed game clock doesn't stretch the delay.
    co_await Engine::WaitForSecondsRealtime(delay);
    if (os->ShouldExplainNotificationPermission())
        Debug("Notification permissions should be explained; will show a dialog (jk)!");
    Debug("Requesting notification permission...");
    const auto request = os->RequestNotificationPermission();
    // The store is fetched afresh after the delay. The attempt is saved before the answer is
    // awaited, so it still counts if the app is closed while the question is on screen.
    if (store = Store(); store) {
        store->SetInt(k_notification_permissions_attempt, attempt);
        store->Save();
    }
    if (!request) co_return;
    // Capturing by reference works because request lives in the routine's own frame, which stays
    // alive while the routine is suspended.
    co_await Engine::WaitWhile([&request] { return request->IsPending(); });
    const Status answer = request->Status();
    if (answer == Status::NotificationsBlockedForApp) Debug("Notification permissions blocked!");
    if (answer == Status::Denied) Debug("Notification permissions denied!");
    if (answer == Status::Allowed) Debug("Notification permissions allowed!");
    SendNotificationPermissionsAnalyticsOnChange(static_cast<int>(answer), attempt);
    SetFcmHandlers();
}

}  // namespace Vantor
