// What reaches the app system from outside: account state changes, the vendor identity, deep
// links and the install referrer.
// Processing of the queued links belongs to the links subsystem.
// GCC 12 reports the bridge's result variant as maybe-uninitialized inside the proxy's handler
// wrappers (a false positive of its inliner at -O1 with sanitizers).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <mutex>

#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/links/UrlParams.h"
#include "platform/backend/Auth.h"
#include "platform/backend/CrashReporter.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/services/Device.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

// --- authentication state

void zirivaDadoSystem::AuthStateChanged(Backend::Auth* sender) {
    // Start from what was last recorded for this client's app name, so the comparison below is
    // with that client's own previous state. A repeated notification with the same user then ends
    // early, without a second log line or user property.
    if (sender) {
        const auto it = userByAuth.find(sender->AppName());
        user = it == userByAuth.end() ? std::nullopt : it->second;
    } else {
        user.reset();
    }
    if (!sender || sender != auth) return;
    const auto current = sender->CurrentUser();
    if (current == user) return;
    const bool signedIn = current.has_value();
    // Runs before user is overwritten, because the uid of the person leaving is only in the old
    // value.
    if (!signedIn && user) Engine::Log::Debug("Signed out " + user->uid);
    user = current;
    // The signed-out state is stored too; otherwise the next call would look up the former user
    // again.
    userByAuth[sender->AppName()] = user;
    if (signedIn) {
        Engine::Log::Debug("AuthStateChanged Signed in " + user->uid);
        SendUserProperty("BackendAuthUID", user->uid);
    }
}

bool zirivaDadoSystem::IsAndroid() const {
    const auto* device = DeviceService();
    return device && device->Platform() == Engine::RuntimePlatform::Android;
}

// --- vendor identity

struct zirivaDadoSystem::AndroidPluginVNIDCallback::State {
    // Guards the three fields below, which the plug-in's thread writes while the main thread polls
    // them.
    mutable std::mutex mutex;
    // Set by either answer, so it says only that the call has ended. Success shows in
    // successResult having a value.
    bool met = false;
    std::string lastError;
    std::optional<std::string> successResult;
};

zirivaDadoSystem::AndroidPluginVNIDCallback::AndroidPluginVNIDCallback()
    : m_state(std::make_shared<State>()) {
    // The proxy holds the state, not this object: the plug-in may answer after the app system is
    // gone.
    const auto state = m_state;
    m_proxy = Engine::MakeJavaProxy(
        "com.vantor.PluginCallback",
        {{"onSuccess", Engine::JavaProxy::Handler<void(std::string)>(
                           "onSuccess",
                           [state](const std::string& vn_id) {
                               const std::lock_guard lock(state->mutex);
                               state->lastError.clear();
                               state->successResult = vn_id;
                               state->met = true;
                           })},
         {"onError", Engine::JavaProxy::Handler<void(std::string)>(
                         "onError", [state](const std::string& errorMessage) {
                             {
                                 // The lock ends with this inner block, so the main thread's
                                 // polling never waits for the logging.
                                 const std::lock_guard lock(state->mutex);
                                 state->lastError = errorMessage;
                                 state->met = true;
                             }
                             Engine::Log::Debug("ENTER callback onError: " + errorMessage);
                         })}});
}

bool zirivaDadoSystem::AndroidPluginVNIDCallback::IsConditionMet() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->met;
}

std::string zirivaDadoSystem::AndroidPluginVNIDCallback::GetLastError() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->lastError;
}

// Empty both before the answer and after an error, so it is meaningful only once IsConditionMet is
// true.
std::optional<std::string> zirivaDadoSystem::AndroidPluginVNIDCallback::GetSuccessResult() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->successResult;
}

// Starts the request and returns at once; WaitForVendorId picks up the answer. Without Android, a
// device or a bridge, nothing starts and the vendor id stays as it was.
void zirivaDadoSystem::get_vnid() {
    const auto* device = DeviceService();
    const auto& bridge = AppServices::Of(*this).bridge;
    if (!device || device->Platform() != Engine::RuntimePlatform::Android || !bridge) return;
    AndroidPluginVNIDCallback callback;
    const auto call = bridge->CallStatic<void>(kBackendUtilsClass, "getVNID", callback.Proxy());
    if (!call) {
        // The plug-in may be missing on a device; the vendor id then stays unknown.
        Engine::Log::Error("getVNID failed: " + call.Error());
        return;
    }
    StartRoutine(WaitForVendorId(std::move(callback)));
}

Engine::Routine zirivaDadoSystem::WaitForVendorId(AndroidPluginVNIDCallback callback) {
    // The callback is a by-value parameter and lives in the routine's own frame, so capturing it
    // by reference stays valid while the routine is suspended. There is no time limit on this
    // wait.
    co_await Engine::WaitUntil([&callback] { return callback.IsConditionMet(); });
    // After onError the result is empty, and it is still passed on so that the queued links get
    // their turn.
    SetVendorId(callback.GetSuccessResult());
    if (const auto& bridge = AppServices::Of(*this).bridge) {
        const auto scope = bridge->CallStatic<std::int32_t>(kBackendUtilsClass, "getVendorIdScope");
        // A failed call keeps the earlier scope, which is 0 at the start.
        if (scope) m_vendorIdScope = scope.Value();
    }
    Engine::Log::Debug("New vendor id scope: " + std::to_string(m_vendorIdScope));
}

// The member keeps the difference between no id and an empty one, while analytics and the crash
// reporter receive "" for both. The id is stored before the queue runs, so link processing can
// already read it.
void zirivaDadoSystem::SetVendorId(std::optional<std::string> result) {
    m_vendorId = std::move(result);
    const std::string id = m_vendorId.value_or("");
    SendUserProperty("vendor_id", id);
    if (auto* analytics = AnalyticsManager::Instance()) analytics->SetAnalyticsUserID(id);
    if (const auto app = m_app.lock()) app->GetCrashReporter().SetUserId(id);
    ProcessQueuedDeepLinks();
}

// --- deep links and the install referrer

void zirivaDadoSystem::SetDeepLinkHandlers() {
    Engine::Log::Debug("Registering DeepLink handlers...");
    auto* device = DeviceService();
    if (!device) {
        m_deepLinkUrl = "";
        return;
    }
    m_deepLinks =
        device->DeepLinkActivated.Add([this](const std::string& url) { OnDeepLinkActivated(url); });
    // A link that launched the app is read here and takes the same path as one arriving later.
    if (const std::string launch = device->LaunchUrl(); !launch.empty())
        OnDeepLinkActivated(launch);
    else
        m_deepLinkUrl = "";
}

void zirivaDadoSystem::OnDeepLinkActivated(const std::string& url) {
    Engine::Log::Debug("Enqueuing DeepLink: {url=" + Links::ForLog(url) + "}");
    // Holds only the newest link, whereas the queue keeps each one that still waits: after links A
    // and B, this is B and the queue can hold A, B.
    m_deepLinkUrl = url;
    m_queuedDeepLink.push_back(url);
    ProcessQueuedDeepLinks();
}

void zirivaDadoSystem::CheckReferral() {
    const auto& bridge = AppServices::Of(*this).bridge;
    const auto* device = DeviceService();
    if (!bridge || !device || device->Platform() != Engine::RuntimePlatform::Android) return;
    if (const auto call = bridge->CallStatic<void>(kBackendUtilsClass, "CheckReferral"); !call)
        Engine::Log::Error("CheckReferral failed: " + call.Error());
}

// For "utm_campaign=inviteFriend&utm_content=u42" this stores the campaign, sets the status to 1,
// keeps u42 as the inviter and queues a friend request to it. With no campaign, "" and the status
// are still stored and the rest is skipped.
void zirivaDadoSystem::callbackReferral(const std::string& url) {
    auto* store = Store();
    if (!store) return;
    const auto campaign = Engine::Url::QueryValue(url, "utm_campaign");
    store->SetString(k_utm_campaign_key, campaign.value_or(""));
    store->SetInt(k_referral_status_key, 1);
    store->Save();
    if (!campaign) return;
    // Reads the campaign back from the store, so it must come after the write above. Before the
    // backend is initialised it sends nothing, and the stored value remains for a later call.
    SetUtmCampaign();
    const auto content = Engine::Url::QueryValue(url, "utm_content");
    if (*campaign == "inviteFriend" && content && !content->empty()) {
        // The referrer is read once per install: a first run that ends before anyone signs in
        // must not lose the invitation.
        store->SetString(k_referral_invite_key, *content);
        store->Save();
        AddDeepLinkFriendRequest(*content);
    }
}

// The stored inviter is left in place, so a run that ends before sign-in finds it again next time.
// The queue does not check for duplicates: a second call in one run would add the same inviter
// twice.
void zirivaDadoSystem::RestoreReferralInvitation() {
    const auto* store = Store();
    const std::string inviter = store ? store->GetString(k_referral_invite_key, "") : "";
    if (!inviter.empty()) AddDeepLinkFriendRequest(inviter);
}

std::vector<std::string>& zirivaDadoSystem::GetFriendRequestsQuery() {
    // The stored copy is given up only for a user with a verified address. The inviter stays in
    // the returned queue, which the caller empties through the reference.
    if (isUserValidated()) {
        if (auto* store = Store(); store && !store->GetString(k_referral_invite_key, "").empty()) {
            store->SetString(k_referral_invite_key, "");
            store->Save();
        }
    }
    return friendRequestQuery;
}

// Plug-in messages arrive here by method name; other names are ignored.
void zirivaDadoSystem::OnMessage(std::string_view method, std::string_view argument) {
    if (method == "callbackReferral") callbackReferral(std::string(argument));
}

void zirivaDadoSystem::SetUtmCampaign() {
    if (!m_backendInitialized) return;
    const auto* store = Store();
    const std::string campaign = store ? store->GetString(k_utm_campaign_key) : std::string{};
    if (!campaign.empty()) SendUserProperty("utm_campaign", campaign);
}

}  // namespace Vantor
