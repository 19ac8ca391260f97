// Profile button, feedback popup and inbox: the app system's side of the navigation controller.
#include "app/core/zirivaDadoSystem.h"

namespace Vantor {

zirivaDadoSystem::NavigationHooks& zirivaDadoSystem::Navigation() {
    static NavigationHooks hooks;
    return hooks;
}

void zirivaDadoSystem::UseCustomProfileButton(bool useCustom) {
    m_useCustomProfileButton = useCustom;
    if (const auto& show = Navigation().showProfileButton) show(!useCustom);
}

void zirivaDadoSystem::SetProfileButtonActive(bool active) {
    if (m_useCustomProfileButton) return;
    SetProfileButtonActive(active, true, false);
}

void zirivaDadoSystem::SetProfileButtonActive(bool active, bool saveProfileState, bool force) {
    if (m_useCustomProfileButton && !force) return;
    const auto& hooks = Navigation();
    if (saveProfileState && hooks.setProfileButtonWasActive)
        hooks.setProfileButtonWasActive(active);
    if (hooks.showProfileButton) hooks.showProfileButton(active);
}

void zirivaDadoSystem::ShowFeedbackLR() {
    if (const auto& show = Navigation().showFeedbackScreen) show();
}

void zirivaDadoSystem::ShowRichInbox() {
    if (const auto& run = Navigation().runProfileInboxButton) run();
}

}  // namespace Vantor
