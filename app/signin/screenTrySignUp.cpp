/*
 * Pauses the game and offers sign-up, login, support, links and the inbox, with a way back only
 * while registration is not forced. OnEnable counts the forced showings, and the total goes into
 * the gate_closed event that back, sign-up and login send. Back also lifts the pause, while
 * sign-up and login go on to the next screen without lifting it here. The remaining buttons leave
 * the gate open and send no gate_closed.
 */
#include "app/signin/screenTrySignUp.h"
#include "app/signin/SupportHelpEntry.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/SignInForms.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

using namespace SignInForms;

void screenTrySignUp::Describe(Engine::FieldSet<screenTrySignUp>& f) {
    f.Field("backButton", &screenTrySignUp::backButton)
        .Field("signupButton", &screenTrySignUp::signupButton)
        .Field("supportButton", &screenTrySignUp::supportButton)
        .Field("privacyButton", &screenTrySignUp::privacyButton)
        .Field("agreementButton", &screenTrySignUp::agreementButton)
        .Field("loginButton", &screenTrySignUp::loginButton)
        .Field("inboxButton", &screenTrySignUp::inboxButton);
}

void screenTrySignUp::Start() {
    // The stored lambda copies the member pointer, since the parameter is gone when the click
    // comes.
    const auto hook = [&](const Engine::Ref<Engine::Button>& b, void (screenTrySignUp::*a)()) {
        if (b) m_listening += b->onClick.Subscribe([this, a] { (this->*a)(); });
    };
    hook(backButton, &screenTrySignUp::backAction);
    hook(signupButton, &screenTrySignUp::signupAction);
    hook(supportButton, &screenTrySignUp::supportAction);
    if (supportButton) SupportHelpEntry::AttachTo(supportButton->gameObject());
    hook(privacyButton, &screenTrySignUp::privacyAction);
    hook(agreementButton, &screenTrySignUp::agreementAction);
    hook(loginButton, &screenTrySignUp::loginAction);
    hook(inboxButton, &screenTrySignUp::inboxAction);
}

void screenTrySignUp::OnEnable() {
    auto* system = zirivaDadoSystem::Instance();
    if (system && system->pauseGameInteraction) system->pauseGameInteraction();
    const bool forced = zirivaDadoSystem::IsForceRegistration();
    // Only forced showings count, one per enable: with a total of 4, a forced gate makes it 5 and
    // an optional one leaves it at 4. Without a settings store the menu's total still grows but is
    // not written.
    if (auto* menu = Menu(); forced && menu) {
        ++menu->m_total_forced_gates_shown;
        if (auto* settings = runtime().Find<Engine::SettingsStore>()) {
            settings->SetInt(mainMenu::kTotalGatesShownKey, menu->m_total_forced_gates_shown);
            // Saved at once, so the count is kept even if the user quits at the gate.
            settings->Save();
        }
    }
    if (backButton) backButton->gameObject().SetActive(!forced);
    if (system) system->SetProfileButtonActive(false, false, false);
    ScreenView("Gate");
}

// Hiding backButton does not stop the back key, so a forced gate needs this second check.
void screenTrySignUp::Update() {
    if (AppServices::BackKeyPressedThisFrame(*this) && !zirivaDadoSystem::IsForceRegistration())
        backAction();
}

void screenTrySignUp::sendCloseGateAnalytic(const std::string& closingReason) {
    const auto* menu = Menu();
    gate_closed evt;
    evt.is_forced = IsGateActive();
    // Without a menu the total is reported as 0.
    evt.total_forced_gates_shown = menu ? menu->m_total_forced_gates_shown : 0;
    evt.closing_reason = closingReason;
    evt.is_gate_landing = 0;
    Emit(evt);
}

void screenTrySignUp::backAction() {
    auto* system = zirivaDadoSystem::Instance();
    if (system) system->SetProfileButtonActive(true, false, false);
    sendCloseGateAnalytic("BackAction");
    gameObject().SetActive(false);
    // Lifted last, after the gate is hidden, to undo the pause from OnEnable.
    if (system && system->unpauseGameInteraction) system->unpauseGameInteraction();
}

void screenTrySignUp::signupAction() {
    sendCloseGateAnalytic("SignUp");
    if (auto* system = zirivaDadoSystem::Instance()) system->ShowSignUp();
    gameObject().SetActive(false);
}

void screenTrySignUp::loginAction() {
    if (auto* system = zirivaDadoSystem::Instance()) system->ShowLogin();
    sendCloseGateAnalytic("Login");
    gameObject().SetActive(false);
}

void screenTrySignUp::supportAction() {
    const auto* system = zirivaDadoSystem::Instance();
    if (system && system->supportShowFaqsCallback) system->supportShowFaqsCallback();
}

void screenTrySignUp::privacyAction() {
    if (const auto* system = zirivaDadoSystem::Instance()) OpenUrl(system->privacyLink);
}

void screenTrySignUp::agreementAction() {
    if (const auto* system = zirivaDadoSystem::Instance()) OpenUrl(system->subAgreement);
}

void screenTrySignUp::inboxAction() {
    // The gate is not hidden here, so opening the inbox does not make OnEnable run again and count
    // another forced showing.
    ScreenView("inbox");
    if (auto* menu = Menu()) SetActiveIfSet(menu->PopupInbox(), true);
}

}  // namespace Vantor
