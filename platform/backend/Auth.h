#pragma once
// The authentication client.
//
// Threading: call from the main thread. Tasks complete on the backend's client thread; the
// current user is updated, and StateChanged posted to the main-thread queue, before the task that
// caused the change completes, so a continuation brought to the main thread sees both.
// Persistence: the signed-in user and its refresh token are kept in the device's data folder
// (owner-only file), so a new client on the same folder starts signed in. Tokens are never logged.
// Failures: tasks fault with a Failure whose code is the service's code string (see
// AuthError.h); a network failure has the code "ERROR_NETWORK_REQUEST_FAILED".

#include <optional>
#include <string>
#include <string_view>

#include "platform/backend/User.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Backend {

class Auth {
  public:
    virtual ~Auth() = default;

    virtual const std::string& AppName() const = 0;
    // The signed-in user, or nullopt.
    virtual std::optional<User> CurrentUser() const = 0;

    // Raised on the main thread when a user signs in, signs out or is replaced.
    Engine::Event<>& StateChanged() { return m_stateChanged; }

    virtual Engine::Task<User> SignInWithEmailLinkAsync(std::string email, std::string link) = 0;
    // Whether the link has the shape of a sign-in link (checked locally, without the network).
    virtual bool IsSignInWithEmailLink(std::string_view link) const = 0;
    // The same question asked of the service.
    virtual Engine::Task<bool> IsSignInWithEmailLinkAsync(std::string link) = 0;

    virtual Engine::Task<User> CreateUserWithEmailAndPasswordAsync(std::string email,
                                                                   std::string password) = 0;
    virtual Engine::Task<User> SignInWithEmailAndPasswordAsync(std::string email,
                                                               std::string password) = 0;
    virtual Engine::Task<User> SignInWithCustomTokenAsync(std::string token) = 0;

    // Refreshes the current user's record (verified flag, profile) from the service.
    virtual Engine::Task<void> ReloadAsync() = 0;
    virtual Engine::Task<void> UpdateUserProfileAsync(UserProfile profile) = 0;
    // Deletes the signed-in account and signs out.
    virtual Engine::Task<void> DeleteUserAsync() = 0;
    virtual Engine::Task<void> SendEmailVerificationAsync() = 0;
    virtual Engine::Task<void> SendPasswordResetEmailAsync(std::string email) = 0;
    // A valid ID token for the current user (refreshed when close to expiry or when forced).
    virtual Engine::Task<std::string> GetIdTokenAsync(bool forceRefresh) = 0;

    // Signs out at once (the service is told in the background).
    virtual void SignOut() = 0;

  protected:
    Engine::Event<> m_stateChanged;
};

// The local sign-in link test: an absolute http(s) address whose query has "mode=signIn" and a
// non-empty "oobCode" (also when wrapped in a "link" query value).
bool LooksLikeSignInLink(std::string_view link);

}  // namespace Vantor::Backend
