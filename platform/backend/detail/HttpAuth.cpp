#include "platform/backend/detail/HttpAuth.h"

#include <chrono>

#include "platform/backend/AuthError.h"
#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/Files.h"

namespace Vantor::Backend::detail {

namespace {

using Engine::Task;
using Engine::TaskSource;

// An ID token with this much time or less left is renewed before use, so that it does not expire
// on the way to the server.
constexpr std::int64_t kRefreshMarginMs = 60'000;

// A missing key and a value of another type both give an empty string, so callers need only one
// check for required fields.
std::string Str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Bool(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Accepts numbers sent as text too: 3600, 3600.9 and "3600" all give 3600. Text that does not
// start with a number, or is out of range, gives the fallback.
std::int64_t Int(const Json& j, const char* key, std::int64_t fallback = 0) {
    const auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number()) return static_cast<std::int64_t>(it->get<double>());
    if (it->is_string()) {
        try {
            return std::stoll(it->get<std::string>());
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

const Engine::Failure kNoUser = MakeAuthFailure("ERROR_NO_SIGNED_IN_USER", "no user is signed in");

}  // namespace

HttpAuth::HttpAuth(std::shared_ptr<Core> core) : m_core(std::move(core)) {
    if (!m_core->StateDir().empty()) m_sessionFile = m_core->StateDir() / "auth_session.json";
    // The saved session is loaded before this object becomes the token source, so the first token
    // request already finds it.
    LoadPersisted();
    m_core->SetTokenSource(this);
}

HttpAuth::~HttpAuth() = default;

// Returns a copy, so the caller holds no reference to data that the client thread may replace.
std::optional<User> HttpAuth::CurrentUser() const {
    const std::lock_guard lock(m_mutex);
    return m_user;
}

// Only the uid is required; other absent fields become empty, false or 0. Custom claims are kept
// as JSON text, with "{}" when they are absent or not an object.
std::optional<User> HttpAuth::UserFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    User user;
    user.uid = Str(json, "uid");
    if (user.uid.empty()) return std::nullopt;
    user.email = Str(json, "email");
    user.emailVerified = Bool(json, "emailVerified");
    user.displayName = Str(json, "displayName");
    user.photoUrl = Str(json, "photoUrl");
    user.isAnonymous = Bool(json, "isAnonymous");
    user.providerId = Str(json, "providerId");
    user.creationTimestamp = Int(json, "creationTimestamp");
    user.lastSignInTimestamp = Int(json, "lastSignInTimestamp");
    const auto claims = json.find("customClaims");
    user.customClaimsJson = claims != json.end() && claims->is_object() ? claims->dump() : "{}";
    return user;
}

Json HttpAuth::UserToJson(const User& user) {
    // Claims text that does not parse to an object is written as {}, so it cannot spoil the saved
    // session.
    Json claims = Engine::ParseJsonText(user.customClaimsJson);
    if (claims.is_discarded() || !claims.is_object()) claims = Json::object();
    return Json{{"uid", user.uid},
                {"email", user.email},
                {"emailVerified", user.emailVerified},
                {"displayName", user.displayName},
                {"photoUrl", user.photoUrl},
                {"isAnonymous", user.isAnonymous},
                {"providerId", user.providerId},
                {"creationTimestamp", user.creationTimestamp},
                {"lastSignInTimestamp", user.lastSignInTimestamp},
                {"customClaims", claims}};
}

void HttpAuth::LoadPersisted() {
    if (m_sessionFile.empty()) return;
    const auto text = Engine::Files::ReadWholeFile(m_sessionFile);
    if (!text) return;
    const Json json = Engine::ParseJsonText(*text);
    Session session;
    bool ok = json.is_object();
    if (ok) {
        auto user = UserFromJson(json.contains("user") ? json["user"] : Json());
        session.refreshToken = Str(json, "refreshToken");
        session.idToken = Str(json, "idToken");
        session.expiresAtMs = Int(json, "expiresAtMs");
        // The ID token may be absent or expired, since WithToken can get a new one with the
        // refresh token. Without a user or a refresh token the session is of no use.
        ok = user.has_value() && !session.refreshToken.empty();
        if (user) session.user = std::move(*user);
    }
    if (!ok) {
        // Kept aside rather than deleted, and never echoed: it may hold a token.
        Engine::Files::MoveAside(m_sessionFile, ".unreadable");
        Engine::Log::Warning("Backend: the saved sign-in could not be read; starting signed out");
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_user = session.user;
    }
    // Set directly rather than through ApplySession, so loading neither rewrites the file nor runs
    // the user hooks.
    m_session = std::move(session);
}

void HttpAuth::Persist() const {
    if (m_sessionFile.empty()) return;
    std::error_code ec;
    if (!m_session) {
        std::filesystem::remove(m_sessionFile, ec);
        return;
    }
    const Json json{{"version", 1},
                    {"user", UserToJson(m_session->user)},
                    {"idToken", m_session->idToken},
                    {"refreshToken", m_session->refreshToken},
                    {"expiresAtMs", m_session->expiresAtMs}};
    const auto written = Engine::Files::WriteFileAtomic(m_sessionFile, json.dump(), {.mode = 0600});
    if (!written)
        Engine::Log::Warning("Backend: the sign-in is not kept for the next run: " +
                             written.error().message);
}

// Builds a session from a sign-in or refresh answer, or returns nullopt unless both tokens and a
// user with a uid are present.
std::optional<HttpAuth::Session> HttpAuth::SessionFromAnswer(const Json& answer) const {
    if (!answer.is_object()) return std::nullopt;
    Session session;
    session.idToken = Str(answer, "idToken");
    session.refreshToken = Str(answer, "refreshToken");
    auto user = UserFromJson(answer.contains("user") ? answer["user"] : Json());
    if (session.idToken.empty() || session.refreshToken.empty() || !user) return std::nullopt;
    session.user = std::move(*user);
    // The answer gives a lifetime in seconds; the session keeps an absolute time in milliseconds.
    // An expiresIn of 1800 gives now plus 1,800,000, and a missing one counts as an hour.
    session.expiresAtMs = NowMs() + Int(answer, "expiresIn", 3600) * 1000;
    return session;
}

// The single place where a running session changes, on the client thread. The shared copy and the
// file are updated before anyone is told, so the hooks and the state-change handlers find the new
// user in place.
void HttpAuth::ApplySession(std::optional<Session> session) {
    const std::string oldUid = m_session ? m_session->user.uid : std::string();
    m_session = std::move(session);
    const std::string newUid = m_session ? m_session->user.uid : std::string();
    {
        const std::lock_guard lock(m_mutex);
        if (m_session) {
            m_user = m_session->user;
        } else {
            m_user.reset();
        }
    }
    Persist();
    // A token refresh or a profile change keeps the uid: it is stored above but is not announced
    // as a change of user.
    if (oldUid == newUid) return;
    Engine::Log::Debug(newUid.empty() ? "Backend: signed out" : "Backend: signed in " + newUid);
    // The main thread may run the work after this object is gone. The weak pointer shows that
    // without touching `this`.
    std::weak_ptr<int> alive = m_alive;
    m_core->PostMain([this, alive] {
        if (alive.lock()) m_stateChanged.Invoke();
    });
    m_core->NotifyUserChanged(newUid);
}

// Drops the session and its file on this device only; telling the server is left to SignOut.
void HttpAuth::LocalSignOut() {
    ApplySession(std::nullopt);
}

// These codes mean that the session itself can no longer be used. Other failures leave the user
// signed in.
bool HttpAuth::RevokesSession(const std::string& code) {
    return code == "ERROR_INVALID_USER_TOKEN" || code == "ERROR_USER_TOKEN_EXPIRED" ||
           code == "ERROR_USER_NOT_FOUND" || code == "ERROR_USER_DISABLED" ||
           code == "ERROR_INVALID_REFRESH_TOKEN";
}

Engine::Failure HttpAuth::FailureOf(const ApiResult& result) const {
    if (result.network) return MakeAuthFailure("ERROR_NETWORK_REQUEST_FAILED", result.message);
    if (result.code.rfind("ERROR_", 0) == 0) return MakeAuthFailure(result.code, result.message);
    return MakeAuthFailure("ERROR_INTERNAL_ERROR", result.ErrorText());
}

Task<User> HttpAuth::SignIn(std::string path, Json body) {
    TaskSource<User> source;
    ApiRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    request.lane = "auth";
    m_core->Call(std::move(request), [this, source](ApiResult result) {
        if (result.cancelled) {
            source.SetCancelled();
            return;
        }
        if (!result.ok) {
            source.SetError(FailureOf(result));
            return;
        }
        auto session = SessionFromAnswer(result.value);
        if (!session) {
            source.SetError(
                MakeAuthFailure("ERROR_INTERNAL_ERROR", "the sign-in answer is malformed"));
            return;
        }
        User user = session->user;
        ApplySession(std::move(session));
        source.SetResult(std::move(user));
    });
    return source.GetTask();
}

Task<User> HttpAuth::SignInWithEmailLinkAsync(std::string email, std::string link) {
    return SignIn("/auth/signInWithEmailLink", Json{{"email", email}, {"link", link}});
}

bool HttpAuth::IsSignInWithEmailLink(std::string_view link) const {
    return LooksLikeSignInLink(link);
}

Task<bool> HttpAuth::IsSignInWithEmailLinkAsync(std::string link) {
    TaskSource<bool> source;
    ApiRequest request;
    request.method = "POST";
    request.path = "/auth/isSignInWithEmailLink";
    request.body = Json{{"link", link}};
    m_core->Call(std::move(request), [this, source](ApiResult result) {
        if (result.cancelled) {
            source.SetCancelled();
        } else if (!result.ok) {
            source.SetError(FailureOf(result));
        } else if (!result.value.is_object() || !result.value.contains("result") ||
                   !result.value["result"].is_boolean()) {
            source.SetError(MakeAuthFailure("ERROR_INTERNAL_ERROR", "the answer is malformed"));
        } else {
            source.SetResult(result.value["result"].get<bool>());
        }
    });
    return source.GetTask();
}

Task<User> HttpAuth::CreateUserWithEmailAndPasswordAsync(std::string email, std::string password) {
    return SignIn("/auth/signUp", Json{{"email", email}, {"password", password}});
}

Task<User> HttpAuth::SignInWithEmailAndPasswordAsync(std::string email, std::string password) {
    return SignIn("/auth/signInWithPassword", Json{{"email", email}, {"password", password}});
}

Task<User> HttpAuth::SignInWithCustomTokenAsync(std::string token) {
    return SignIn("/auth/signInWithCustomToken", Json{{"token", token}});
}

Task<void> HttpAuth::UserCall(std::string path, Json body, bool updatesUser) {
    TaskSource<void> source;
    auto request = std::make_shared<ApiRequest>();
    request->method = "POST";
    request->path = std::move(path);
    request->body = std::move(body);
    request->lane = "auth";
    request->auth = AuthMode::Optional;
    m_core->Post([this, source, request, updatesUser] {
        if (!m_session) {
            source.SetError(kNoUser);
            return;
        }
        const std::string uid = m_session->user.uid;
        m_core->Call(*request, [this, source, uid, updatesUser](ApiResult result) {
            if (result.cancelled) {
                source.SetCancelled();
                return;
            }
            if (!result.ok) {
                if (!result.network && RevokesSession(result.code) && m_session &&
                    m_session->user.uid == uid) {
                    LocalSignOut();
                }
                source.SetError(FailureOf(result));
                return;
            }
            if (updatesUser) {
                auto user = result.value.is_object() && result.value.contains("user")
                                ? UserFromJson(result.value["user"])
                                : std::nullopt;
                if (!user) {
                    source.SetError(
                        MakeAuthFailure("ERROR_INTERNAL_ERROR", "the user record is malformed"));
                    return;
                }
                if (m_session && m_session->user.uid == user->uid) {
                    Session updated = *m_session;
                    updated.user = std::move(*user);
                    ApplySession(std::move(updated));
                }
            }
            source.SetResult();
        });
    });
    return source.GetTask();
}

Task<void> HttpAuth::ReloadAsync() {
    return UserCall("/auth/lookup", Json::object(), true);
}

Task<void> HttpAuth::UpdateUserProfileAsync(UserProfile profile) {
    Json body = Json::object();
    // Only fields that are set go into the body. An empty string is sent as a value, unlike a
    // field that is not set.
    if (profile.displayName) body["displayName"] = *profile.displayName;
    if (profile.photoUrl) body["photoUrl"] = *profile.photoUrl;
    return UserCall("/auth/updateProfile", std::move(body), true);
}

Task<void> HttpAuth::DeleteUserAsync() {
    auto done = UserCall("/auth/delete", Json::object(), false);
    TaskSource<void> source;
    done.OnCompleteAnyThread([this, done, source] {
        if (!done.IsCompletedSuccessfully()) {
            if (done.IsCanceled()) {
                source.SetCancelled();
            } else {
                source.SetError(done.Fault());
            }
            return;
        }
        // The account is gone: sign out before the task completes, like any state change.
        m_core->Post([this, source] {
            LocalSignOut();
            source.SetResult();
        });
    });
    return source.GetTask();
}

Task<void> HttpAuth::SendEmailVerificationAsync() {
    return UserCall("/auth/sendEmailVerification", Json::object(), false);
}

Task<void> HttpAuth::SendPasswordResetEmailAsync(std::string email) {
    TaskSource<void> source;
    ApiRequest request;
    request.method = "POST";
    request.path = "/auth/sendPasswordReset";
    request.body = Json{{"email", email}};
    request.lane = "auth";
    m_core->Call(std::move(request), [this, source](ApiResult result) {
        if (result.cancelled) {
            source.SetCancelled();
        } else if (!result.ok) {
            source.SetError(FailureOf(result));
        } else {
            source.SetResult();
        }
    });
    return source.GetTask();
}

Task<std::string> HttpAuth::GetIdTokenAsync(bool forceRefresh) {
    TaskSource<std::string> source;
    m_core->Post([this, source, forceRefresh] {
        WithToken(forceRefresh, [source](std::optional<std::string> token, Engine::Failure error) {
            if (token) {
                source.SetResult(std::move(*token));
            } else {
                source.SetError(error.HasCode() ? std::move(error) : kNoUser);
            }
        });
    });
    return source.GetTask();
}

void HttpAuth::SignOut() {
    {
        // Visible at once to the caller; the session itself is dropped on the client thread.
        const std::lock_guard lock(m_mutex);
        m_user.reset();
    }
    m_core->Post([this] {
        if (!m_session) return;
        // Copied before the session is dropped: afterwards there is no current token, and the
        // server still needs one to know whose sign-out this is. If the request fails, the user
        // stays signed out here.
        const std::string token = m_session->idToken;
        LocalSignOut();
        ApiRequest request;
        request.method = "POST";
        request.path = "/auth/signOut";
        request.body = Json::object();
        request.lane = "auth";
        request.bearer = token;
        m_core->Call(std::move(request), [](ApiResult result) {
            if (!result.ok && !result.cancelled) {
                Engine::Log::Debug("Backend: the server was not told of the sign-out: " +
                                   result.ErrorText());
            }
        });
    });
}

void HttpAuth::WithToken(bool forceRefresh, Callback callback) {
    if (!m_session) {
        callback(std::nullopt, {});
        return;
    }
    if (!forceRefresh && !m_session->idToken.empty() &&
        m_session->expiresAtMs - NowMs() > kRefreshMarginMs) {
        callback(m_session->idToken, {});
        return;
    }
    m_refreshWaiters.push_back(std::move(callback));
    if (m_refreshing) return;
    m_refreshing = true;
    const std::string uid = m_session->user.uid;
    ApiRequest request;
    request.method = "POST";
    request.path = "/auth/refresh";
    request.body = Json{{"refreshToken", m_session->refreshToken}};
    m_core->Call(std::move(request), [this, uid](ApiResult result) {
        m_refreshing = false;
        std::vector<Callback> waiters;
        waiters.swap(m_refreshWaiters);
        const bool current = m_session && m_session->user.uid == uid;
        std::optional<std::string> token;
        Engine::Failure error;
        if (result.ok) {
            auto session = SessionFromAnswer(result.value);
            if (session && current && session->user.uid == uid) {
                token = session->idToken;
                ApplySession(std::move(session));
            } else {
                error = MakeAuthFailure("ERROR_INTERNAL_ERROR", "the refresh answer is malformed");
            }
        } else {
            error = FailureOf(result);
            if (!result.network && !result.cancelled && RevokesSession(result.code) && current) {
                Engine::Log::Warning("Backend: the saved sign-in is no longer valid (" +
                                     result.code + "); signing out");
                LocalSignOut();
            }
        }
        for (auto& waiter : waiters) waiter(token, error);
    });
}

}  // namespace Vantor::Backend::detail
