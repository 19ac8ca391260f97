/*
 * Brings up the backend at start and keeps the facts that outlast a session, such as the install
 * version, the days played and the country. Awake settles which object is the instance and marks
 * any other as a duplicate, which the later lifecycle methods then skip. Start checks the
 * backend's dependencies, and the answer goes through OnDependencyCheck to the local bookkeeping
 * and, if all is available, to InitializeBackend. That connects auth, starts the remote fetch and
 * announces the backend; Update fetches again when the connection returns.
 */
#include "app/core/zirivaDadoSystem.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/net/WebRequest.h"
#include "platform/engine/services/Device.h"
#include "platform/engine/services/Localization.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

using Engine::Log::Debug;
using Engine::Log::Error;

zirivaDadoSystem::DeepLinkActivatedDelegate zirivaDadoSystem::DeepLinkActivated;
zirivaDadoSystem::PushTokenReceivedDelegate zirivaDadoSystem::PushTokenReceived;
zirivaDadoSystem::PushMessageReceivedDelegate zirivaDadoSystem::PushMessageReceived;
zirivaDadoSystem::BackendInitializeDelegate zirivaDadoSystem::OnBackendInitialize;
zirivaDadoSystem::RemoteConfigFetchDelegate zirivaDadoSystem::OnRemoteConfigFetch;

namespace {

Engine::Ref<zirivaDadoSystem> s_instance;

int StoredInt(const Engine::SettingsStore* store, const char* key, int fallback = 0) {
    return store ? store->GetInt(key, fallback) : fallback;
}

}  // namespace

void zirivaDadoSystem::Describe(Engine::FieldSet<zirivaDadoSystem>& f) {
    f.Field("subAgreement", &zirivaDadoSystem::subAgreement);
    f.Field("privacyLink", &zirivaDadoSystem::privacyLink);
    f.Field("m_disableSkip", &zirivaDadoSystem::m_disableSkip);
}

// A cached object that has been destroyed is dropped before the search, so callers get null rather
// than a dead one. Inactive objects are searched too, and those marked m_duplicate are passed
// over, since they are about to be destroyed.
zirivaDadoSystem* zirivaDadoSystem::Instance() {
    if (auto* live = s_instance.Get(); live && !live->IsDestroyed()) return live;
    s_instance.Reset();
    auto* runtime = Engine::Runtime::Current();
    if (!runtime) return nullptr;
    for (auto* found : runtime->FindObjectsOfType<zirivaDadoSystem>(true)) {
        if (!found->IsDestroyed() && !found->m_duplicate) {
            s_instance = found;
            break;
        }
    }
    return s_instance.Get();
}

Engine::SettingsStore* zirivaDadoSystem::Store() const {
    return runtime().Find<Engine::SettingsStore>();
}

Engine::Device* zirivaDadoSystem::DeviceService() const {
    return runtime().Find<Engine::Device>();
}

Engine::SettingsStore* zirivaDadoSystem::CurrentStore() {
    return Engine::Runtime::FindProvided<Engine::SettingsStore>();
}

Engine::Device* zirivaDadoSystem::CurrentDevice() {
    return Engine::Runtime::FindProvided<Engine::Device>();
}

Engine::Localization* zirivaDadoSystem::CurrentLocalization() {
    return Engine::Runtime::FindProvided<Engine::Localization>();
}

// Without a device service the answer is false, so callers get the portrait layout.
bool zirivaDadoSystem::IsLandscape() {
    const auto* device = CurrentDevice();
    return device && Engine::IsLandscape(device->Screen().orientation);
}

bool zirivaDadoSystem::IsPortrait() {
    return !IsLandscape();
}

int zirivaDadoSystem::GetRollingPlayedDay() const {
    return StoredInt(Store(), ROLLINGPLAYEDDAYSTRING);
}

void zirivaDadoSystem::SendUserProperty(const std::string& name, const std::string& value) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->SetUserProperty(name, value);
}

// --- creation and start-up

void zirivaDadoSystem::Awake() {
    runtime().SetTargetFrameRate(60);
    // This call may itself claim the slot: if nothing is cached, Instance searches and keeps the
    // first live system it finds. Any other object then sees a result that differs from this and
    // gives way.
    const bool isInstance = Instance() == this;
    if (isInstance) SetDeepLinkHandlers();
    if (StoredInt(Store(), k_referral_status_key) == 0) CheckReferral();
    if (!isInstance) {
        // Set before Destroy, because the object may still get further calls: Instance passes over
        // it, and Start, Update and OnDestroy return early.
        m_duplicate = true;
        runtime().Destroy(&gameObject());
        return;
    }
    if (StoredInt(Store(), k_referral_status_key) == 1) RestoreReferralInvitation();
    if (const auto* device = DeviceService()) m_savedOrientation = device->Screen().orientation;
    if (subAgreement.empty()) subAgreement = AppServices::Of(*this).appSettings.subAgreement;
    if (privacyLink.empty()) privacyLink = AppServices::Of(*this).appSettings.privacyLink;
    if (!gameObject().parent()) gameObject().DontDestroyOnLoad();
}

void zirivaDadoSystem::Start() {
    if (m_duplicate) return;
    // Taken as the starting point, so the first Update does not mistake the present state for a
    // change.
    m_wasOnline = AppServices::IsOnline(*this);
    initErrorCodes();
    if (auto* app = runtime().Find<Backend::App>()) {
        // The check can finish after this object is gone, hence the weak binding. A task that
        // failed or was cancelled has no result to read and counts as UnavailableOther.
        app->CheckAndFixDependenciesAsync().ContinueOnMainThread(
            Engine::BindWeak(*this, [this](const Engine::Task<Backend::DependencyResult>& task) {
                OnDependencyCheck(task.IsCompletedSuccessfully()
                                      ? task.Result().status
                                      : Backend::DependencyStatus::UnavailableOther);
            }));
    } else {
        // Takes the same path as a failed check, so the install version and the played day are
        // still recorded without a backend.
        OnDependencyCheck(Backend::DependencyStatus::UnavailableOther);
    }
    if (const auto* store = Store(); store && store->HasKey(COUNTRYKEY)) {
        m_countryCode = store->GetString(COUNTRYKEY);
    } else {
        StartRoutine(CountryLookup());
    }
}

// A phone that gets its connection back fetches what it could not while offline: the remote
// configuration (and with it the catalogue and the inbox index) is refreshed without a restart.
void zirivaDadoSystem::Update() {
    if (m_duplicate) return;
    const bool online = AppServices::IsOnline(*this);
    if (online == m_wasOnline) return;
    m_wasOnline = online;
    Debug(online ? "Network connection back" : "Network connection lost");
    // Before the backend is up no fetch is started here, as InitializeBackend starts one itself.
    if (online && m_backendInitialized) StartRoutine(StartFetch(false));
}

void zirivaDadoSystem::OnDependencyCheck(Backend::DependencyStatus status) {
    dependencyStatus = status;
    m_isInit = true;
    // Must come before CheckForNewDay, which writes LASTPLAYEDDAYSTRING. RecordInstallVersion
    // takes that key as the sign of an older install, so in the other order a fresh install would
    // be recorded as 0.0.0.
    RecordInstallVersion();
    CheckForNewDay();
    if (status == Backend::DependencyStatus::Available) {
        InitializeBackend();
    } else {
        Error("Could not resolve all backend dependencies: " +
              std::string(Backend::ToString(status)));
    }
}

// The version is written once and then kept, so an app update does not change it. It is sent as a
// user property on each call, whether just recorded or read back.
void zirivaDadoSystem::RecordInstallVersion() {
    auto* store = Store();
    std::string version;
    if (store && store->HasKey(INSTALLVERSIONKEY)) {
        version = store->GetString(INSTALLVERSIONKEY);
    } else {
        // Installs from before the version was recorded already count days.
        version = store && store->HasKey(LASTPLAYEDDAYSTRING) ? "0.0.0" : GetVersionNumber();
        if (store) {
            store->SetString(INSTALLVERSIONKEY, version);
            store->Save();
        }
    }
    SendUserProperty("install_version", version);
}

// Year times 1000 plus the day of the year, which keeps dates in order across a new year: 1 March
// 2024 is day 61 and gives 2024061, 31 December 2024 gives 2024366 and the next day 2025001.
int zirivaDadoSystem::DayStamp(std::chrono::year_month_day date) {
    using namespace std::chrono;
    const auto dayOfYear = (sys_days{date} - sys_days{date.year() / January / 1}).count() + 1;
    return static_cast<int>(date.year()) * 1000 + static_cast<int>(dayOfYear);
}

void zirivaDadoSystem::CheckForNewDay() {
    auto* store = Store();
    const int today = DayStamp(AppServices::Of(*this).localDate());
    lastPlayedDay = StoredInt(Store(), LASTPLAYEDDAYSTRING);
    rollingPlayedDay = StoredInt(Store(), ROLLINGPLAYEDDAYSTRING);
    // Counts days on which the app was started, not days in a row: a gap of a week adds 1. A fresh
    // install reads 0 for both values and ends at 1. A second start on the same day, or a clock
    // set back, adds nothing.
    if (lastPlayedDay < today) {
        lastPlayedDay = today;
        ++rollingPlayedDay;
        if (store) {
            store->SetInt(LASTPLAYEDDAYSTRING, lastPlayedDay);
            store->SetInt(ROLLINGPLAYEDDAYSTRING, rollingPlayedDay);
            store->Save();
        }
    }
    SendUserProperty("rollingPlayedDay", std::to_string(rollingPlayedDay));
}

void zirivaDadoSystem::InitializeBackend() {
    const auto app = runtime().Share<Backend::App>();
    if (!app) return;
    // Holds a share of the app for as long as auth and functions, plain pointers into it, are in
    // use.
    m_app = app;
    app->GetCrashReporter().SetReportUncaughtExceptionsAsFatal(true);
    auth = &app->GetAuth();
    functions = &app->GetFunctions();
    m_authChanges = auth->StateChanged().Add([this] { AuthStateChanged(auth); });
    // The subscription reports later changes, so the state that already exists is handled by this
    // direct call.
    AuthStateChanged(auth);
    get_vnid();
    StartRoutine(StartFetch(false));
    if (auto* analytics = AnalyticsManager::Awakened()) analytics->OnBackendInitialize();
    OnBackendInitialize.Invoke();
    m_backendInitialized = true;
    SetUtmCampaign();
    ProcessQueuedDeepLinks();
}

void zirivaDadoSystem::OnDestroy() {
    if (m_duplicate) return;
    // Dropped before auth is cleared, since the callback passes auth on.
    m_authChanges.Reset();
    auth = nullptr;
    functions = nullptr;
    m_deepLinks.Reset();
    if (s_instance.Get() == this) s_instance.Reset();
}

// --- country lookup

Engine::Routine zirivaDadoSystem::CountryLookup() {
    const auto& services = AppServices::Of(*this);
    std::string host = services.appSettings.geoipHost;
    // Without a host of its own the lookup goes to the backend's functions address. Trailing
    // slashes are cut in either case, so the path added below starts with exactly one.
    if (host.empty()) host = Backend::BackendConfig{.baseUrl = services.backendUrl}.FunctionsUrl();
    while (!host.empty() && host.back() == '/') host.pop_back();
    auto request =
        Engine::WebRequest::Get(host + "/GeoIPLookup?secret=" +
                                Engine::Url::PercentEncode(services.appSettings.geoipToken));
    co_await request.Send();
    if (request.Result() == Engine::WebResult::Success) {
        OnCountryLookupAnswer(request.Text());
    } else {
        Error("Error getting country code: " + request.Error());
    }
}

void zirivaDadoSystem::OnCountryLookupAnswer(const std::string& body) {
    // The answer comes from the network: anything that is not the expected shape is logged.
    GeoIPLookup lookup;
    const auto doc = Engine::ParseJsonText(body);
    if (doc.is_object()) {
        if (const auto country = doc.find("country");
            country != doc.end() && country->is_object()) {
            lookup.country.emplace();
            if (const auto iso = country->find("iso_code");
                iso != country->end() && iso->is_string())
                lookup.country->iso_code = iso->get<std::string>();
        }
    }
    // An answer without a country and one without a string iso_code end the same way: nothing is
    // stored, so the next start finds no COUNTRYKEY and asks again.
    if (!lookup.country || !lookup.country->iso_code) {
        Error("Error getting country code: " + body);
        return;
    }
    m_countryCode = lookup.country->iso_code;
    if (auto* store = Store()) {
        store->SetString(COUNTRYKEY, *m_countryCode);
        store->Save();
    }
}

// --- feedback flags and interaction analytics

bool zirivaDadoSystem::IsFeedbackSent() const {
    return StoredInt(Store(), FEEDBACKSENTKEY) == 1;
}

void zirivaDadoSystem::SetFeedbackSent() {
    if (auto* store = Store()) store->SetInt(FEEDBACKSENTKEY, 1);
}

void zirivaDadoSystem::ShowFeedbackLRIfNotSent() {
    if (!IsFeedbackSent()) ShowFeedbackLR();
}

// The strings are taken by value and moved into the event; without an analytics manager the event
// is dropped.
void zirivaDadoSystem::SendInteractionAnalytics(std::string screen_name, std::string element_type,
                                                std::string element_id, std::string action_type,
                                                std::string action_data) {
    element_interaction evt;
    evt.screen_name = std::move(screen_name);
    evt.element_type = std::move(element_type);
    evt.element_id = std::move(element_id);
    evt.action_type = std::move(action_type);
    evt.action_data = std::move(action_data);
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(evt));
}

}  // namespace Vantor
