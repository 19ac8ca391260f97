/*
 * Connects the social code to the running app: AppSystemAccount passes the account calls on to
 * zirivaDadoSystem, and MakeDefault bundles it with functions that find the database and the
 * installed games. The app system and the backend app are looked up at each call and not kept, so
 * these objects can be made before either exists. While they are absent, queries give empty or
 * false answers, actions do nothing and SameAccount fails with an error.
 */
#include "app/social/SocialDependencies.h"

#include <nlohmann/json.hpp>

#include "app/core/zirivaDadoSystem.h"
#include "platform/backend/App.h"
#include "platform/backend/Functions.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor {

namespace {

// The account as the app system and the default backend app hold it.
class AppSystemAccount final : public SocialAccount {
  public:
    bool IsUserValidated() const override {
        const auto* system = zirivaDadoSystem::Instance();
        return system && system->isUserValidated();
    }
    // Empty text stands both for no app system and for nobody signed in, so callers need one test
    // only.
    std::string GetCurrentUserId() const override {
        const auto* system = zirivaDadoSystem::Instance();
        return system ? system->GetCurrentUserId().value_or("") : std::string();
    }
    std::string GetUserEmail() const override {
        const auto* system = zirivaDadoSystem::Instance();
        return system ? system->getUserEmail().value_or("") : std::string();
    }
    // Returns a reference because the caller empties the queue in place, as CheckDeepLinks does.
    // m_noQuery gives that reference something to refer to when there is no app system.
    std::vector<std::string>& GetFriendRequestsQuery() override {
        auto* system = zirivaDadoSystem::Instance();
        return system ? system->GetFriendRequestsQuery() : m_noQuery;
    }
    // Without an app system the task succeeds with false, so a caller has to check the result as
    // well as the completion.
    Engine::Task<bool> DeleteCurrentUser() override {
        auto* system = zirivaDadoSystem::Instance();
        return system ? system->DeleteCurrentUser() : Engine::Task<bool>::FromResult(false);
    }
    void SignOut(bool isAutomatic, bool insideGame, const std::string& logoutCause) override {
        if (auto* system = zirivaDadoSystem::Instance())
            system->SignOut(isAutomatic, insideGame, logoutCause);
    }
    void LogoutMaster() override {
        if (auto* system = zirivaDadoSystem::Instance()) system->LogoutMaster();
    }
    void ShowLogin() override {
        if (auto* system = zirivaDadoSystem::Instance()) system->ShowLogin();
    }
    void ShowSignUp() override {
        if (auto* system = zirivaDadoSystem::Instance()) system->ShowSignUp();
    }
    void UseCustomProfileButton(bool useCustom) override {
        if (auto* system = zirivaDadoSystem::Instance()) system->UseCustomProfileButton(useCustom);
    }
    void SetProfileButtonActive(bool active, bool saveProfileState, bool force) override {
        if (auto* system = zirivaDadoSystem::Instance())
            system->SetProfileButtonActive(active, saveProfileState, force);
    }

    // Only the other id is sent; the comparison happens in the backend function. Without a backend
    // the task fails, which SendFriendRequestRoutine takes as "not known to be the same".
    Engine::Task<Backend::Value> SameAccount(const std::string& otherUserId) const override {
        auto* app = Engine::Runtime::FindProvided<Backend::App>();
        if (!app) return Engine::Task<Backend::Value>::FromError("NO_BACKEND: no backend");
        return app->GetFunctions().CallAsync("sameAccount", {{"userId", otherUserId}});
    }

  private:
    std::vector<std::string> m_noQuery;
};

}  // namespace

// The default answers in the same object form as the backend, with false, so an account without a
// backend need not override it.
Engine::Task<Backend::Value> SocialAccount::SameAccount(const std::string&) const {
    return Engine::Task<Backend::Value>::FromResult(Backend::Value{{"sameAccount", false}});
}

const SocialDependencies* SocialDependencies::Of(const Engine::Runtime& runtime) {
    return runtime.Find<SocialDependencies>();
}

std::shared_ptr<SocialDependencies> SocialDependencies::MakeDefault(
    std::function<std::vector<std::string>()> installedGames) {
    auto deps = std::make_shared<SocialDependencies>();
    deps->account = std::make_shared<AppSystemAccount>();
    // Resolved at each call, giving null while there is no app. shared_from_this needs the
    // database to be owned by a shared_ptr already; the caller gets shared ownership, while the
    // records keep only weak references.
    deps->database = []() -> std::shared_ptr<Backend::Database> {
        auto* app = Engine::Runtime::FindProvided<Backend::App>();
        if (!app) return nullptr;
        return app->GetDatabase().shared_from_this();
    };
    deps->installedGames = std::move(installedGames);
    return deps;
}

}  // namespace Vantor
