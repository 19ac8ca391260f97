/*
 * Declares an authentication client that also serves as a token source, with every operation built
 * on one shared Core. Private helpers read a server answer into an optional Session and apply it.
 * The user is held twice, in m_user behind m_mutex and inside m_session without a lock, so a
 * change to one has to reach the other.
 */
#pragma once
// The authentication client over HTTP (see Auth.h for the contract).
//
// Threading: the session (tokens) lives on the client thread; the user record is mirrored under
// a lock for CurrentUser(). The session file is written on the client thread, owner-only.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/Auth.h"
#include "platform/backend/detail/Core.h"

namespace Vantor::Backend::detail {

class HttpAuth final : public Auth, public TokenSource {
  public:
    explicit HttpAuth(std::shared_ptr<Core> core);
    ~HttpAuth() override;

    const std::string& AppName() const override { return m_core->Config().appName; }
    std::optional<User> CurrentUser() const override;

    Engine::Task<User> SignInWithEmailLinkAsync(std::string email, std::string link) override;
    bool IsSignInWithEmailLink(std::string_view link) const override;
    Engine::Task<bool> IsSignInWithEmailLinkAsync(std::string link) override;
    Engine::Task<User> CreateUserWithEmailAndPasswordAsync(std::string email,
                                                           std::string password) override;
    Engine::Task<User> SignInWithEmailAndPasswordAsync(std::string email,
                                                       std::string password) override;
    Engine::Task<User> SignInWithCustomTokenAsync(std::string token) override;
    Engine::Task<void> ReloadAsync() override;
    Engine::Task<void> UpdateUserProfileAsync(UserProfile profile) override;
    Engine::Task<void> DeleteUserAsync() override;
    Engine::Task<void> SendEmailVerificationAsync() override;
    Engine::Task<void> SendPasswordResetEmailAsync(std::string email) override;
    Engine::Task<std::string> GetIdTokenAsync(bool forceRefresh) override;
    void SignOut() override;

    void WithToken(bool forceRefresh, Callback callback) override;

    // Exposed for tests of the session file format.
    static std::optional<User> UserFromJson(const Json& json);
    static Json UserToJson(const User& user);

  private:
    struct Session {
        User user;
        std::string idToken;
        std::string refreshToken;
        // Zero until set, so a Session without an expiry looks long past when compared with a
        // current clock.
        std::int64_t expiresAtMs = 0;
    };

    Engine::Task<User> SignIn(std::string path, Json body);
    Engine::Task<void> UserCall(std::string path, Json body, bool updatesUser);
    // Returns by value and is const, so reading an answer changes nothing until the result goes to
    // ApplySession().
    std::optional<Session> SessionFromAnswer(const Json& answer) const;
    void ApplySession(std::optional<Session> session);
    void LocalSignOut();
    void Persist() const;
    void LoadPersisted();
    Engine::Failure FailureOf(const ApiResult& result) const;
    static bool RevokesSession(const std::string& code);

    // Shared ownership keeps the Core alive at least as long as this object.
    std::shared_ptr<Core> m_core;
    std::filesystem::path m_sessionFile;
    // Starts with this object as sole owner, so a weak_ptr taken from it expires on destruction
    // unless someone holds a shared copy.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    // Mutable because the const CurrentUser() has to lock it.
    mutable std::mutex m_mutex;
    std::optional<User> m_user;

    // Client thread.
    std::optional<Session> m_session;
    bool m_refreshing = false;
    std::vector<Callback> m_refreshWaiters;
};

}  // namespace Vantor::Backend::detail
