/*
 * Gives social code one shared object for reaching the account, the backend database and the list
 * of installed games. The account adapter keeps no session of its own: its calls look up the app
 * system or the default backend app when they are made, and fall back to false, an empty string or
 * no action when it is absent. InstallDefaults has to run before anything relies on the shared
 * object's members.
 */
#include "app/social/SocialServices.h"

#include "app/core/zirivaDadoSystem.h"
#include "platform/backend/App.h"
#include "platform/engine/core/Log.h"

namespace Vantor {

namespace {

// The account as the app system and the default backend app hold it.
class AppSystemAccount final : public SocialAccount {
  public:
    bool IsUserValidated() const override {
        const auto* system = zirivaDadoSystem::Instance();
        return system && system->isUserValidated();
    }
    std::string GetCurrentUserId() const override {
        const auto* system = zirivaDadoSystem::Instance();
        return system && system->user ? system->user->uid : std::string();
    }
    std::string GetUserEmail() const override {
        const auto* system = zirivaDadoSystem::Instance();
        return system && system->user ? system->user->email : std::string();
    }
    // The result is a reference, so the fallback has to be a member that outlives the call, not a
    // temporary.
    std::vector<std::string>& GetFriendRequestsQuery() override {
        auto* system = zirivaDadoSystem::Instance();
        return system ? system->GetFriendRequestsQuery() : m_noQuery;
    }
    Engine::Task<bool> DeleteCurrentUser() override {
        const auto app = Backend::App::Default();
        if (!app) return Engine::Task<bool>::FromResult(false);
        Engine::TaskSource<bool> source;
        // The callback's copy of source completes the task returned below. A deletion that fails
        // or is cancelled ends it with false, so the caller gets a result instead of an error.
        app->GetAuth().DeleteUserAsync().ContinueOnMainThread(
            [source](const Engine::Task<void>& done) mutable {
                source.SetResult(done.IsCompletedSuccessfully());
            });
        return source.GetTask();
    }
    // Both flags are ignored here; the cause goes only to the log.
    void SignOut(bool, bool, const std::string& logoutCause) override {
        Engine::Log::Debug("SignOut: " + logoutCause);
        const auto app = Backend::App::Default();
        if (!app) return;
        app->GetAuth().SignOut();
        // Tells the app system of the change directly, after the sign-out, so that it sees the new
        // state.
        if (auto* system = zirivaDadoSystem::Instance()) system->AuthStateChanged(&app->GetAuth());
    }
    void LogoutMaster() override {
        // The shared credentials of the studio's apps are cleared by the accounts side.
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

  private:
    std::vector<std::string> m_noQuery;
};

}  // namespace

SocialServices& SocialServices::Current() {
    static SocialServices services;
    return services;
}

void SocialServices::InstallDefaults(std::function<std::vector<std::string>()> installedGames) {
    auto& services = Current();
    services.account = std::make_shared<AppSystemAccount>();
    // The app is looked up on each call, so one created after installation is still found.
    // shared_from_this gives the caller a share in the database's ownership.
    services.database = []() -> std::shared_ptr<Backend::Database> {
        const auto app = Backend::App::Default();
        if (!app) return nullptr;
        return app->GetDatabase().shared_from_this();
    };
    services.installedGames = std::move(installedGames);
}

}  // namespace Vantor
