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
#include "platform/backend/AuthError.h"
#include "platform/backend/Messaging.h"
#include "platform/backend/User.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/services/Device.h"

namespace Vantor::Engine {
class Localization;
class PermissionRequest;
class SettingsStore;
}  // namespace Vantor::Engine

namespace Vantor {

class errorNotification;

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

    // Which input field an authentication error belongs to.
    enum class ErrorType { email = 0, password = 1, none = 2 };

    // One row of the error table: the localisation term of the message and the field to blame.
    struct AuthErrorMessageWrapper {
        AuthErrorMessageWrapper(std::string message, ErrorType type)
            : locString(std::move(message)), errorType(type) {}
        std::string locString;
        ErrorType errorType;
    };

    // The shared credentials where no plug-in keeps them (stored as JSON under "credentials").
    struct Credentials {
        std::string username;
        std::string password;  // the encrypted secret, or ""
        std::string timestamp;
    };

    struct VantorCustomClaims {
        std::optional<bool> allow_spam;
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
    bool m_remoteConfigFetchInFlight = false;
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
    // The inviter named by the install referrer, kept across runs until a user exists to send the
    // friend request ("" when none waits).
    static constexpr const char* k_referral_invite_key = "referral_invite";
    static constexpr const char* k_email_link_key = "email_link";
    // The popup's terms for a mailed sign-in link opened while no sign-in waits.
    static constexpr const char* kLinkNotUsedTitle = "SIGNIN_LINK_NOT_USED_TITLE";
    static constexpr const char* kLinkNotUsedBody = "SIGNIN_LINK_NOT_USED_BODY";
    static constexpr const char* kLinkNotUsedSignedInBody = "SIGNIN_LINK_NOT_USED_SIGNED_IN";
    static constexpr const char* kLinkNotUsedOk = "TRY_LATER_OK";
    static constexpr const char* k_verification_source = "verification_source";
    static constexpr const char* COUNTRYKEY = "country";
    static constexpr const char* INSTALLVERSIONKEY = "install_version";
    static constexpr const char* LASTPLAYEDDAYSTRING = "lastPlayedDay";
    static constexpr const char* ROLLINGPLAYEDDAYSTRING = "rollingPlayedDay";
    static constexpr const char* FEEDBACKSENTKEY = "feedbackSent";
    static constexpr const char* k_skip_login_key = "skipLogin";
    static constexpr const char* k_force_registration_key = "forceRegistration";
    static constexpr const char* kBackendUtilsClass = "com.vantor.BackendUtils";
    // This app's package identifier in the store.
    static constexpr const char* kAppIdentifier = "com.vantor.plus";
    static constexpr const char* kCredentialsPluginClass = "com.vantor.CredentialsPlugin";
    static constexpr const char* k_allow_spam_key = "allow_spam";
    static constexpr const char* k_previously_logged_key = "previouslyLogged";
    static constexpr const char* k_credentials_key = "credentials";
    static constexpr const char* k_fcm_token_current = "fcm_token_current";
    static constexpr const char* k_fcm_token_previous = "fcm_token_previous";
    static constexpr const char* k_fcm_token_uploaded_value = "fcm_token_uploaded_value";
    static constexpr const char* k_fcm_token_uploaded_date = "fcm_token_uploaded_date";
    static constexpr const char* k_notification_permissions_status =
        "notification_permissions_status";
    static constexpr const char* k_notification_permissions_attempt =
        "notification_permissions_attempt";
    // An unchanged push token is uploaded again once this many seconds have passed.
    static constexpr std::int64_t kFcmReuploadSeconds = 604801;
    static constexpr std::int32_t kMinVendorIdScope = 2;

    // --- access and state
    static zirivaDadoSystem* Instance();
    // For the static members, which have no system to ask: what the host gave the running
    // runtime (null where it gave none).
    static Engine::SettingsStore* CurrentStore();
    static Engine::Device* CurrentDevice();
    static Engine::Localization* CurrentLocalization();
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
    // A remote-configuration fetch was started and has neither been activated nor failed yet.
    bool IsRemoteConfigFetchInFlight() const { return m_remoteConfigFetchInFlight; }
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
    void DebugSetVendorIdScope(std::int32_t scope) { m_vendorIdScope = scope; }

    // --- invitations that arrived by link, read and emptied by the social side
    void AddDeepLinkFriendRequest(const std::string& friendId) {
        friendRequestQuery.push_back(friendId);
    }
    // Read when a user exists to send the requests: the referrer's kept invitation is then
    // handed over for good.
    std::vector<std::string>& GetFriendRequestsQuery();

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

    // --- authentication (every backend operation clears and then sets m_lastError and
    // m_lastErrorCode; its task completes on the main thread after they are set)
    void AuthStateChanged(Backend::Auth* sender);
    std::optional<std::string> getUserEmail() const;
    // The id of the authentication client's current user.
    std::optional<std::string> GetCurrentUserId() const;
    Engine::Task<void> Reload();
    Engine::Task<void> SendEmailLink(std::string email, bool checkEmail, bool allowSpam);
    // The sign-in link for a typed code; "error" for a wrong or expired code; "" on failure.
    Engine::Task<std::string> GetLinkCode(std::string email, std::string code);
    // Completes the sign-in with `url` for the pending address; false when none is pending or
    // the plug-in refuses the link.
    bool ProcessEmailLink(const std::string& url);
    bool ProcessEmailLinkFromDeepLink();
    // An e-mail link received as a deep link is waiting.
    bool IsEmailLink() const { return !m_lastEmailLink.empty(); }
    void ResetEmailLink() { m_lastEmailLink.clear(); }
    // A sign-in on this phone waits for its mailed link or code: an address is pending and
    // nobody with a verified address is signed in. Only then is a mailed link kept.
    bool IsSignInWaiting() const;
    // Seconds since the sign-in mail to `email` was sent in this run; none when not known.
    std::optional<double> SecondsSinceLinkMailSent(const std::string& email) const;
    // 0 pending, 1 signed in, -1 failed.
    std::int32_t GetCodeProcessEmailLink() const { return m_codeProcessEmailLink; }
    static void ResetEmailLinkKey();
    static void SetParentVerification(const std::string& name);
    static std::string GetParentVerification();
    Engine::Task<void> SendEmailVerification();
    Engine::Task<void> ResetEmailPassword(std::string emailAddress);
    // The same mails with the link option the caller chooses ("Client2" functions).
    Engine::Task<void> sendVerificationClient(std::string email, std::string linkOption);
    Engine::Task<void> sendResetPasswordClient(std::string email, std::string linkOption);
    Engine::Task<void> GetCustomToken(std::string email, std::string password);
    Engine::Task<void> SigninWithCustomToken();
    Engine::Task<void> CreateUserWithEmailAsync(std::string email, std::string password);
    Engine::Task<void> SigninWithEmailCredentialAsync(std::string email, std::string password,
                                                      bool saltPassword);
    Engine::Task<bool> DeleteCurrentUser();
    void SignOut(bool isAutomatic, bool insideGame, const std::string& logoutCause);
    // Records the outcome of an ended service task in m_lastError / m_lastErrorCode.
    template <class T>
    bool LogTaskCompletion(const Engine::Task<T>& task, const std::string& operation) {
        return LogFailureOrCompletion(task.Status(), task.Fault(), operation);
    }
    void HandleSignInWithUser(const Engine::Task<Backend::User>& task);
    Backend::AuthError GetLastErrorCode() const { return m_lastErrorCode; }
    void DebugSetLastErrorCode(Backend::AuthError code) { m_lastErrorCode = code; }
    void ForceRegistration();

    // --- authentication errors
    void initErrorCodes();
    std::string GetHumanErrorMessage(Backend::AuthError authError) const;
    ErrorType GetErrorType(Backend::AuthError authError) const;
    static bool IsValidEmail(const std::string& email);
    // True when the address is not usable (the error state then says why).
    bool PrecheckLogin(const std::string& loginText, errorNotification* _errorNotification);
    void SetupLastAuthError(errorNotification* _errorNotification);
    void ForceLastError(Backend::AuthError authError);
    static Backend::AuthError InternalBackendStringToAuthError(const std::string& value);
    // A callable that failed for want of a connection (no answer, or none in time) is a network
    // failure, which the sign-in screens tell as such; any other fault is a plain Failure.
    static Backend::AuthError FaultToAuthError(const Engine::Failure& fault);
    static Backend::AuthError convertIosErrorToAuthError(int errorCode);
    const std::map<Backend::AuthError, AuthErrorMessageWrapper>& ErrorCodes() const {
        return errorCodesDict;
    }

    // --- shared credentials and vendor identity
    void UpdateCredentials(const std::string& email, const std::string& _password);
    std::optional<std::string> GetCredentials();
    std::optional<std::string> GetValueContainer(const std::string& key);
    std::optional<std::string> GetLogoutTimeStamp() { return GetValueContainer("logout_stamp"); }
    void LogoutMaster();
    bool IsAppInstalled(const std::string& packageName);
    void WriteInstalled(const std::string& packageName);
    std::string encryptPassword(const std::string& password) const;
    std::string decryptPassword(const std::string& input) const;
    static std::string hashPassword(const std::string& email, const std::string& password);
    void get_vnid();

    // --- callable functions
    Engine::Task<void> SetCustomClaims(VantorCustomClaims claims);
    Engine::Task<bool> UpdateRTDBUserPresence(UserStatus user_status);
    static std::string GetSocialUserState() { return "corvane"; }
    Engine::Task<void> SendFeedback(std::string feedback, int sentiment);

    // --- deep links, dynamic links and referrals
    void SetDeepLinkHandlers();
    void OnDeepLinkActivated(const std::string& url);
    void ProcessQueuedDeepLinks();
    // 0 not processed, 1 processed (reported), 2 not yet (kept queued).
    int ProcessDeepLink(const std::string& url);
    const std::string& GetDeepLinkUrl() const { return m_deepLinkUrl; }
    void ResetDeepLinkUrl() { m_deepLinkUrl.clear(); }
    static std::string GetURLParam(const std::string& url, const std::string& paramKey);
    static void SetURLParam(std::string& url, const std::string& key, const std::string& value);
    static bool IsVNDynamicLink(const std::string& url);
    std::string AddVendorIDToURL(const std::string& url) const;
    void CheckReferral();
    // The plug-in's answer to CheckReferral: the store's install referrer as a query string.
    void callbackReferral(const std::string& url);
    void SetUtmCampaign();

    // --- push tokens, messages and notification permission
    static std::optional<std::string> GetFcmToken();
    static void SetFcmToken(const std::string& token);
    // Empty prefix: "vozedo"; empty token: the stored current token.
    Engine::Task<bool> PushFcmToken(std::string prefix, std::string fcm_token, bool analytic);
    void SetFcmHandlers();
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const Backend::PushMessage& message);
    Engine::Task<void> SendFcmTokenReceivedAnalytics(std::string token);
    static void SendFcmMessageReceivedAnalytics(const std::string& id,
                                                const std::optional<std::string>& deep_link,
                                                bool opened, const std::string& country);
    Engine::Routine RequestNotificationPermissions(float delay);
    static void SendNotificationPermissionsAnalytics(int status, int attempt);
    void SendNotificationPermissionsAnalyticsOnChange(int status, int attempt);

    // --- day counters
    void CheckForNewDay();
    static int DayStamp(std::chrono::year_month_day date);

    void Awake() override;
    void Start() override;
    void Update() override;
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
    void ClearLastError();
    bool LogFailureOrCompletion(Engine::TaskStatus status, const Engine::Failure& failure,
                                const std::string& operation);
    // Runs a callable function and brings its "response" text (or its failure) to the main
    // thread; `handle` runs there whether or not the app system is still alive (bind it weakly).
    void CallForResponse(const std::string& name, Backend::Value payload,
                         std::function<void(const Engine::Task<std::string>&)> handle);
    Backend::Value BuildProperties() const;
    Backend::Value BackendProperties() const;
    Backend::Value RuntimeProperties() const;
    Backend::Value EngineProperties() const;
    Engine::Routine WaitForEmailLink(AndroidPluginVNIDCallback callback);
    // A mailed sign-in link opened on the phone: kept for the sign-in that waits, or dropped with
    // a word to the person when none waits.
    void KeepSignInLink(const std::string& url);
    Engine::Routine ShowSignInLinkNotUsed();
    // An invitation of the install referrer kept by an earlier run goes back into the queue.
    void RestoreReferralInvitation();
    bool ProcessEmailLink(const std::string& email, const std::string& url);
    Engine::Routine PushFcmTokenRoutine(std::string prefix, std::string fcm_token, bool analytic,
                                        Engine::TaskSource<bool> done);
    Engine::Routine FcmTokenAnalyticsRoutine(std::string token, Engine::TaskSource<void> done);
    bool IsAndroid() const;
    // What the host gave this system's runtime; null where it gave none.
    Engine::SettingsStore* Store() const;
    Engine::Device* DeviceService() const;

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
    // The pending address the kept link arrived for: a link kept for one sign-in never serves
    // a later one.
    std::string m_lastEmailLinkFor;
    // The last sign-in mail sent in this run: its address and the clock when it went.
    std::string m_linkMailAddress;
    double m_linkMailSentAt = 0;
    std::int32_t m_codeProcessEmailLink = 0;
    Backend::AuthError m_lastErrorCode = Backend::AuthError::None;
    std::map<Backend::AuthError, AuthErrorMessageWrapper> errorCodesDict;
    Engine::Subscription m_pushTokens, m_pushMessages;  // the messaging's, until the system goes
    std::int32_t m_fromLoading = 0;
    Backend::DependencyStatus dependencyStatus = Backend::DependencyStatus::UnavailableOther;
    bool m_isInit = false;
    // The connection as last seen; its return refreshes remote configuration.
    bool m_wasOnline = true;
    std::optional<std::string> m_countryCode;
    int lastPlayedDay = 0;
    int rollingPlayedDay = 0;
    bool m_duplicate = false;
    // The auth state and the device's deep links, followed until the system goes.
    Engine::Subscription m_authChanges, m_deepLinks;
};

}  // namespace Vantor
