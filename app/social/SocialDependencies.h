#pragma once
// What the social side needs from the account and the device, as one small interface that the
// app's composition root provides to the runtime.
//
// Threading: main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Value.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Backend {
class Database;
}
namespace Vantor::Engine {
class Runtime;
}

namespace Vantor {

class SocialAccount {
  public:
    virtual ~SocialAccount() = default;
    // Signed in with a verified address.
    virtual bool IsUserValidated() const = 0;
    virtual std::string GetCurrentUserId() const = 0;
    virtual std::string GetUserEmail() const = 0;
    // The ids of the friend requests that invitation links (or the install referrer) asked for.
    virtual std::vector<std::string>& GetFriendRequestsQuery() = 0;
    // Completes with true when the account was deleted.
    virtual Engine::Task<bool> DeleteCurrentUser() = 0;
    virtual void SignOut(bool isAutomatic, bool insideGame, const std::string& logoutCause) = 0;
    virtual void LogoutMaster() = 0;
    virtual void ShowLogin() = 0;
    virtual void ShowSignUp() = 0;
    virtual void UseCustomProfileButton(bool useCustom) = 0;
    virtual void SetProfileButtonActive(bool active, bool saveProfileState, bool force) = 0;
    // Whether another user id is this user's own account (the same address), asked of the
    // backend, which keeps other users' addresses to themselves: the answer's "sameAccount".
    virtual Engine::Task<Backend::Value> SameAccount(const std::string& otherUserId) const;
};

struct SocialDependencies {
    std::shared_ptr<SocialAccount> account;
    // The realtime database of the running app (null: none).
    std::function<std::shared_ptr<Backend::Database>()> database;
    // Short ids of the studio's games installed on the device.
    std::function<std::vector<std::string>()> installedGames;

    // What the runtime was given (null when nothing: a scene without the social side's
    // dependencies).
    static const SocialDependencies* Of(const Engine::Runtime& runtime);
    // The dependencies over the app system, the default backend app and the device's installed
    // games.
    static std::shared_ptr<SocialDependencies> MakeDefault(
        std::function<std::vector<std::string>()> installedGames);
};

}  // namespace Vantor
