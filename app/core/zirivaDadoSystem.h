#pragma once
// The app system: one component of the first scene that survives every scene load, owns the
// backend clients and runs start-up (dependency check, install version, day counters, country
// lookup, backend initialisation and the remote-configuration fetch).
//
// Threading: main thread only. Backend results are brought back with ContinueOnMainThread and
// dropped when the app system has gone.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/User.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/services/Device.h"

namespace Vantor {

class zirivaDadoSystem : public Engine::Component {
  public:
    // Keeps a routine waiting until its task has ended (completed, faulted or cancelled).
    template <class T = void>
    struct YieldTask {
        // A constructor, not aggregate initialisation: g++ 12 destroys the members of an aggregate
        // temporary made inside a co_await expression twice.
        explicit YieldTask(Engine::Task<T> task) : Task(std::move(task)) {}
        Engine::Task<T> Task;
        bool keepWaiting() const { return !Task.IsCompleted(); }
        operator Engine::Wait() const {  // NOLINT(google-explicit-constructor): co_await form
            return Engine::WaitUntil([t = Task] { return t.IsCompleted(); });
        }
    };

    // The plug-in's "com.vantor.PluginCallback": one object serves one call, answered once from the
    // plug-in's thread; the main thread polls IsConditionMet.
    class AndroidPluginVNIDCallback {
      public:
        AndroidPluginVNIDCallback();
        bool IsConditionMet() const;
        std::string GetLastError() const;
        std::optional<std::string> GetSuccessResult() const;
        // The Java object to hand to the plug-in.
        const Engine::JavaObject& Proxy() const { return m_proxy; }

      private:
        struct State;
        std::shared_ptr<State> m_state;
        Engine::JavaObject m_proxy;
    };

    struct GeoIPLookupCountry {
        std::optional<std::string> iso_code;
    };
    struct GeoIPLookup {
        std::optional<GeoIPLookupCountry> country;
    };

    enum class UserStatus {
        Online = 0,
        Offline = 1,
        Away = 2,
        Busy = 3,
        Invisible = 4,
        Invalid = 5
    };

    using DeepLinkActivatedDelegate = Engine::Event<bool, std::string>;
    using PushTokenReceivedDelegate = Engine::Event<std::string>;
    using PushMessageReceivedDelegate =
        Engine::Event<std::string, std::map<std::string, std::string>, bool>;
    using BackendInitializeDelegate = Engine::Event<>;
    using RemoteConfigFetchDelegate = Engine::Event<>;

    // --- scene-set and public fields, in declaration order
    std::string subAgreement;
    std::string privacyLink;
    bool m_remoteConfigInit = false;
    bool m_remoteConfigCompleted = false;
    std::optional<Backend::User> user;
    std::string m_lastError;

    static void Describe(Engine::FieldSet<zirivaDadoSystem>& f);

    // --- static members
    static DeepLinkActivatedDelegate DeepLinkActivated;
    static PushTokenReceivedDelegate PushTokenReceived;
    static PushMessageReceivedDelegate PushMessageReceived;
    static BackendInitializeDelegate OnBackendInitialize;
    static RemoteConfigFetchDelegate OnRemoteConfigFetch;
    static constexpr const char* k_utm_campaign_key = "utm_campaign";
    static constexpr const char* k_referral_status_key = "referral_status";
    static constexpr const char* k_email_link_key = "email_link";
    static constexpr const char* k_verification_source = "verification_source";
    static constexpr const char* COUNTRYKEY = "country";
    static constexpr const char* INSTALLVERSIONKEY = "install_version";
    static constexpr const char* LASTPLAYEDDAYSTRING = "lastPlayedDay";
    static constexpr const char* ROLLINGPLAYEDDAYSTRING = "rollingPlayedDay";
    static constexpr const char* FEEDBACKSENTKEY = "feedbackSent";
    static constexpr const char* k_skip_login_key = "skipLogin";
    static constexpr const char* k_force_registration_key = "forceRegistration";
    static constexpr const char* kBackendUtilsClass = "com.vantor.BackendUtils";

    // --- access and state
    static zirivaDadoSystem* Instance();
    bool IsInit() const { return m_isInit; }
    static bool IsLandscape();
    static bool IsPortrait();
    static std::string GetVersionNumber() { return "1.0.193"; }
    // Empty until known.
    const std::optional<std::string>& GetCountryCode() const { return m_countryCode; }
    int GetRollingPlayedDay() const;
    Engine::ScreenOrientation GetSavedOrientation() const { return m_savedOrientation; }
    bool GetDisableSkip() const { return m_disableSkip; }
    void SetDisableSkip(bool value) { m_disableSkip = value; }
    int GetFromLoading() const { return m_fromLoading; }
    void SetFromLoading(int value) { m_fromLoading = value; }
    // Null before the backend is initialised and after the host shut the backend down.
    Backend::Functions* DefaultFunctions() const { return m_app.expired() ? nullptr : functions; }
    Backend::DependencyStatus GetDependencyStatus() const { return dependencyStatus; }
    bool IsBackendInitialized() const { return m_backendInitialized; }
    int LastPlayedDay() const { return lastPlayedDay; }

    std::function<void()> supportShowFaqsCallback;
    std::function<void()> pauseGameInteraction;
    std::function<void()> unpauseGameInteraction;
    std::function<void()> onLoginAction;

    // --- profile button and feedback popup (through the navigation controller)
    void UseCustomProfileButton(bool useCustom);
    void SetProfileButtonActive(bool active);
    void SetProfileButtonActive(bool active, bool saveProfileState, bool force);
    bool IsFeedbackSent() const;
    void SetFeedbackSent();
    void ShowFeedbackLR();
    void ShowFeedbackLRIfNotSent();
    void ShowRichInbox();
    static void SendInteractionAnalytics(std::string screen_name, std::string element_type,
                                         std::string element_id, std::string action_type,
                                         std::string action_data);

    // --- sign-in state kept in the settings store, and the screens it switches
    static bool GetSkipLogin();
    static void SetSkipLogin(bool set);
    static bool IsForceRegistration();
    static bool HasBeenPrevioslyLogged();
    // Stored "email_link", empty when absent.
    static std::string GetPendingEmailLink();
    bool isSignedIn() const { return user.has_value(); }
    bool isUserValidated() const { return user && user->emailVerified; }
    void ShowLogin();
    void ShowSignUp();
    void CustomProfileButtonPressed();

    // --- vendor identity (empty until the plug-in answered)
    const std::optional<std::string>& GetVendorId() const { return m_vendorId; }
    std::int32_t GetVendorIdScope() const { return m_vendorIdScope; }
    void SetVendorId(std::optional<std::string> result);

    // --- invitations that arrived by link, read and emptied by the social side
    void AddDeepLinkFriendRequest(const std::string& friendId) {
        friendRequestQuery.push_back(friendId);
    }
    std::vector<std::string>& GetFriendRequestsQuery() { return friendRequestQuery; }

    // --- localisation
    static std::string GetTranslation(const std::string& localisationTerm);
    static std::string OnStringNotFound(const std::string& term);
    static std::string GetTranslationIfAvailable(const std::string& localisationTerm);
    // Parameters are texts (nullopt for a null parameter); each is translated when it is a term.
    static std::string GetFormattedTranslation(
        const std::string& localisationTerm,
        const std::vector<std::optional<std::string>>& parameters);
    static std::string GetSystemLanguage();
    // The term naming a content language; an empty term for an unknown code.
    static Engine::Term getLanguageNameFromCode(const std::string& lang_code);

    // --- remote configuration
    Engine::Routine StartFetch(bool bypassCacheTime);
    static std::string GetRemoteConfigString(const std::string& key);

    // --- hooks of account, link and push handling
    void AuthStateChanged(Backend::Auth* sender);
    void get_vnid();
    void SetDeepLinkHandlers();
    void OnDeepLinkActivated(const std::string& url);
    void CheckReferral();
    // The plug-in's answer to CheckReferral: the store's install referrer as a query string.
    void callbackReferral(const std::string& url);
    void SetUtmCampaign();
    void ProcessQueuedDeepLinks();
    void initErrorCodes();

    // --- day counters
    void CheckForNewDay();
    static int DayStamp(std::chrono::year_month_day date);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnMessage(std::string_view method, std::string_view argument) override;

    const std::vector<std::string>& QueuedDeepLinks() const { return m_queuedDeepLink; }

  private:
    static void SendUserProperty(const std::string& name, const std::string& value);
    void OnDependencyCheck(Backend::DependencyStatus status);
    void RecordInstallVersion();
    void InitializeBackend();
    void FetchComplete();
    Engine::Routine CountryLookup();
    Engine::Routine WaitForVendorId(AndroidPluginVNIDCallback callback);
    void ShowRegisterWith(bool login);
    void OnCountryLookupAnswer(const std::string& body);

    bool m_disableSkip = false;
    // The host owns the backend app and may end it before the scene goes; `functions` and
    // `auth` point into it and are used only while it lives.
    std::weak_ptr<Backend::App> m_app;
    Backend::Functions* functions = nullptr;
    Backend::Auth* auth = nullptr;
    std::map<std::string, std::optional<Backend::User>> userByAuth;
    bool m_backendInitialized = false;
    std::string m_deepLinkUrl;
    Engine::ScreenOrientation m_savedOrientation = Engine::ScreenOrientation::Portrait;
    bool m_useCustomProfileButton = false;
    std::vector<std::string> m_queuedDeepLink;
    std::vector<std::string> friendRequestQuery;
    std::string m_customToken;
    std::optional<std::string> m_vendorId;
    std::int32_t m_vendorIdScope = 0;
    std::string m_lastEmailLink;
    std::int32_t m_codeProcessEmailLink = 0;
    std::int32_t m_fromLoading = 0;
    Backend::DependencyStatus dependencyStatus = Backend::DependencyStatus::UnavailableOther;
    bool m_isInit = false;
    std::optional<std::string> m_countryCode;
    int lastPlayedDay = 0;
    int rollingPlayedDay = 0;
    bool m_duplicate = false;
    bool m_deepLinkHandlersSet = false;
};

}  // namespace Vantor
