/*
 * The flag functions hold no state of their own: they go to the settings store on each call, and a
 * missing store reads as not skipped, not forced and no pending link. ShowLogin and ShowSignUp
 * share one helper, which settles the skip flag before it touches a screen. The profile button
 * branches on the app system's current user.
 */
#include "app/signin/SignInState.h"

#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor::SignInState {

namespace {

Engine::SettingsStore* Settings() {
    return AppServices::Get().settings.get();
}

void ShowRegisterWith(bool login) {
    // Done ahead of the menu check, so the skip choice is withdrawn even when there is no menu to
    // show.
    SetSkipLogin(false);
    if (auto* system = zirivaDadoSystem::Instance()) system->SetDisableSkip(IsForceRegistration());
    auto* menu = mainMenu::Instance();
    if (!menu) return;
    // The other subscreen goes off first, so the two are not both switched on.
    SetActiveIfSet(login ? menu->SignupSubscreen() : menu->LoginSubscreen(), false);
    SetActiveIfSet(login ? menu->LoginSubscreen() : menu->SignupSubscreen(), true);
    SetActiveIfSet(menu->RegisterScreen(), true);
}

}  // namespace

bool GetSkipLogin() {
    auto* settings = Settings();
    return settings && settings->GetString(kSkipLoginKey, "false") == "true";
}

void SetSkipLogin(bool set) {
    auto* settings = Settings();
    if (!settings) return;
    settings->SetString(kSkipLoginKey, set ? "true" : "false");
    settings->Save();
}

bool IsForceRegistration() {
    auto* settings = Settings();
    return settings && settings->GetInt(kForceRegistrationKey, 0) == 1;
}

std::string GetPendingEmailLink() {
    auto* settings = Settings();
    return settings ? settings->GetString(kEmailLinkKey, "") : std::string{};
}

bool IsUserVerified() {
    const auto* system = zirivaDadoSystem::Instance();
    return system && system->user && system->user->emailVerified;
}

void ShowLogin() {
    ShowRegisterWith(true);
}

void ShowSignUp() {
    ShowRegisterWith(false);
}

void CustomProfileButtonPressed() {
    auto* menu = mainMenu::Instance();
    if (!menu) return;
    if (IsUserVerified())
        SetActiveIfSet(menu->LogoutScreen(), true);
    else
        menu->ToGateScreen();
}

}  // namespace Vantor::SignInState
