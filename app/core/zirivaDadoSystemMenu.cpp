// Sign-in flags, screen switches, profile button, feedback popup and inbox: the app system's side
// of the navigation controller.
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/popupInfoScreen.h"
#include "app/signin/screenProfile.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

// --- sign-in flags in the settings store

bool zirivaDadoSystem::GetSkipLogin() {
    const auto* store = CurrentStore();
    // The flag is kept as text, and just the exact "true" counts. No store or no saved value both
    // read as false.
    return store && store->GetString(k_skip_login_key, "false") == "true";
}

void zirivaDadoSystem::SetSkipLogin(bool set) {
    auto* store = CurrentStore();
    if (!store) return;
    store->SetString(k_skip_login_key, set ? "true" : "false");
    // Saved at once, so the choice does not depend on a later save elsewhere.
    store->Save();
}

bool zirivaDadoSystem::IsForceRegistration() {
    const auto* store = CurrentStore();
    // Kept as a number, unlike the skip flag: 1 means on, and a missing store or any other value
    // means off.
    return store && store->GetInt(k_force_registration_key, 0) == 1;
}

bool zirivaDadoSystem::HasBeenPrevioslyLogged() {
    const auto* store = CurrentStore();
    return store && store->GetInt(mainMenu::kPreviouslyLoggedKey, 0) == 1;
}

std::string zirivaDadoSystem::GetPendingEmailLink() {
    const auto* store = CurrentStore();
    // Empty text stands for no pending link, and also for no store.
    return store ? store->GetString(k_email_link_key, "") : std::string{};
}

// --- a mailed sign-in link that no sign-in waits for

Engine::Routine zirivaDadoSystem::ShowSignInLinkNotUsed() {
    // A link that launched the app arrives under the intro: the word waits for the first screen.
    co_await Engine::WaitUntil([] {
        // The menu is looked up afresh on each check. A missing menu ends the wait instead of
        // holding the routine for good; otherwise both the transition and the loading screen must
        // be over.
        const auto* menu = mainMenu::Instance();
        return !menu || (!menu->IsTransitioning() &&
                         !(menu->loadingScreen && menu->loadingScreen->activeInHierarchy()));
    });
    // Looked up again after the wait, since the pointer in the condition was local to it; with no
    // menu or popup the message is dropped.
    auto* menu = mainMenu::Instance();
    auto* popup = menu ? menu->PopupInfo() : nullptr;
    if (!popup) co_return;
    // The body text is chosen now, after the wait, so it matches the sign-in state at the moment
    // the popup appears.
    popup->Show(
        GetTranslation(kLinkNotUsedTitle),
        GetTranslation(isUserValidated() ? kLinkNotUsedSignedInBody : kLinkNotUsedBody),
        GetTranslation(kLinkNotUsedOk), "", [popup] { popup->gameObject().SetActive(false); },
        nullptr);
}

// --- screen switches

void zirivaDadoSystem::ShowRegisterWith(bool login) {
    // Asking for the register screen withdraws an earlier choice to skip login. This is stored
    // even when no menu exists to show the screen.
    SetSkipLogin(false);
    m_disableSkip = IsForceRegistration();
    auto* menu = mainMenu::Instance();
    if (!menu) return;
    // One subscreen is hidden before its counterpart is shown, and the enclosing screen comes
    // last, so it opens with the right form already in place.
    SetActiveIfSet(login ? menu->SignupSubscreen() : menu->LoginSubscreen(), false);
    SetActiveIfSet(login ? menu->LoginSubscreen() : menu->SignupSubscreen(), true);
    SetActiveIfSet(menu->RegisterScreen(), true);
}

void zirivaDadoSystem::ShowLogin() {
    ShowRegisterWith(true);
}

void zirivaDadoSystem::ShowSignUp() {
    ShowRegisterWith(false);
}

void zirivaDadoSystem::CustomProfileButtonPressed() {
    auto* menu = mainMenu::Instance();
    if (!menu) return;
    // The logout screen is also where ShowRichInbox looks for the profile component, so signed-in
    // users reach their profile here; others go to the gate.
    if (isUserValidated())
        SetActiveIfSet(menu->LogoutScreen(), true);
    else
        menu->ToGateScreen();
}

// --- profile button, feedback popup and inbox (the navigation controller's objects)

void zirivaDadoSystem::UseCustomProfileButton(bool useCustom) {
    // Recorded before the menu check, so the mode holds even if no menu exists yet. Turning custom
    // mode off shows the standard button straight away.
    m_useCustomProfileButton = useCustom;
    if (auto* menu = mainMenu::Instance())
        SetActiveIfSet(menu->profileButtonScreen.Get(), !useCustom);
}

// The plain form for ordinary callers: it remembers the state and does nothing while a custom
// button is in use.
void zirivaDadoSystem::SetProfileButtonActive(bool active) {
    if (m_useCustomProfileButton) return;
    SetProfileButtonActive(active, true, false);
}

// `force` reaches the standard button even in custom mode. With `saveProfileState` false the
// button changes but profileButtonWasActive keeps its value: (false, false, true) hides it for a
// while without losing the state to restore.
void zirivaDadoSystem::SetProfileButtonActive(bool active, bool saveProfileState, bool force) {
    if (m_useCustomProfileButton && !force) return;
    auto* menu = mainMenu::Instance();
    if (!menu) return;
    if (saveProfileState) menu->profileButtonWasActive = active;
    SetActiveIfSet(menu->profileButtonScreen.Get(), active);
}

void zirivaDadoSystem::ShowFeedbackLR() {
    if (auto* menu = mainMenu::Instance()) SetActiveIfSet(menu->ScreenFeedback(), true);
}

void zirivaDadoSystem::ShowRichInbox() {
    // The same as the profile screen's inbox button: the "inbox" screen view, then the popup.
    auto* menu = mainMenu::Instance();
    // The profile component is looked up on the logout screen; either may be absent, which leads
    // to the fallback below.
    auto* profile = menu && menu->LogoutScreen()
                        ? menu->LogoutScreen()->GetComponent<screenProfile>()
                        : nullptr;
    if (profile) {
        profile->inboxButtonAction();
        return;
    }
    // Without a profile component the two steps are done here, and the screen view is reported
    // even when there is no menu to open the popup.
    if (auto* analytics = AnalyticsManager::Instance()) analytics->SetCurrentScreen("inbox");
    if (menu) SetActiveIfSet(menu->PopupInbox(), true);
}

}  // namespace Vantor
