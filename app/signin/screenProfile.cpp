/*
 * Shows the user's address and the app version and leads to logout, account deletion, support,
 * links and the inbox; a second component sends a button press to this screen or to the gate.
 * OnEnable pauses the game and starts the click counts anew, and profile_closed reports them when
 * the user leaves. Logout and deletion are first confirmed in the menu's popup, which calls back
 * into this screen. DeleteRoutine then waits for the result and decides whether the user stays
 * here or goes to the login, with m_deleting holding off the other exits.
 */
#include "app/signin/screenProfile.h"
#include "app/signin/SupportHelpEntry.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/AccountOperations.h"
#include "app/signin/SignInForms.h"
#include "app/signin/errorNotification.h"
#include "app/signin/popupInfoScreen.h"

namespace Vantor {

using namespace SignInForms;

namespace {

std::string ApplicationVersion(const Engine::Component& component) {
    // With an appStoreVersion of 2.1 and a GetVersionNumber of 2.1.7 the label built in Start
    // reads 2.1(2.1.7); with the first one empty it reads 2.1.7(2.1.7).
    const auto& version = AppServices::Of(component).appSettings.appStoreVersion;
    return version.empty() ? zirivaDadoSystem::GetVersionNumber() : version;
}

}  // namespace

void screenProfile::Describe(Engine::FieldSet<screenProfile>& f) {
    f.Field("logoutButton", &screenProfile::logoutButton)
        .Field("backButton", &screenProfile::backButton)
        .Field("helpButton", &screenProfile::helpButton)
        .Field("deleteUserButton", &screenProfile::deleteUserButton)
        .Field("privacyButton", &screenProfile::privacyButton)
        .Field("agreementButton", &screenProfile::agreementButton)
        .Field("inboxButton", &screenProfile::inboxButton)
        .Field("versionNumberText", &screenProfile::versionNumberText)
        .Field("userIdText", &screenProfile::userIdText)
        .Field("DELETE_USER_INFO", &screenProfile::DELETE_USER_INFO)
        .Field("DELETE_USER_PROMPT", &screenProfile::DELETE_USER_PROMPT)
        .Field("DELETE_USER_OK", &screenProfile::DELETE_USER_OK)
        .Field("DELETE_USER_CANCEL", &screenProfile::DELETE_USER_CANCEL)
        .Field("LOGOUT_USER_INFO", &screenProfile::LOGOUT_USER_INFO)
        .Field("LOGOUT_USER_PROMPT", &screenProfile::LOGOUT_USER_PROMPT);
}

// Null when there is no menu or the menu has no popup. Logout and deletion then do not start at
// all, since neither runs without its confirmation.
popupInfoScreen* screenProfile::popupInfo() const {
    const auto* menu = Menu();
    return menu ? menu->PopupInfo() : nullptr;
}

void screenProfile::Start() {
    if (versionNumberText)
        versionNumberText->text =
            ApplicationVersion(*this) + "(" + zirivaDadoSystem::GetVersionNumber() + ")";
    // The button reference is used only during the call, while the stored lambda keeps its own
    // copy of the member pointer, which must outlive Start. A button the scene leaves unset is
    // skipped.
    const auto hook = [&](const Engine::Ref<Engine::Button>& b, void (screenProfile::*a)()) {
        if (b) m_listening += b->onClick.Subscribe([this, a] { (this->*a)(); });
    };
    hook(logoutButton, &screenProfile::logoutAction);
    hook(backButton, &screenProfile::backAction);
    hook(helpButton, &screenProfile::helpAction);
    if (helpButton) SupportHelpEntry::AttachTo(helpButton->gameObject());
    hook(deleteUserButton, &screenProfile::deleteAction);
    hook(privacyButton, &screenProfile::privacyAction);
    hook(agreementButton, &screenProfile::agreementAction);
    hook(inboxButton, &screenProfile::inboxButtonAction);
}

void screenProfile::OnEnable() {
    auto* system = zirivaDadoSystem::Instance();
    if (system && system->pauseGameInteraction) system->pauseGameInteraction();
    if (system) system->SetProfileButtonActive(false, false, false);
    ScreenView(m_screenName);
    if (userIdText) userIdText->text = system && system->user ? system->user->email : "";
    // The counts cover one visit, from this enable to the next profile_closed event.
    m_privacyClicked = m_supportClicked = m_agreementClicked = 0;
    m_isPopupShowing = false;
    m_deleting = false;
}

void screenProfile::Update() {
    // The confirmation popup handles the back key itself, so this screen stays out of it until
    // Logout, DeleteUser or the cancel callback clears m_isPopupShowing.
    if (!AppServices::BackKeyPressedThisFrame(*this) || m_isPopupShowing || m_deleting) return;
    const auto* menu = Menu();
    const auto* inbox = menu ? menu->PopupInbox() : nullptr;
    // An open inbox keeps the profile behind it from closing on the same key.
    if (inbox && inbox->activeInHierarchy()) return;
    backAction();
}

void screenProfile::SendProfileClosed(const std::string& reason) {
    profile_closed evt;
    evt.closing_reason = reason;
    evt.privacy_clicked = m_privacyClicked;
    evt.support_clicked = m_supportClicked;
    evt.agreement_clicked = m_agreementClicked;
    Emit(evt);
}

// --- actions

void screenProfile::backAction() {
    // The deletion finishes on this screen: it decides where the user goes next.
    if (m_deleting) return;
    // The counterpart of OnEnable: the profile button comes back, the visit is reported, and the
    // pause is lifted last, once the screen is hidden.
    auto* system = zirivaDadoSystem::Instance();
    if (system) system->SetProfileButtonActive(true, false, false);
    SendProfileClosed("BackAction");
    gameObject().SetActive(false);
    if (system && system->unpauseGameInteraction) system->unpauseGameInteraction();
}

void screenProfile::helpAction() {
    ++m_supportClicked;
    faq_popup evt;
    evt.src = "profile";
    Emit(evt);
    const auto* system = zirivaDadoSystem::Instance();
    if (system && system->supportShowFaqsCallback) system->supportShowFaqsCallback();
}

void screenProfile::privacyAction() {
    ++m_privacyClicked;
    if (const auto* system = zirivaDadoSystem::Instance()) OpenUrl(system->privacyLink);
}

void screenProfile::agreementAction() {
    ++m_agreementClicked;
    if (const auto* system = zirivaDadoSystem::Instance()) OpenUrl(system->subAgreement);
}

void screenProfile::inboxButtonAction() {
    ScreenView("inbox");
    if (auto* menu = Menu()) SetActiveIfSet(menu->PopupInbox(), true);
}

void screenProfile::logoutAction() {
    auto* popup = popupInfo();
    if (!popup || m_deleting) return;
    // The popup's button labels are the deletion's own terms, DELETE_USER_OK and
    // DELETE_USER_CANCEL, so a change to those shows in both confirmations. The cancel callback
    // must be there even though it only clears the flag: without one the popup would hide its
    // Cancel button.
    m_isPopupShowing = true;
    popup->Show(
        Translate(LOGOUT_USER_INFO.key), Translate(LOGOUT_USER_PROMPT.key),
        Translate(DELETE_USER_OK.key), Translate(DELETE_USER_CANCEL.key), [this] { Logout(); },
        [this] { m_isPopupShowing = false; });
}

void screenProfile::deleteAction() {
    auto* popup = popupInfo();
    if (!popup || m_deleting) return;
    m_isPopupShowing = true;
    popup->Show(
        Translate(DELETE_USER_INFO.key), Translate(DELETE_USER_PROMPT.key),
        Translate(DELETE_USER_OK.key), Translate(DELETE_USER_CANCEL.key), [this] { DeleteUser(); },
        [this] {
            // The two fields together tell the outcomes apart: 0 and 1 for a cancel here, 0 and 0
            // for a deletion that failed, 1 and 0 for one that went through.
            deleting_user_popup evt;
            evt.is_succesful = 0;
            evt.is_canceled_by_user = 1;
            Emit(evt);
            ShowSpinningWheel(false);
            m_isPopupShowing = false;
        });
}

void screenProfile::Logout() {
    m_isPopupShowing = false;
    // OkAction does not hide the popup, so the confirmed action has to.
    if (auto* popup = popupInfo()) popup->gameObject().SetActive(false);
    AccountOperations::SignOut(false, true, "");
    AccountOperations::LogoutMaster();
    SendProfileClosed("Logout");
    gameObject().SetActive(false);
    if (auto* system = zirivaDadoSystem::Instance()) system->ShowLogin();
}

void screenProfile::DeleteUser() {
    if (m_deleting) return;
    ShowSpinningWheel(true);
    // The popup is no longer waiting for an answer; from now on m_deleting is what keeps the back
    // key and the other actions out.
    m_isPopupShowing = false;
    // The confirmation stays up behind the wheel; its OK cannot start a second deletion.
    if (auto* popup = popupInfo(); popup && popup->OkButton())
        popup->OkButton()->interactable = false;
    StartRoutine(DeleteRoutine());
}

Engine::Routine screenProfile::DeleteRoutine() {
    m_deleting = true;
    const auto deletion = AccountOperations::DeleteCurrentUser();
    co_await deletion;
    m_deleting = false;
    // Result is read only after the success test, so a deletion that ended in an error and one
    // that returned false are both treated as not deleted.
    const bool deleted = deletion.IsCompletedSuccessfully() && deletion.Result();
    deleting_user_popup evt;
    evt.is_succesful = deleted ? 1 : 0;
    evt.is_canceled_by_user = 0;
    Emit(evt);
    ShowSpinningWheel(false);
    auto* popup = popupInfo();
    // The popup belongs to the menu and other screens show it too, so its OK has to work again
    // whatever the outcome.
    if (popup && popup->OkButton()) popup->OkButton()->interactable = true;
    if (!deleted) {
        // The user stays signed in here; the confirmation closes so the screen can be used.
        if (popup) popup->gameObject().SetActive(false);
        if (auto* banner = Banner()) banner->Play();
        co_return;
    }
    // Sent only for a completed deletion; after a failure the visit goes on and its counts keep
    // growing until the user really leaves.
    SendProfileClosed("UserDeleted");
    AccountOperations::SignOut(true, true, "user deleted");
    AccountOperations::LogoutMaster();
    gameObject().SetActive(false);
    if (auto* menu = Menu()) SetActiveIfSet(menu->DeleteUserPopup(), false);
    if (popup) popup->gameObject().SetActive(false);
    // Comes last, when this screen and the popups are already hidden, so nothing of the old
    // account stays over the login.
    if (auto* system = zirivaDadoSystem::Instance()) system->ShowLogin();
}

// --- the profile button

void screenProfileButton::Start() {
    if (!profileButton) profileButton = GetComponent<Engine::Button>();
    if (profileButton) m_listening += profileButton->onClick.Subscribe([this] { Pressed(); });
}

// A user who is present but not validated is sent to the gate, just as when there is no system
// instance. Without a menu there is no screen to open and the press does nothing.
void screenProfileButton::Pressed() {
    const auto* system = zirivaDadoSystem::Instance();
    auto* menu = Menu();
    if (!menu) return;
    if (system && system->isUserValidated())
        SetActiveIfSet(menu->LogoutScreen(), true);
    else
        menu->ToGateScreen();
}

}  // namespace Vantor
