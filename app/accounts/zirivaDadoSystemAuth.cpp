// The account operations of the app system: passwordless sign-in, password accounts, custom
// tokens, verification, reset, reload, deletion, sign-out and the account flags.
//
// Every operation that talks to the backend clears the error state first; its task completes on
// the main thread once m_lastError / m_lastErrorCode hold the outcome.
#include <nlohmann/json.hpp>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Functions.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

using Backend::AuthError;
using Engine::Task;
using Engine::TaskSource;
using Engine::Log::Debug;

namespace {

// A sign-in mail refused for an address without an account names the missing user, as the
// reset does, so the login screen can say so under the address instead of a general failure.
AuthError LinkMailRefusal(const std::string& response) {
    // Both texts mean a missing account and are compared whole and case-sensitively, so an answer
    // that differs by one character falls through to Failure. The caller still keeps the raw
    // answer in m_lastError, whichever code comes out here.
    if (response == "ERROR_USER_NOT_FOUND" ||
        response == "Error: There is no user record corresponding to the provided email.")
        return AuthError::UserNotFound;
    return AuthError::Failure;
}

}  // namespace

// An empty text with AuthError::None is the starting state that the answer handlers build on.
// Several of them write nothing on success, so an operation that skipped this call would finish
// showing the failure of the one before it.
void zirivaDadoSystem::ClearLastError() {
    m_lastError.clear();
    m_lastErrorCode = AuthError::None;
}

// Reads the cached `user`, which Reload refreshes and SignOut drops, and does not ask the
// authentication client. nullopt means no cached user; a user without an address gives an empty
// string instead.
std::optional<std::string> zirivaDadoSystem::getUserEmail() const {
    if (!user) return std::nullopt;
    return user->email;
}

// Asks the authentication client directly, so the answer can differ from the cached `user` until
// Reload copies the current user over. Without a client, or once the backend app is gone, the
// result is the same nullopt as for nobody signed in.
std::optional<std::string> zirivaDadoSystem::GetCurrentUserId() const {
    if (!auth || m_app.expired()) return std::nullopt;
    const auto current = auth->CurrentUser();
    if (!current) return std::nullopt;
    return current->uid;
}

// Turns a task's outcome into the error fields and returns true for Completed alone, so callers
// may read the task's result after a true. Pending also returns false but leaves both fields as
// they were.
bool zirivaDadoSystem::LogFailureOrCompletion(Engine::TaskStatus status,
                                              const Engine::Failure& failure,
                                              const std::string& operation) {
    switch (status) {
        case Engine::TaskStatus::Cancelled:
            m_lastErrorCode = AuthError::Cancelled;
            m_lastError = operation + " canceled.";
            Engine::Log::Warning(m_lastError);
            return false;
        case Engine::TaskStatus::Faulted: {
            m_lastError = operation + " encounted an error.";
            Engine::Log::Error(m_lastError);
            // Failure is the default for faults that carry no authentication error. When
            // AuthFailureOf finds one, its specific code replaces this value and its name goes in
            // front of the message.
            m_lastErrorCode = AuthError::Failure;
            std::string prefix;
            if (const auto authFailure = Backend::AuthFailureOf(failure)) {
                prefix = "AuthError." + Backend::ToString(authFailure->error) + ": ";
                m_lastErrorCode = authFailure->error;
            }
            // The text is logged on its own and then appended to the operation line without a
            // separator. A failed "Reload" therefore leaves "Reload encounted an error." directly
            // followed by "AuthError.", the error name, ": " and the message.
            const std::string text = prefix + failure.message;
            Engine::Log::Error(text);
            m_lastError += text;
            return false;
        }
        case Engine::TaskStatus::Pending:
            return false;
        case Engine::TaskStatus::Completed:
            break;
    }
    // Completion resets the code but not m_lastError; the text is empty here because the operation
    // called ClearLastError before it started.
    m_lastErrorCode = AuthError::None;
    Debug(operation + " completed");
    return true;
}

// The result is read after the check has passed, since a cancelled or failed task has no user to
// name. This records and logs the outcome but does not set the cached `user`.
void zirivaDadoSystem::HandleSignInWithUser(const Task<Backend::User>& task) {
    if (LogTaskCompletion(task, "Sign-in")) Debug(task.Result().displayName + " signed in");
}

void zirivaDadoSystem::CallForResponse(const std::string& name, Backend::Value payload,
                                       std::function<void(const Task<std::string>&)> handle) {
    // Every backend function call in this file passes through here. The raw answer is reduced to a
    // task of its "response" text, so a handler has three cases to tell apart: cancelled, faulted,
    // or a string that it must still interpret.
    TaskSource<std::string> response;
    if (!functions || m_app.expired()) {
        // A missing backend becomes an ordinary fault and still reaches `handle` below, so callers
        // need no separate check and their tasks complete in this case too.
        response.SetError("UNAVAILABLE", "the backend is not initialised");
    } else {
        const auto call = functions->CallAsync(name, payload);
        // Reading the answer touches no app state, so it runs where the call ends.
        call.OnCompleteAnyThread([call, response] {
            if (call.IsCanceled()) {
                response.SetCancelled();
            } else if (call.IsFaulted()) {
                // The fault is passed on unchanged, so a handler that maps it with
                // FaultToAuthError sees the original error and not a wrapped one.
                response.SetError(call.Fault());
            } else if (const auto& data = call.Result(); !data.is_object() ||
                                                         !data.contains("response") ||
                                                         !data["response"].is_string()) {
                // The three tests above must keep their order: the const operator[] of the JSON
                // library requires an object that has the key. An answer such as {"response": 5}
                // ends here as a fault instead of throwing during the conversion below.
                response.SetError("INVALID_RESPONSE", "the answer has no \"response\" text");
            } else {
                response.SetResult(data["response"].get<std::string>());
            }
        });
    }
    // The handler is moved to the main thread because it writes the error fields and the settings
    // store, while the parsing above may run on another thread.
    response.GetTask().ContinueOnMainThread(std::move(handle));
}

// --- passwordless sign-in

Task<void> zirivaDadoSystem::SendEmailLink(std::string email, bool checkEmail, bool allowSpam) {
    ClearLastError();
    // The spam choice is stored when the mail is requested for real, before the answer is known,
    // so it stays stored even if sending fails. With checkEmail set, the stored choice is left
    // alone.
    if (!checkEmail) {
        if (auto* store = Store()) {
            store->SetInt(k_allow_spam_key, allowSpam ? 1 : 0);
            store->Save();
        }
    }
    // An absent vendor id is sent as JSON null, so the key is present in the payload either way.
    Backend::Value payload = {{"email", email},
                              {"languageCode", GetSystemLanguage()},
                              {"vendorId", m_vendorId ? Backend::Value(*m_vendorId) : nullptr},
                              {"gateActive", IsForceRegistration()},
                              {"checkEmail", checkEmail},
                              {"allowSpam", allowSpam},
                              {"build", BuildProperties()},
                              {"backend", BackendProperties()},
                              {"runtime", RuntimeProperties()},
                              {"engine", EngineProperties()}};
    TaskSource<void> done;
    // The first callable runs while this system still exists. The second touches no member and
    // just completes the task, so a caller waiting on it is not left hanging when the system has
    // been destroyed in the meantime.
    CallForResponse("sendLinkEmail", std::move(payload),
                    Engine::BindWeak(
                        *this,
                        [this, done, email](const Task<std::string>& task) {
                            if (task.IsCanceled()) {
                                m_lastError = "SendEmailLink was canceled";
                                m_lastErrorCode = AuthError::Cancelled;
                                Engine::Log::Error("SendEmailLink was canceled.");
                            } else if (task.IsFaulted()) {
                                const std::string text = task.Fault().Text();
                                m_lastError = "encountered an error: " + text;
                                m_lastErrorCode = FaultToAuthError(task.Fault());
                                Engine::Log::Error("SendEmailLink encountered an error: " + text);
                            } else if (task.Result() == "ok") {
                                // The address is stored once the backend has answered "ok". A
                                // refused, failed or cancelled request leaves the previously
                                // stored address in place.
                                if (auto* store = Store()) {
                                    store->SetString(k_email_link_key, email);
                                    store->Save();
                                }
                                // Address and send time are kept as a pair for
                                // SecondsSinceLinkMailSent. They live in memory and count from app
                                // start, so a restart forgets them.
                                m_linkMailAddress = email;
                                m_linkMailSentAt = Engine::Time::realtimeSinceStartup();
                                Debug("link email sent successfully.");
                            } else {
                                m_lastError = "encountered an error: " + task.Result();
                                m_lastErrorCode = LinkMailRefusal(task.Result());
                                Debug("link email sent failed. " + task.Result());
                            }
                            // The task succeeds in every branch, failures included. Callers must
                            // look at the error code to learn whether the mail was sent; awaiting
                            // the task tells them just that the answer has been handled.
                            done.SetResult();
                        },
                        [done](const Task<std::string>&) { done.SetResult(); }));
    return done.GetTask();
}

// Exchanges the typed code for a sign-in link. The result is the link itself, "error" when the
// code was refused, or an empty string when the call was cancelled or failed or the system is
// gone, so callers must rule out the last two before using it as a link.
Task<std::string> zirivaDadoSystem::GetLinkCode(std::string email, std::string code) {
    ClearLastError();
    Backend::Value payload = {{"email", std::move(email)},      {"code", std::move(code)},
                              {"gameName", "vozedo"},           {"build", BuildProperties()},
                              {"backend", BackendProperties()}, {"runtime", RuntimeProperties()},
                              {"engine", EngineProperties()}};
    TaskSource<std::string> done;
    CallForResponse("getLinkCode", std::move(payload),
                    Engine::BindWeak(
                        *this,
                        [this, done](const Task<std::string>& task) {
                            std::string link;
                            if (task.IsCanceled()) {
                                m_lastError = "GetLinkCode was canceled";
                                m_lastErrorCode = AuthError::Cancelled;
                            } else if (task.IsFaulted()) {
                                m_lastError = "encountered an error: " + task.Fault().Text();
                                m_lastErrorCode = FaultToAuthError(task.Fault());
                            } else if (task.Result() == "error") {
                                // The code was wrong or has expired.
                                m_lastError = "encountered an error";
                                // A refused code is reported as WrongPassword, which lets callers
                                // tell it from a failed call, whose code comes from
                                // FaultToAuthError.
                                m_lastErrorCode = AuthError::WrongPassword;
                                link = "error";
                            } else {
                                link = task.Result();
                            }
                            done.SetResult(std::move(link));
                        },
                        [done](const Task<std::string>&) { done.SetResult(std::string()); }));
    return done.GetTask();
}

bool zirivaDadoSystem::ProcessEmailLink(const std::string& url) {
    return ProcessEmailLink(GetPendingEmailLink(), url);
}

// Uses the link that KeepSignInLink put aside. If nothing is pending and nothing was kept, both
// addresses are empty and compare equal; the empty-argument check in the two-argument
// ProcessEmailLink then returns false.
bool zirivaDadoSystem::ProcessEmailLinkFromDeepLink() {
    const std::string pending = GetPendingEmailLink();
    // A link kept for another sign-in (the address changed since) is stale: never used.
    if (pending != m_lastEmailLinkFor) return false;
    return ProcessEmailLink(pending, m_lastEmailLink);
}

// Both halves are needed: the pending address can still be stored after the user has been
// validated, and a link arriving then must not count as awaited.
bool zirivaDadoSystem::IsSignInWaiting() const {
    return !GetPendingEmailLink().empty() && !isUserValidated();
}

// The address must match the one last mailed exactly, including letter case; otherwise the answer
// is nullopt and not zero. A mail sent at 120.0 seconds and asked about at 165.5 gives 45.5.
std::optional<double> zirivaDadoSystem::SecondsSinceLinkMailSent(const std::string& email) const {
    if (email.empty() || email != m_linkMailAddress) return std::nullopt;
    return Engine::Time::realtimeSinceStartup() - m_linkMailSentAt;
}

void zirivaDadoSystem::KeepSignInLink(const std::string& url) {
    if (!IsSignInWaiting()) {
        // Kept, it would sign a later sign-in in with this link, or fail it before anything is
        // typed.
        Debug("A sign-in link arrived while no sign-in waits on this phone; it is not kept.");
        // An earlier kept link is dropped as well, so ProcessEmailLinkFromDeepLink cannot pick it
        // up later.
        ResetEmailLink();
        StartRoutine(ShowSignInLinkNotUsed());
        return;
    }
    // Link and address must be stored together. If the user then starts a sign-in for another
    // address, the comparison in ProcessEmailLinkFromDeepLink fails and this link is ignored.
    m_lastEmailLink = url;
    m_lastEmailLinkFor = GetPendingEmailLink();
}

// Starts completing the link and returns whether it started, not whether the sign-in worked. After
// true, m_codeProcessEmailLink carries the outcome: 0 while running, 1 for success, -1 for
// failure. After false it keeps its previous value, because each early return comes before the
// reset.
bool zirivaDadoSystem::ProcessEmailLink(const std::string& email, const std::string& url) {
    if (email.empty() || url.empty()) return false;
    AndroidPluginVNIDCallback callback;
    if (IsAndroid()) {
        const auto& bridge = AppServices::Of(*this).bridge;
        if (!bridge) return false;
        const auto accepted = bridge->CallStatic<bool>(kBackendUtilsClass, "processEmailLink",
                                                       email, url, callback.Proxy(), false);
        // Two different failures are told apart: the Java call itself may fail, which is logged,
        // or the plug-in may run and answer false, which means that it did not take the link.
        if (!accepted) {
            Engine::Log::Error("processEmailLink failed: " + accepted.Error());
            return false;
        }
        if (!accepted.Value()) return false;
    } else {
        // Without the plug-in the authentication client completes the link itself.
        if (!auth || m_app.expired() || !auth->IsSignInWithEmailLink(url)) return false;
        // Both platforms report through the same callback proxy, so WaitForEmailLink need not know
        // which one did the work. The proxy is captured by the continuation because this method
        // returns before the sign-in ends.
        const auto proxy = callback.Proxy();
        const auto task = auth->SignInWithEmailLinkAsync(email, url);
        task.OnCompleteAnyThread([task, proxy] {
            if (task.IsCompletedSuccessfully()) {
                (void)proxy->Call("onSuccess", task.Result().uid);
            } else {
                // The error text must not be empty, since WaitForEmailLink reads an empty error as
                // success; hence the fixed code when the fault carries no authentication failure.
                const auto failure = Backend::AuthFailureOf(task.Fault());
                (void)proxy->Call("onError",
                                  failure ? failure->code : std::string("ERROR_INTERNAL_ERROR"));
            }
        });
    }
    // The reset comes before the routine is started, so a routine that finishes at once cannot
    // have its 1 or -1 overwritten by this 0.
    m_codeProcessEmailLink = 0;
    StartRoutine(WaitForEmailLink(std::move(callback)));
    return true;
}

// Takes the callback by value so that it lives in the coroutine's own frame. The wait condition
// refers to it across suspensions, long after ProcessEmailLink has returned.
Engine::Routine zirivaDadoSystem::WaitForEmailLink(AndroidPluginVNIDCallback callback) {
    co_await Engine::WaitUntil([&callback] { return callback.IsConditionMet(); });
    const std::string error = callback.GetLastError();
    if (error.empty()) {
        m_codeProcessEmailLink = 1;
        co_return;
    }
    // The error fields are filled before the code turns to -1, so whoever polls the code finds the
    // reason already in place.
    m_lastError = "encountered an error";
    m_lastErrorCode = InternalBackendStringToAuthError(error);
    m_codeProcessEmailLink = -1;
}

void zirivaDadoSystem::ResetEmailLinkKey() {
    // The key is overwritten with an empty string, not removed, so HasKey would still find it; an
    // empty address is what stands for "no sign-in pending".
    if (auto* store = CurrentStore()) {
        store->SetString(k_email_link_key, "");
        store->Save();
    }
    // The link kept for the sign-in that ends here goes with it.
    if (auto* system = Instance()) system->ResetEmailLink();
}

void zirivaDadoSystem::SetParentVerification(const std::string& name) {
    if (auto* store = CurrentStore()) {
        store->SetString(k_verification_source, name);
        store->Save();
    }
}

// Falls back to "SignUp" when there is no store or the source was never set. A source stored as an
// empty string is returned as it is.
std::string zirivaDadoSystem::GetParentVerification() {
    const auto* store = CurrentStore();
    if (!store || !store->HasKey(k_verification_source)) return "SignUp";
    return store->GetString(k_verification_source);
}

// --- other account operations

Task<void> zirivaDadoSystem::Reload() {
    ClearLastError();
    // Unlike the function calls above, a missing backend shows here in the returned task, which is
    // already faulted, while the error fields stay cleared. Callers of this and the other direct
    // authentication operations need to check the task as well.
    if (!auth || m_app.expired()) return Task<void>::FromError("UNAVAILABLE", "no backend");
    TaskSource<void> done;
    auth->ReloadAsync().ContinueOnMainThread(Engine::BindWeak(
        *this,
        [this, done](const Task<void>& task) {
            // `auth` is tested again because the answer arrives later, when the client may have
            // been released. The cached user and its entry under the client's app name are
            // replaced together so that they do not drift apart.
            if (LogTaskCompletion(task, "Reload") && auth) {
                user = auth->CurrentUser();
                userByAuth[auth->AppName()] = user;
            }
            done.SetResult();
        },
        [done](const Task<void>&) { done.SetResult(); }));
    return done.GetTask();
}

namespace {

// The common answer handling of the mail functions whose success answer is "ok".
void HandleMailAnswer(zirivaDadoSystem& system, const Task<std::string>& task,
                      const std::string& operation, const std::string& successLog,
                      const std::string& failedLog, std::string& lastError,
                      AuthError& lastErrorCode) {
    // Writes the outcome through the two references, which callers bind to m_lastError and
    // m_lastErrorCode. On "ok" neither is touched, so the caller must have cleared them first. Any
    // other text counts as a refusal and is kept in the message.
    if (task.IsCanceled()) {
        lastError = operation + " was canceled";
        lastErrorCode = AuthError::Cancelled;
        Engine::Log::Error(operation + " was canceled.");
    } else if (task.IsFaulted()) {
        const std::string text = task.Fault().Text();
        lastError = "encountered an error: " + text;
        lastErrorCode = zirivaDadoSystem::FaultToAuthError(task.Fault());
        Engine::Log::Error(operation + " encountered an error: " + text);
    } else if (task.Result() == "ok") {
        Debug(successLog);
    } else {
        lastError = "encountered an error: " + task.Result();
        lastErrorCode = AuthError::Failure;
        Debug(failedLog + task.Result());
    }
    (void)system;
}

}  // namespace

Task<void> zirivaDadoSystem::SendEmailVerification() {
    ClearLastError();
    // The address comes from the cached user, not from the caller. With no user the request still
    // goes out, carrying an empty address, and the backend's answer decides the outcome.
    const std::string email = user ? user->email : std::string();
    Backend::Value payload = {{"email", email},
                              {"languageCode", GetSystemLanguage()},
                              {"vendorId", m_vendorId ? Backend::Value(*m_vendorId) : nullptr},
                              {"gateActive", IsForceRegistration()}};
    TaskSource<void> done;
    CallForResponse("sendVerificationEmail", std::move(payload),
                    Engine::BindWeak(
                        *this,
                        [this, done, email](const Task<std::string>& task) {
                            HandleMailAnswer(*this, task, "SendEmailVerification",
                                             "verification email sent successfully.",
                                             "verification email sent failed. ", m_lastError,
                                             m_lastErrorCode);
                            // HandleMailAnswer returns nothing, so success is tested again here.
                            // The completion test must come first, because a cancelled or faulted
                            // task has no result to compare.
                            if (task.IsCompletedSuccessfully() && task.Result() == "ok") {
                                if (auto* store = Store()) {
                                    store->SetString(k_email_link_key, email);
                                    store->Save();
                                }
                            }
                            done.SetResult();
                        },
                        [done](const Task<std::string>&) { done.SetResult(); }));
    return done.GetTask();
}

Task<void> zirivaDadoSystem::ResetEmailPassword(std::string emailAddress) {
    ClearLastError();
    Backend::Value payload = {{"email", std::move(emailAddress)},
                              {"languageCode", GetSystemLanguage()},
                              {"vendorId", m_vendorId ? Backend::Value(*m_vendorId) : nullptr}};
    TaskSource<void> done;
    CallForResponse("sendResetPasswordEmail", std::move(payload),
                    Engine::BindWeak(
                        *this,
                        [this, done](const Task<std::string>& task) {
                            HandleMailAnswer(*this, task, "ResetEmailPassword",
                                             "ResetEmailPassword email sent successfully.",
                                             "ResetEmailPassword email sent failed. ", m_lastError,
                                             m_lastErrorCode);
                            // This must follow HandleMailAnswer, which has just set Failure for
                            // the same answer; in the other order the more precise UserNotFound
                            // would be overwritten.
                            if (task.IsCompletedSuccessfully() &&
                                task.Result() ==
                                    "Error: There is no user record corresponding to the "
                                    "provided email.")
                                m_lastErrorCode = AuthError::UserNotFound;
                            done.SetResult();
                        },
                        [done](const Task<std::string>&) { done.SetResult(); }));
    return done.GetTask();
}

Task<void> zirivaDadoSystem::sendVerificationClient(std::string email, std::string linkOption) {
    // Works like SendEmailVerification, but the caller supplies the address and a link option, and
    // a success does not store the address under k_email_link_key.
    ClearLastError();
    Backend::Value payload = {{"email", std::move(email)},
                              {"languageCode", GetSystemLanguage()},
                              {"linkOption", std::move(linkOption)},
                              {"vendorId", m_vendorId ? Backend::Value(*m_vendorId) : nullptr},
                              {"gateActive", IsForceRegistration()}};
    TaskSource<void> done;
    CallForResponse("sendVerificationEmailClient2", std::move(payload),
                    Engine::BindWeak(
                        *this,
                        [this, done](const Task<std::string>& task) {
                            HandleMailAnswer(*this, task, "sendVerificationClient",
                                             "verification email sent successfully.",
                                             "verification email sent failed. ", m_lastError,
                                             m_lastErrorCode);
                            done.SetResult();
                        },
                        [done](const Task<std::string>&) { done.SetResult(); }));
    return done.GetTask();
}

Task<void> zirivaDadoSystem::sendResetPasswordClient(std::string email, std::string linkOption) {
    // Differs from ResetEmailPassword by the link option and by how refusals are reported: each
    // answer other than "ok" stays Failure here, including one about an unknown address. The text
    // in m_lastError still tells them apart.
    ClearLastError();
    Backend::Value payload = {{"email", std::move(email)},
                              {"languageCode", GetSystemLanguage()},
                              {"vendorId", m_vendorId ? Backend::Value(*m_vendorId) : nullptr},
                              {"linkOption", std::move(linkOption)}};
    TaskSource<void> done;
    CallForResponse("sendResetPasswordEmailClient2", std::move(payload),
                    Engine::BindWeak(
                        *this,
                        [this, done](const Task<std::string>& task) {
                            HandleMailAnswer(*this, task, "sendResetPasswordClient",
                                             "ResetEmailPassword email sent successfully.",
                                             "ResetEmailPassword email sent failed. ", m_lastError,
                                             m_lastErrorCode);
                            done.SetResult();
                        },
                        [done](const Task<std::string>&) { done.SetResult(); }));
    return done.GetTask();
}

Task<void> zirivaDadoSystem::GetCustomToken(std::string email, std::string password) {
    // First half of the token sign-in: it fetches the token into m_customToken, and
    // SigninWithCustomToken uses it afterwards. A failed fetch leaves an older token in place, so
    // check m_lastErrorCode before going on.
    ClearLastError();
    Backend::Value payload = {{"email", std::move(email)}, {"password", std::move(password)}};
    TaskSource<void> done;
    CallForResponse("customToken", std::move(payload),
                    Engine::BindWeak(
                        *this,
                        [this, done](const Task<std::string>& task) {
                            if (task.IsCanceled()) {
                                m_lastError = "GetCustomToken was canceled";
                                m_lastErrorCode = AuthError::Cancelled;
                            } else if (task.IsFaulted()) {
                                m_lastError = "encountered an error: " + task.Fault().Text();
                                m_lastErrorCode = AuthError::Failure;
                            } else if (task.Result() != "error") {
                                // The token is a credential: kept, never logged.
                                m_customToken = task.Result();
                                Debug("GetCustomToken successfully.");
                            } else {
                                m_lastError = "encountered an error: " + task.Result();
                                m_lastErrorCode = AuthError::Failure;
                                Debug("GetCustomToken failed. " + task.Result());
                            }
                            done.SetResult();
                        },
                        [done](const Task<std::string>&) { done.SetResult(); }));
    return done.GetTask();
}

Task<void> zirivaDadoSystem::SigninWithCustomToken() {
    ClearLastError();
    if (!auth || m_app.expired()) return Task<void>::FromError("UNAVAILABLE", "no backend");
    TaskSource<void> done;
    // Relies on GetCustomToken having completed successfully before. The shared credentials are
    // not updated on this path, because no password is at hand.
    auth->SignInWithCustomTokenAsync(m_customToken)
        .ContinueOnMainThread(Engine::BindWeak(
            *this,
            [this, done](const Task<Backend::User>& task) {
                if (LogTaskCompletion(task, "Sign-in")) Debug(task.Result().email + " signed in");
                done.SetResult();
            },
            [done](const Task<Backend::User>&) { done.SetResult(); }));
    return done.GetTask();
}

Task<void> zirivaDadoSystem::CreateUserWithEmailAsync(std::string email, std::string password) {
    ClearLastError();
    if (!auth || m_app.expired()) return Task<void>::FromError("UNAVAILABLE", "no backend");
    // The account is created with the keyed hash as its password, so the backend never receives
    // the typed text. The hash is keyed by the lower-cased address, so another spelling of its
    // letter case gives the same secret.
    std::string hash = hashPassword(email, password);
    Debug("Attempting to create user " + email + "...");
    TaskSource<void> done;
    auth->CreateUserWithEmailAndPasswordAsync(email, hash)
        .ContinueOnMainThread(Engine::BindWeak(
            *this,
            [this, done, email, hash](const Task<Backend::User>& task) {
                // What is shared is the hash, not the typed password. A later sign-in with this
                // stored secret must therefore pass saltPassword as false.
                if (LogTaskCompletion(task, "User Creation")) UpdateCredentials(email, hash);
                done.SetResult();
            },
            [done](const Task<Backend::User>&) { done.SetResult(); }));
    return done.GetTask();
}

Task<void> zirivaDadoSystem::SigninWithEmailCredentialAsync(std::string email, std::string password,
                                                            bool saltPassword) {
    ClearLastError();
    if (!auth || m_app.expired()) return Task<void>::FromError("UNAVAILABLE", "no backend");
    // With saltPassword the typed password becomes the Base64 text of a 32-byte HMAC, 44
    // characters long. Without it the argument is used as it stands, which suits a secret that is
    // already hashed; hashing such a secret again would give a different one and the sign-in would
    // fail.
    std::string secret = saltPassword ? hashPassword(email, password) : std::move(password);
    TaskSource<void> done;
    auth->SignInWithEmailAndPasswordAsync(email, secret)
        .ContinueOnMainThread(Engine::BindWeak(
            *this,
            [this, done, email, secret](const Task<Backend::User>& task) {
                HandleSignInWithUser(task);
                if (task.IsCompletedSuccessfully()) {
                    UpdateCredentials(email, secret);
                    if (auto* store = Store()) {
                        // Stores the address as the backend reports it for the account, which may
                        // be written differently from the one that was typed.
                        store->SetString(k_email_link_key, task.Result().email);
                        store->Save();
                    }
                }
                done.SetResult();
            },
            [done](const Task<Backend::User>&) { done.SetResult(); }));
    return done.GetTask();
}

// Does not touch the error fields: the boolean is the whole outcome. No signed-in user, a
// cancelled or failed call and any answer but "ok" all give false. The local session is left as it
// is, so signing out is up to the caller.
Task<bool> zirivaDadoSystem::DeleteCurrentUser() {
    const auto uid = GetCurrentUserId();
    if (!uid) return Task<bool>::FromResult(false);
    TaskSource<bool> done;
    // The handler captures just the task source and uses no member, which is why it needs no
    // BindWeak guard.
    CallForResponse("deleteUser", Backend::Value{{"uid", *uid}},
                    [done](const Task<std::string>& task) {
                        done.SetResult(task.IsCompletedSuccessfully() && task.Result() == "ok");
                    });
    return done.GetTask();
}

void zirivaDadoSystem::SignOut(bool isAutomatic, bool insideGame, const std::string& logoutCause) {
    user_logout evt;
    evt.is_automatic = isAutomatic ? 1 : 0;
    evt.inside_game = insideGame ? 1 : 0;
    evt.logout_cause = logoutCause;
    // The event is emitted before anything about the session changes. It is moved away here, so
    // `evt` must not be read afterwards.
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(evt));
    Debug("Signing out.");
    // Without a backend this step is skipped, but the pending address, the kept link and the
    // cached user below are still cleared, so the app itself ends up signed out.
    if (auth && !m_app.expired()) auth->SignOut();
    ResetEmailLinkKey();
    user.reset();
}

void zirivaDadoSystem::ForceRegistration() {
    if (auto* store = Store()) store->SetInt(k_force_registration_key, 1);
    // The flag also applies to the running session at once. The gate screen is shown just to users
    // who are not validated yet; for the others the method changes nothing visible.
    m_disableSkip = true;
    if (!isUserValidated()) {
        if (auto* menu = mainMenu::Instance()) menu->ToGateScreen();
    }
}

}  // namespace Vantor
