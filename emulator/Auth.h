#pragma once
// Accounts, tokens, action codes and the outbox.
//
// Threading: every method may run on any server worker; state lives in the store, whose lock
// serialises access. Tokens are HMAC-signed with a key kept in the store, so they survive restarts.

#include "emulator/Reply.h"
#include "emulator/Settings.h"
#include "emulator/Store.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace Vantor::Emulator {

struct User {
    std::string uid;
    std::string email;
    bool emailVerified = false;
    std::string displayName;
    std::string photoUrl;
    std::string provider;
    int64_t createdMs = 0;
    int64_t lastSignInMs = 0;
    nlohmann::json customClaims = nlohmann::json::object();
    int64_t tokenGeneration = 0;
};

nlohmann::json ToJson(const User& user);
bool IsValidEmail(const std::string& email);
std::string NormaliseEmail(const std::string& email);

// What a mail request yields: the mail, or a refusal text such as "TOO_MANY_ATTEMPTS_TRY_LATER".
struct MailOutcome {
    bool sent = false;
    std::string error;
    std::string link;
    std::string code;
};

class Auth {
  public:
    Auth(Store& store, const Settings& settings, std::function<int64_t()> clock);

    void SetBaseUrl(const std::string& baseUrl) { m_baseUrl = baseUrl; }
    // Runs after every change to an account (set before the server serves): processes that share
    // the store drop their cached copy of it.
    void SetOnUserChanged(std::function<void(const std::string& uid)> changed) {
        m_onUserChanged = std::move(changed);
    }
    // Drops the cached copy of an account another process changed.
    void Forget(const std::string& uid);

    std::optional<User> FindByEmail(const std::string& email);
    std::optional<User> FindByUid(const std::string& uid);
    // The user of a bearer token, or the 401 reply that refuses it.
    std::variant<User, Reply> Verify(const std::string& authorizationHeader);

    Reply SignInWithEmailLink(const std::string& email, const std::string& link);
    Reply SignUp(const std::string& email, const std::string& password);
    Reply SignInWithPassword(const std::string& email, const std::string& password);
    Reply SignInWithCustomToken(const std::string& token);
    Reply Refresh(const std::string& refreshToken);
    Reply UpdateProfile(const User& user, const nlohmann::json& changes);
    Reply SignOut(const User& user);
    bool DeleteUser(const std::string& uid);
    bool SetCustomClaims(const std::string& uid, const nlohmann::json& claims);
    bool SetFcmToken(const std::string& uid, const std::string& token);
    // Applies a verification or password-reset action code.
    Reply ApplyActionCode(const std::string& oobCode, const std::string& mode,
                          const std::string& newPassword);

    // kind: "signIn", "verifyEmail" or "resetPassword".
    MailOutcome SendMail(const std::string& email, const std::string& kind,
                         const std::string& continueUrl = {});
    // The sign-in link for a typed code, or nullopt when it is wrong, used or expired.
    std::optional<std::string> ExchangeCode(const std::string& email, const std::string& code);
    // A custom sign-in token for a password account, or nullopt.
    std::optional<std::string> CustomToken(const std::string& email, const std::string& password);

  private:
    // What a verified id token says; kept so that a token is checked once, not per request.
    struct VerifiedToken {
        std::string uid;
        int64_t generation = 0;
        int64_t expiresMs = 0;
    };
    static constexpr size_t kMaxCachedTokens = 100000;
    static constexpr size_t kMaxCachedUsers = 100000;

    std::optional<VerifiedToken> CachedToken(const std::string& token);
    void RememberToken(const std::string& token, const VerifiedToken& verified);
    std::optional<User> CachedUser(const std::string& uid);
    // Every change to an account row drops the account from the cache.
    void ForgetUser(const std::string& uid);

    Reply SignInAnswer(const User& user);
    std::string SignToken(const nlohmann::json& payload);
    std::optional<nlohmann::json> ReadToken(const std::string& token);
    std::string HashPassword(const std::string& password, const std::string& salt) const;
    std::optional<User> CreateUser(const std::string& email, const std::string& provider,
                                   bool verified, const std::string& password);
    std::optional<User> LoadUser(const std::string& where, const std::string& value);
    int64_t Now() const { return m_clock(); }

    Store& m_store;
    const Settings& m_settings;
    std::function<int64_t()> m_clock;
    std::string m_signingKey;
    std::string m_baseUrl;
    std::function<void(const std::string&)> m_onUserChanged;

    std::mutex m_cacheMutex;
    std::unordered_map<std::string, VerifiedToken> m_tokens;
    std::unordered_map<std::string, User> m_users;
    uint64_t m_userChanges = 0;
};

}  // namespace Vantor::Emulator
