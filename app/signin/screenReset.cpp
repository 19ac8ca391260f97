/*
 * Prechecks an address, requests the reset e-mail and swaps the form for the confirmation panel
 * once the request succeeds. resetButton either stops at the precheck or starts ResetRoutine,
 * which holds m_busy until the answer is in. On both paths the field's error text and the
 * analytics take their result from AccountOperations::LastErrorCode, so they must run before
 * another account operation changes it.
 */
#include "app/signin/screenReset.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/signin/AccountOperations.h"
#include "app/signin/SignInForms.h"

namespace Vantor {

using namespace SignInForms;

void screenReset::Describe(Engine::FieldSet<screenReset>& f) {
    f.Field("clickReset", &screenReset::clickReset)
        .Field("errorText", &screenReset::errorText)
        .Field("loginText", &screenReset::loginText)
        .Field("backButton", &screenReset::backButton)
        .Field("resetConfirmationPanel", &screenReset::resetConfirmationPanel)
        .Field("resetPassPanel", &screenReset::resetPassPanel)
        .Field("confirmationBackButton", &screenReset::confirmationBackButton);
}

void screenReset::Start() {
    if (clickReset) m_listening += clickReset->onClick.Subscribe([this] { resetButton(); });
    if (backButton) m_listening += backButton->onClick.Subscribe([this] { backButtonAction(); });
    if (confirmationBackButton)
        m_listening += confirmationBackButton->onClick.Subscribe([this] { backButtonAction(); });
    // An error text speaks about the address as it was submitted, so any edit removes it.
    if (loginText)
        m_listening += loginText->onValueChanged.Subscribe(
            [this](const std::string&) { SetText(errorText, ""); });
}

void screenReset::OnEnable() {
    m_busy = false;
    SetShown(resetConfirmationPanel, false);
    SetShown(resetPassPanel, true);
    SetText(errorText, "");
    SetInteractable(clickReset, true, /*instant=*/true);
    ScreenView(m_screenName);
}

void screenReset::OnDisable() {
    // A screen closed in mid-request has to take its wheel down itself; when idle it leaves the
    // wheel alone, as someone else may have put it up.
    if (m_busy) ShowSpinningWheel(false);
    m_busy = false;
    if (loginText) loginText->SetTextWithoutNotify("");
}

void screenReset::Update() {
    const auto* menu = Menu();
    if (AppServices::BackKeyPressedThisFrame(*this) && !(menu && menu->IsSpinningWheelActive()) &&
        !m_busy)
        backButtonAction();
}

// Errors of other types do not concern the address and leave the text as it was.
void screenReset::ShowFieldError() {
    const auto code = AccountOperations::LastErrorCode();
    if (code != Backend::AuthError::None &&
        AccountOperations::GetErrorType(code) == AccountOperations::ErrorType::email)
        SetText(errorText, AccountOperations::GetHumanErrorMessage(code));
}

void screenReset::resetButton() {
    if (m_busy) return;
    const std::string email = loginText ? loginText->text() : std::string{};
    // True means the address was refused. The refusal still counts as an attempt and is reported,
    // but no request goes out.
    if (AccountOperations::PrecheckLogin(email, Banner())) {
        SendResetAnalytic();
        ShowFieldError();
        return;
    }
    ShowSpinningWheel(true);
    StartRoutine(ResetRoutine(email));
}

// The address is taken by value because the routine outlives the local string in resetButton.
Engine::Routine screenReset::ResetRoutine(std::string email) {
    m_busy = true;
    SetInteractable(clickReset, false);
    const auto sent = AccountOperations::ResetEmailPassword(email);
    co_await sent;
    m_busy = false;
    SetInteractable(clickReset, true);
    ShowSpinningWheel(false);
    AccountOperations::SetupLastAuthError(Banner());
    if (AccountOperations::LastErrorCode() == Backend::AuthError::None) {
        SetShown(resetConfirmationPanel, true);
        SetShown(resetPassPanel, false);
    } else {
        ShowFieldError();
    }
    SendResetAnalytic();
}

void screenReset::SendResetAnalytic() {
    const auto code = AccountOperations::LastErrorCode();
    // After two failures and a success the events carry 1, 2 and 3, and this counter returns to 0.
    // The menu's totals are not reset here: they have grown by three attempts and one success.
    ++m_numberOfResetAttempts;
    reset_pswd_attempt evt;
    evt.is_success = code == Backend::AuthError::None ? 1 : 0;
    evt.auth_error_code = static_cast<std::int32_t>(code);
    evt.auth_error_message = AccountOperations::ErrorName(code);
    evt.number_of_reset_attempts = m_numberOfResetAttempts;
    Emit(evt);
    auto* menu = Menu();
    if (menu) ++menu->m_numberOfResetPswdAttempts;
    if (code != Backend::AuthError::None) return;
    m_numberOfResetAttempts = 0;
    if (menu) ++menu->m_numberOfResetPswdSuccess;
}

// Serves both back buttons and the back key, so it may be called from either panel and puts the
// form back before leaving.
void screenReset::backButtonAction() {
    SetShown(resetConfirmationPanel, false);
    SetShown(resetPassPanel, true);
    if (auto* menu = Menu()) menu->ToLoginScreen();
}

}  // namespace Vantor
