// The account calls of the sign-in screens, made straight on the backend clients until the app
// system's own account operations take them over; each call keeps the outcome rules the screens
// rely on (error state cleared first, "ok" answers, "error" for a wrong code).
#include "app/signin/SignInAccount.h"

#include <map>

#include <nlohmann/json.hpp>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/errorNotification.h"
#include "platform/backend/App.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Functions.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor::SignInAccount {

namespace {

constexpr const char* kAllowSpamKey = "allow_spam";
constexpr const char* kNoUserAnswer =
    "Error: There is no user record corresponding to the provided email.";

// One record for the whole process, shared by all the calls below. The code and the text are
// written together, through Clear() and SetError(); processCode follows the link completion
// separately and is not touched by either of them.
struct State {
    AuthError code = AuthError::None;
    std::string text;
    // 0 before the first completion as well as while one runs, 1 after success, -1 after failure.
    int processCode = 0;
    // Deep links already looked at for a sign-in link.
    size_t deepLinksSeen = 0;
    // The sign-in link waiting to be used; empty when there is none. It stays after use until
    // ResetEmailLink() clears it.
    std::string emailLink;
};

// Built on first use, so it does not depend on the order in which static objects are set up.
// Access is not locked, which is why the calls belong on the main thread.
State& S() {
    static State state;
    return state;
}

// Run at the start of a request so that an error left by an earlier one cannot be taken for its
// outcome. The app system's copy of the text is cleared along with it.
void Clear() {
    S().code = AuthError::None;
    S().text.clear();
    if (auto* system = zirivaDadoSystem::Instance()) system->m_lastError.clear();
}

// The text is moved into the state first, so the app system's copy has to be taken from S().text;
// `text` no longer holds it by then. Only the text is mirrored, not the code.
void SetError(AuthError code, std::string text) {
    S().code = code;
    S().text = std::move(text);
    if (auto* system = zirivaDadoSystem::Instance()) system->m_lastError = S().text;
}

Engine::SettingsStore* Store() {
    return AppServices::Settings();
}

std::shared_ptr<Backend::App> App() {
    return Backend::App::Default();
}

std::string LanguageCode() {
    return zirivaDadoSystem::GetSystemLanguage();
}

// Empty both without an app system and when it has no vendor id, so the payloads carry the key in
// either case.
std::string VendorId() {
    const auto* system = zirivaDadoSystem::Instance();
    return system ? system->GetVendorId().value_or("") : std::string{};
}

// The "response" text of an answer; nullopt when the answer has another shape.
std::optional<std::string> ResponseOf(const Backend::Value& result) {
    if (!result.is_object()) return std::nullopt;
    const auto it = result.find("response");
    // The type is checked before the value is read as a string: an answer such as {"response": 5}
    // gives nullopt and is then reported by the caller as a failure.
    if (it == result.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Calls a function whose answer is read through "response"; `onAnswer` runs on the main thread
// with the answer, or with nullopt and the failure's text.
template <class T>
Engine::Task<T> CallForResponse(
    const std::string& name, Backend::Value payload,
    std::function<T(const std::optional<std::string>&, const std::string&, bool)> onAnswer) {
    // The continuation below holds a copy of this source, and both refer to the same task, so the
    // one returned here completes when the answer arrives.
    Engine::TaskSource<T> source;
    const auto app = App();
    if (!app) {
        // Without a backend, `onAnswer` runs inside this call. The error state is already set and
        // the task already complete when the caller gets it back.
        source.SetResult(onAnswer(std::nullopt, "the backend is not available", false));
        return source.GetTask();
    }
    app->GetFunctions()
        .CallAsync(name, payload)
        .ContinueOnMainThread([source, onAnswer](const Engine::Task<Backend::Value>& task) {
            // Cancellation is checked first and passed on as its own flag, with no failure text,
            // so that callers can record Cancelled and not a general failure.
            if (task.IsCanceled()) {
                source.SetResult(onAnswer(std::nullopt, {}, true));
                return;
            }
            // The result is read only from a task that succeeded. A nullopt here means either that
            // the call failed or that its answer had the wrong shape; `failure` tells which.
            const auto response =
                task.IsCompletedSuccessfully() ? ResponseOf(task.Result()) : std::nullopt;
            // Filled in even when there is a response, so callers have to test the response first
            // and use this text only when it is missing.
            const std::string failure =
                task.IsCompletedSuccessfully() ? "the answer has no response text" : task.Error();
            // `onAnswer` has finished before SetResult runs, so whoever waits for the task finds
            // LastErrorCode() and LastError() up to date.
            source.SetResult(onAnswer(response, failure, false));
        });
    return source.GetTask();
}

}  // namespace

// --- error state and the error table

AuthError LastErrorCode() {
    return S().code;
}

std::string LastError() {
    return S().text;
}

std::string ErrorName(AuthError code) {
    return Backend::ToString(code);
}

namespace {

// What the screens show for a code: the translation term of its message, empty for no message, and
// the input field it belongs to.
struct ErrorRow {
    const char* term;
    ErrorType type;
};

// Both lookups below read this one table, so a new code needs a single row. Codes without a row
// get the numeric message and the password field.
const std::map<AuthError, ErrorRow>& ErrorTable() {
    static const std::map<AuthError, ErrorRow> table{
        {AuthError::None, {"", ErrorType::none}},
        {AuthError::EmailAlreadyInUse,
         {"SDKLocalization/Error_EmailAlreadyInUse", ErrorType::email}},
        {AuthError::WrongPassword, {"SDKLocalization/Error_WrongPassword", ErrorType::password}},
        {AuthError::InvalidEmail, {"SDKLocalization/Error_InvalidEmail", ErrorType::email}},
        {AuthError::UserNotFound, {"SDKLocalization/Error_UserNotFound", ErrorType::email}},
        {AuthError::MissingPassword,
         {"SDKLocalization/Error_MissingPassword", ErrorType::password}},
        {AuthError::MissingEmail, {"SDKLocalization/Error_MissingEmail", ErrorType::email}},
        {AuthError::NetworkRequestFailed,
         {"SDKLocalization/Error_NetworkRequestFailed", ErrorType::password}},
        {AuthError::TooManyRequests,
         {"SDKLocalization/Error_TooManyRequests", ErrorType::password}},
        {AuthError::UserDisabled, {"SDKLocalization/Error_UserDisabled", ErrorType::email}},
    };
    return table;
}

}  // namespace

std::string GetHumanErrorMessage(AuthError code) {
    const auto& table = ErrorTable();
    // None has an empty term, so its message is an empty string and no translation is looked up.
    if (const auto it = table.find(code); it != table.end())
        return *it->second.term ? zirivaDadoSystem::GetTranslation(it->second.term) : std::string{};
    return "Error code: " + std::to_string(static_cast<std::int32_t>(code));
}

ErrorType GetErrorType(AuthError code) {
    const auto& table = ErrorTable();
    const auto it = table.find(code);
    return it == table.end() ? ErrorType::password : it->second.type;
}

namespace {

// A mailbox as mail headers write it: local part, "@", domain (a display name is allowed).
bool IsValidEmail(const std::string& email) {
    std::string address = email;
    // With a display name the mailbox sits between the angle brackets, and ">" must be the last
    // character. For "A <b@c>", open is 2, close is 6 and the size is 7, so substr(3, 3) leaves
    // "b@c".
    if (const auto open = address.find('<'); open != std::string::npos) {
        const auto close = address.find('>', open);
        if (close == std::string::npos || close + 1 != address.size()) return false;
        address = address.substr(open + 1, close - open - 1);
    }
    // Exactly one "@" is allowed, with text on both sides of it. This also guarantees that the
    // domain below is not empty, which front() and back() require.
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string::npos)
        return false;
    // Rejects spaces and control characters. The cast keeps bytes from 0x80 up above ' ' where
    // char is signed, so non-ASCII text passes.
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= ' ') return false;
    const std::string domain = address.substr(at + 1);
    // No dot is required: "b@c" passes here, while SignInForms::IsValidAddress asks for at least
    // two labels.
    return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string::npos;
}

}  // namespace

// Returns true when the login must not go on. A valid address returns early and leaves the error
// state as it was, so an older error can still be read afterwards.
bool PrecheckLogin(const std::string& email, errorNotification* banner) {
    if (email.empty()) {
        SetError(AuthError::MissingEmail, ErrorName(AuthError::MissingEmail));
    } else if (IsValidEmail(email)) {
        return false;
    } else {
        SetError(AuthError::InvalidEmail, ErrorName(AuthError::InvalidEmail));
    }
    SetupLastAuthError(banner);
    return true;
}

void SetupLastAuthError(errorNotification* banner) {
    const auto code = LastErrorCode();
    // Only general and network failures play the banner. Codes about a single field, such as
    // InvalidEmail, leave it alone, and a null banner is accepted.
    if (banner && (code == AuthError::Failure || code == AuthError::NetworkRequestFailed))
        banner->Play();
}

// --- e-mail-link sign-in

Engine::Task<void> SendEmailLink(const std::string& email, bool checkEmail, bool allowSpam) {
    Clear();
    // The choice is stored only when the call is not a mere address check. It is saved before the
    // request goes out, so it stays even if sending fails.
    if (!checkEmail) {
        if (auto* store = Store()) {
            store->SetInt(kAllowSpamKey, allowSpam ? 1 : 0);
            store->Save();
        }
    }
    Backend::Value payload{
        {"email", email},           {"languageCode", LanguageCode()},
        {"vendorId", VendorId()},   {"gateActive", zirivaDadoSystem::IsForceRegistration()},
        {"checkEmail", checkEmail}, {"allowSpam", allowSpam}};
    // The outcome goes into the error state, so there is no value to return; std::monostate stands
    // in because CallForResponse needs a result type it can pass to SetResult.
    const auto done = CallForResponse<std::monostate>(
        "sendLinkEmail", std::move(payload),
        [email](const std::optional<std::string>& response, const std::string& failure,
                bool cancelled) {
            if (cancelled) {
                SetError(AuthError::Cancelled, "SendEmailLink was canceled");
                Engine::Log::Error("SendEmailLink was canceled.");
            } else if (!response) {
                SetError(AuthError::Failure, "encountered an error: " + failure);
                Engine::Log::Error("SendEmailLink encountered an error: " + failure);
            } else if (*response == "ok") {
                // The address is remembered only after an "ok" answer, under the key that
                // ResetEmailLinkKey() blanks. A failed or refused request leaves the earlier one
                // in place.
                if (auto* store = Store()) {
                    store->SetString(zirivaDadoSystem::k_email_link_key, email);
                    store->Save();
                }
                Engine::Log::Debug("link email sent successfully.");
            } else {
                // Any answer other than "ok" is a refusal, and its text is kept for LastError().
                SetError(AuthError::Failure, "encountered an error: " + *response);
                Engine::Log::Debug("link email sent failed. " + *response);
            }
            return std::monostate{};
        });
    Engine::TaskSource<void> source;
    // The returned task succeeds even when sending failed, so callers have to look at
    // LastErrorCode(). The callback may run on any thread and therefore touches nothing but the
    // source.
    done.OnCompleteAnyThread([source] { source.SetResult(); });
    return source.GetTask();
}

Engine::Task<std::string> GetLinkCode(const std::string& email, const std::string& code) {
    Clear();
    Backend::Value payload{{"email", email}, {"code", code}, {"gameName", "vozedo"}};
    return CallForResponse<std::string>(
        "getLinkCode", std::move(payload),
        [](const std::optional<std::string>& response, const std::string& failure,
           bool cancelled) -> std::string {
            // Cancelled and failed calls both return "", and only the error code tells them apart.
            if (cancelled) {
                SetError(AuthError::Cancelled, "GetLinkCode was canceled");
                return "";
            }
            if (!response) {
                SetError(AuthError::Failure, "encountered an error: " + failure);
                return "";
            }
            // The word "error" is recorded as WrongPassword, which the table ties to the password
            // field, and is also returned as it is. Any other answer is returned as the link.
            if (*response == "error") SetError(AuthError::WrongPassword, "encountered an error");
            return *response;
        });
}

namespace {

bool CompleteEmailLink(const std::string& email, const std::string& link) {
    const auto app = App();
    // The app is tested before its auth client is used. False means that nothing was started:
    // processCode and the error state keep their earlier values.
    if (email.empty() || !app || !app->GetAuth().IsSignInWithEmailLink(link)) return false;
    // Reset before the request starts, so that a screen polling GetCodeProcessEmailLink() does not
    // read the 1 or -1 of an earlier attempt.
    S().processCode = 0;
    app->GetAuth()
        .SignInWithEmailLinkAsync(email, link)
        .ContinueOnMainThread([](const Engine::Task<Backend::User>& task) {
            if (task.IsCompletedSuccessfully()) {
                S().processCode = 1;
                return;
            }
            // A cancelled task ends up here too. A fault that carries no auth error is recorded as
            // Failure.
            const auto failure = Backend::AuthFailureOf(task.Fault());
            SetError(failure ? failure->error : AuthError::Failure, "encountered an error");
            S().processCode = -1;
        });
    // True says only that the completion has started; its outcome arrives later through
    // processCode.
    return true;
}

// Sign-in links reach the app as deep links; the newest one not yet looked at is kept.
void CollectDeepLinks() {
    const auto* system = zirivaDadoSystem::Instance();
    if (!system) return;
    const auto& links = system->QueuedDeepLinks();
    // The count survives between calls, so each link is looked at once. With 3 links queued and 1
    // seen, indexes 1 and 2 are checked and the count ends at 3; if both are sign-in links, the
    // later one is kept. This relies on new links being added at the end and none being removed.
    for (; S().deepLinksSeen < links.size(); ++S().deepLinksSeen)
        if (Backend::IsSignInLinkShape(links[S().deepLinksSeen]))
            S().emailLink = links[S().deepLinksSeen];
}

}  // namespace

bool ProcessEmailLink(const std::string& link) {
    return CompleteEmailLink(GetPendingEmailLink(), link);
}

bool IsEmailLink() {
    // Collecting first lets the answer cover links that arrived since the last call, so this
    // question also changes the state.
    CollectDeepLinks();
    return !S().emailLink.empty();
}

bool ProcessEmailLinkFromDeepLink() {
    CollectDeepLinks();
    // The link is not cleared here, so IsEmailLink() stays true until ResetEmailLink() is called.
    return CompleteEmailLink(GetPendingEmailLink(), S().emailLink);
}

void ResetEmailLink() {
    // Queued links are collected before clearing so that they count as seen. Clearing alone would
    // let the next IsEmailLink() pick up a link that was already waiting.
    CollectDeepLinks();
    S().emailLink.clear();
}

int GetCodeProcessEmailLink() {
    return S().processCode;
}

std::string GetPendingEmailLink() {
    return zirivaDadoSystem::GetPendingEmailLink();
}

void ResetEmailLinkKey() {
    if (auto* store = Store()) {
        // The key is blanked, not removed, and saved at once.
        store->SetString(zirivaDadoSystem::k_email_link_key, "");
        store->Save();
    }
}

void SetParentVerification(const std::string& name) {
    if (auto* store = Store()) {
        store->SetString(zirivaDadoSystem::k_verification_source, name);
        store->Save();
    }
}

std::string GetParentVerification() {
    const auto* store = Store();
    // "SignUp" is the answer both without a settings store and as the default for a value that was
    // not stored.
    return store ? store->GetString(zirivaDadoSystem::k_verification_source, "SignUp")
                 : std::string("SignUp");
}

// --- other account operations

Engine::Task<void> ResetEmailPassword(const std::string& email) {
    Clear();
    Backend::Value payload{
        {"email", email}, {"languageCode", LanguageCode()}, {"vendorId", VendorId()}};
    const auto done = CallForResponse<std::monostate>(
        "sendResetPasswordEmail", std::move(payload),
        [](const std::optional<std::string>& response, const std::string& failure, bool cancelled) {
            if (cancelled) {
                SetError(AuthError::Cancelled, "ResetEmailPassword was canceled");
            } else if (!response) {
                SetError(AuthError::Failure, "encountered an error: " + failure);
                Engine::Log::Error("ResetEmailPassword encountered an error: " + failure);
            } else if (*response == "ok") {
                Engine::Log::Debug("ResetEmailPassword email sent successfully.");
            } else {
                // The whole text has to match to give UserNotFound, which the table ties to the
                // e-mail field. Any other wording counts as a general failure.
                SetError(*response == kNoUserAnswer ? AuthError::UserNotFound : AuthError::Failure,
                         "encountered an error: " + *response);
                Engine::Log::Debug("ResetEmailPassword email sent failed. " + *response);
            }
            return std::monostate{};
        });
    Engine::TaskSource<void> source;
    // As in SendEmailLink, the task completes without a fault whatever happened, and the outcome
    // is in the error state.
    done.OnCompleteAnyThread([source] { source.SetResult(); });
    return source.GetTask();
}

Engine::Task<bool> DeleteCurrentUser() {
    const auto app = App();
    const auto user = app ? app->GetAuth().CurrentUser() : std::nullopt;
    // Without a backend or a signed-in user no request is sent, and the answer is false at once.
    if (!user) return Engine::Task<bool>::FromResult(false);
    return CallForResponse<bool>(
        "deleteUser", Backend::Value{{"uid", user->uid}},
        [](const std::optional<std::string>& response, const std::string&, bool cancelled) {
            // Cancellation, failure and any answer other than "ok" all give false.
            return !cancelled && response && *response == "ok";
        });
}

void SignOut(bool isAutomatic, bool insideGame, const std::string& logoutCause) {
    user_logout evt;
    evt.is_automatic = isAutomatic ? 1 : 0;
    evt.inside_game = insideGame ? 1 : 0;
    evt.logout_cause = logoutCause;
    // The event is emitted before the session and the user are dropped, so it goes out while both
    // are still in place.
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(evt);
    Engine::Log::Debug("Signing out.");
    if (const auto app = App()) app->GetAuth().SignOut();
    // The remembered address goes with the session, so a later link is not completed for the user
    // who has just left.
    ResetEmailLinkKey();
    if (auto* system = zirivaDadoSystem::Instance()) system->user.reset();
}

void LogoutMaster() {
    // The studio's shared credentials come with the account side; nothing is shared yet.
}

void UpdateCredentials(const std::string& /*email*/, const std::string& /*id*/) {}

void SetCustomClaims(bool allowSpam) {
    const auto app = App();
    if (!app) return;
    app->GetFunctions()
        .CallAsync("setCustomClaims", Backend::Value{{"allow_spam", allowSpam}})
        .ContinueOnMainThread([](const Engine::Task<Backend::Value>&) {
            Engine::Log::Debug("Called setCustomClaims");
        });
}

}  // namespace Vantor::SignInAccount
