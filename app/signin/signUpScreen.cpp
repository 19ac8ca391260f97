/*
 * Takes an address twice, enables the sign-up button once the address is valid and both entries
 * agree, and has a sign-in link sent. Edits pass through OnAddressChanged and
 * OnConfirmationChanged into two verdicts that may be unset, true or false; these drive the marks
 * beside the fields and RefreshSignupButton. signup prechecks both entries and starts
 * SignUpRoutine, which waits for the send, reports the attempt and then opens the verification
 * screen or shows the error. m_busy covers that wait and blocks a second send and the back key.
 */
#include "app/signin/signUpScreen.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/AccountOperations.h"
#include "app/signin/SignInForms.h"
#include "app/signin/popupInfoScreen.h"

namespace Vantor {

using namespace SignInForms;

void signUpScreen::Describe(Engine::FieldSet<signUpScreen>& f) {
    f.Field("loginText", &signUpScreen::loginText)
        .Field("loginTextTick", &signUpScreen::loginTextTick)
        .Field("loginTextCross", &signUpScreen::loginTextCross)
        .Field("loginTextConfirm", &signUpScreen::loginTextConfirm)
        .Field("loginTextConfirmTick", &signUpScreen::loginTextConfirmTick)
        .Field("loginTextConfirmCross", &signUpScreen::loginTextConfirmCross)
        .Field("loginButton", &signUpScreen::loginButton)
        .Field("signupButton", &signUpScreen::signupButton)
        .Field("loginPanel", &signUpScreen::loginPanel)
        .Field("EMAIL_ALREADY_USED_TITLE", &signUpScreen::EMAIL_ALREADY_USED_TITLE)
        .Field("EMAIL_ALREADY_USED_PROMPT", &signUpScreen::EMAIL_ALREADY_USED_PROMPT)
        .Field("EMAIL_ALREADY_USED_OK", &signUpScreen::EMAIL_ALREADY_USED_OK)
        .Field("m_allowSpamToggle", &signUpScreen::m_allowSpamToggle)
        .Field("privacyButton", &signUpScreen::privacyButton)
        .Field("termsButton", &signUpScreen::termsButton)
        .Field("backButton", &signUpScreen::backButton)
        .Field("errorText", &signUpScreen::errorText);
}

// Null without a menu or a popup; SignUpRoutine then skips the extra notice and still reports the
// error through the banner and the field text.
popupInfoScreen* signUpScreen::popupInfo() const {
    const auto* menu = Menu();
    return menu ? menu->PopupInfo() : nullptr;
}

// --- lifecycle

void signUpScreen::Start() {
    // Both fields report the start and end of an edit under their own id and differ only in the
    // change handler. The listeners keep the id as a bare pointer, so it must be a string literal
    // or something else that outlives them.
    const auto hookField = [&](Engine::InputField* field, const char* id, auto onChange) {
        if (!field) return;
        m_listening += field->onBeginEdit.Subscribe([id](const std::string&, auto reason) {
            SendEditInteraction(m_screenName, id, "begin_edit", Engine::ReasonName(reason));
        });
        m_listening += field->onValueChanged.Subscribe(onChange);
        m_listening += field->onEndEdit.Subscribe([id](const std::string&, auto reason) {
            SendEditInteraction(m_screenName, id, "end_edit", Engine::ReasonName(reason));
        });
    };
    hookField(loginText.Get(), "email_input",
              [this](const std::string& text) { OnAddressChanged(text); });
    hookField(loginTextConfirm.Get(), "email_reenter_input",
              [this](const std::string& text) { OnConfirmationChanged(text); });
    if (signupButton) m_listening += signupButton->onClick.Subscribe([this] { signup(); });
    if (loginButton) m_listening += loginButton->onClick.Subscribe([this] { loginPanelAction(); });
    if (privacyButton) m_listening += privacyButton->onClick.Subscribe([this] { clickPrivacy(); });
    if (termsButton) m_listening += termsButton->onClick.Subscribe([this] { clickTerms(); });
    if (backButton) m_listening += backButton->onClick.Subscribe([this] { backAction(); });
    if (m_allowSpamToggle)
        m_listening += m_allowSpamToggle->onValueChanged.Subscribe(
            [this](bool on) { OnAllowSpamChanged(on); });
}

void signUpScreen::ClearForm() {
    // Set without notifying, so that emptying the form is not handled as an edit by the user.
    if (loginText) loginText->SetTextWithoutNotify("");
    if (loginTextConfirm) loginTextConfirm->SetTextWithoutNotify("");
    // Unset differs from false: it says the user has not typed yet, so the field is not judged.
    loginTextValid.reset();
    loginTextConfirmValid.reset();
    ShowMarks(loginTextTick, loginTextCross, std::nullopt);
    ShowMarks(loginTextConfirmTick, loginTextConfirmCross, std::nullopt);
    SetText(errorText, "");
}

void signUpScreen::OnEnable() {
    ScreenView(m_screenName);
    m_busy = false;
    ClearForm();
    // Comes after m_busy and the verdicts are reset, because the button's state is worked out from
    // them.
    RefreshSignupButton(/*instant=*/true);
    if (m_allowSpamToggle) m_allowSpamToggle->SetIsOn(false);
    // Consent starts off at each visit. The field is set directly, so this holds without a toggle
    // too.
    m_allowSpam = false;
}

void signUpScreen::OnDisable() {
    // Only a running sign-up has its wheel up here, so an idle screen does not touch it.
    if (m_busy) ShowSpinningWheel(false);
    m_busy = false;
    ClearForm();
    RefreshSignupButton();
}

void signUpScreen::Update() {
    const auto* menu = Menu();
    const auto* popup = popupInfo();
    // The key acts only when the back button is there and visible, and nothing lies over the form.
    // An open popup handles the key itself.
    if (!m_busy && AppServices::BackKeyPressedThisFrame(*this) && backButton &&
        backButton->gameObject().activeInHierarchy() && !(menu && menu->IsSpinningWheelActive()) &&
        !(popup && popup->gameObject().activeInHierarchy()))
        backAction();
}

// --- fields

void signUpScreen::OnAddressChanged(const std::string& text) {
    // From the first edit on the verdict is true or false, and an emptied field counts as false;
    // only ClearForm makes it unset again.
    loginTextValid = !text.empty() && IsValidAddress(text);
    ShowMarks(loginTextTick, loginTextCross, loginTextValid);
    SetText(errorText, "");
    // The confirmation is judged against the address, so editing the address can change its
    // verdict. If both fields are equal and one letter is added to the address, the confirmation
    // turns from true to false though nobody touched it. A confirmation not yet typed stays
    // unjudged.
    if (loginTextConfirmValid.has_value() && loginTextConfirm)
        OnConfirmationChanged(loginTextConfirm->text());
    RefreshSignupButton();
}

void signUpScreen::OnConfirmationChanged(const std::string& text) {
    // An exact comparison, where case and spaces count. Two empty fields agree as well, but the
    // button stays off because it also needs a valid address.
    loginTextConfirmValid = loginText && text == loginText->text();
    ShowMarks(loginTextConfirmTick, loginTextConfirmCross, loginTextConfirmValid);
    RefreshSignupButton();
}

void signUpScreen::RefreshSignupButton(bool instant) {
    // An unset verdict counts as not ready: a valid address with an untouched confirmation keeps
    // the button off, and so does m_busy when both verdicts are true.
    SetInteractable(
        signupButton,
        !m_busy && loginTextValid.value_or(false) && loginTextConfirmValid.value_or(false),
        instant);
}

void signUpScreen::OnAllowSpamChanged(bool value) {
    m_allowSpam = value;
}

void signUpScreen::ShowFieldError() {
    const auto code = AccountOperations::LastErrorCode();
    if (code == Backend::AuthError::None ||
        AccountOperations::GetErrorType(code) != AccountOperations::ErrorType::email)
        return;
    SetText(errorText, AccountOperations::GetHumanErrorMessage(code));
}

// --- actions

void signUpScreen::signup() {
    if (m_busy) return;
    const std::string email = loginText ? loginText->text() : std::string{};
    // True means refused. The method does not return at once, so that one press marks both fields
    // if both are bad; the return for a bad address alone comes after the second check.
    const bool addressFailed = AccountOperations::PrecheckLogin(email, Banner());
    if (addressFailed) {
        SendSignupAnalytic();
        ShowMarks(loginTextTick, loginTextCross, false);
        ShowFieldError();
    }
    const std::string confirmation = loginTextConfirm ? loginTextConfirm->text() : std::string{};
    if (AccountOperations::PrecheckLogin(confirmation, Banner())) {
        SendSignupAnalytic();
        ShowMarks(loginTextConfirmTick, loginTextConfirmCross, false);
        return;
    }
    if (addressFailed) return;
    ShowSpinningWheel(true);
    StartRoutine(SignUpRoutine(email));
}

// The address is taken by value because the routine goes on after signup has returned and its
// local string is gone.
Engine::Routine signUpScreen::SignUpRoutine(std::string email) {
    m_busy = true;
    RefreshSignupButton();
    const auto sent = AccountOperations::SendEmailLink(email, /*checkEmail=*/false, m_allowSpam);
    co_await sent;
    m_busy = false;
    // This error gets a notice of its own in addition to the usual handling below, which still
    // runs. The null cancel callback leaves the popup with OK alone, and the OK callback has to
    // hide the popup because OkAction does not.
    if (AccountOperations::LastErrorCode() == Backend::AuthError::EmailAlreadyInUse) {
        if (auto* popup = popupInfo()) {
            popup->Show(
                Translate(EMAIL_ALREADY_USED_TITLE.key), Translate(EMAIL_ALREADY_USED_PROMPT.key),
                Translate(EMAIL_ALREADY_USED_OK.key), "",
                [popup] { popup->gameObject().SetActive(false); }, nullptr);
        }
    }
    ShowSpinningWheel(false);
    AccountOperations::SetupLastAuthError(Banner());
    SendSignupAnalytic();
    if (AccountOperations::LastErrorCode() != Backend::AuthError::None) {
        ShowFieldError();
        // Clearing m_busy does not change the button by itself. The success path leaves it off,
        // since the user moves on and OnEnable works it out again on return.
        RefreshSignupButton();
        co_return;
    }
    // Set before the switch, so that it is in place when the verification screen opens.
    AccountOperations::SetParentVerification(m_screenName);
    if (auto* system = zirivaDadoSystem::Instance()) system->SetFromLoading(0);
    if (auto* menu = Menu()) menu->ToVerificationScreen();
}

void signUpScreen::SendSignupAnalytic() {
    const auto code = AccountOperations::LastErrorCode();
    // Counts the attempts up to a success, with the current one included: a success at the fourth
    // try is reported as 4, and the next attempt as 1. The menu's totals go on growing.
    ++m_numberOfSignupAttempts;
    auto* menu = Menu();
    signup_attempt evt;
    evt.is_success = code == Backend::AuthError::None ? 1 : 0;
    evt.auth_error_code = static_cast<std::int32_t>(code);
    evt.auth_error_message = AccountOperations::ErrorName(code);
    evt.number_of_signup_attempts = m_numberOfSignupAttempts;
    evt.number_of_privacy_clicks = menu ? menu->m_numberOfPrivacyClicks : 0;
    evt.number_of_terms_clicks = menu ? menu->m_numberOfTermsClicks : 0;
    evt.has_been_previously_logged = PreviouslyLogged();
    evt.is_gate_active = IsGateActive();
    evt.allow_spam = m_allowSpam ? 1 : 0;
    Emit(evt);
    if (menu) ++menu->m_numberOfSignupAttempts;
    if (code != Backend::AuthError::None) return;
    m_numberOfSignupAttempts = 0;
    if (menu) ++menu->m_numberOfSignUpSuccess;
}

void signUpScreen::loginPanelAction() {
    gameObject().SetActive(false);
    const auto* menu = Menu();
    // The panel set in the scene comes first, and the menu's login subscreen is used only when
    // there is none.
    SetActiveIfSet(loginPanel ? loginPanel.Get() : menu ? menu->LoginSubscreen() : nullptr, true);
}

void signUpScreen::clickPrivacy() {
    auto* menu = Menu();
    privacy_clicked evt;
    // Incremented before it is read, so the event includes this click: after two earlier clicks it
    // says 3. The total stays on the menu, where SendSignupAnalytic reads it for later attempts.
    // Without a menu the event says 1.
    evt.number_of_privacy_clicks = menu ? ++menu->m_numberOfPrivacyClicks : 1;
    Emit(evt);
    if (const auto* system = zirivaDadoSystem::Instance()) OpenUrl(system->privacyLink);
}

void signUpScreen::clickTerms() {
    auto* menu = Menu();
    terms_clicked evt;
    evt.number_of_terms_clicks = menu ? ++menu->m_numberOfTermsClicks : 1;
    Emit(evt);
    if (const auto* system = zirivaDadoSystem::Instance()) OpenUrl(system->subAgreement);
}

// Closes the whole register container, not just this screen, before the landing opens. Without a
// menu nothing is closed, as there would be no screen to go to.
void signUpScreen::backAction() {
    auto* menu = Menu();
    if (!menu) return;
    SetActiveIfSet(menu->RegisterScreen(), false);
    menu->ToLandingScreen();
}

}  // namespace Vantor
