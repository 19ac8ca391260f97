/*
 * Signs a user in by sending a link to the typed address. Each edit updates a validity value that,
 * together with the busy flag, decides through RefreshLoginButton whether login can be pressed.
 * The button and the keyboard's Done key both lead to adminDetails, which checks the address first
 * and then starts the routine that sends the link. Success leads to the verification screen, while
 * a failure is shown and leaves the form open for another try.
 */
#include "app/signin/loginScreen.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/AccountOperations.h"
#include "app/signin/SignInForms.h"

namespace Vantor {

using namespace SignInForms;

void loginScreen::Describe(Engine::FieldSet<loginScreen>& f) {
    f.Field("loginText", &loginScreen::loginText)
        .Field("loginTextTick", &loginScreen::loginTextTick)
        .Field("loginTextCross", &loginScreen::loginTextCross)
        .Field("loginButton", &loginScreen::loginButton)
        .Field("signupButton", &loginScreen::signupButton)
        .Field("skipButton", &loginScreen::skipButton)
        .Field("signUpPanel", &loginScreen::signUpPanel)
        .Field("loginApp", &loginScreen::loginApp)
        .Field("resetButton", &loginScreen::resetButton)
        .Field("backButton", &loginScreen::backButton)
        .Field("errorText", &loginScreen::errorText);
}

// --- lifecycle

void loginScreen::Start() {
    if (loginText) {
        m_listening += loginText->onBeginEdit.Subscribe([this](const std::string&, auto reason) {
            SendEditInteraction(m_screenName, "email_input", "begin_edit",
                                Engine::ReasonName(reason));
        });
        m_listening += loginText->onValueChanged.Subscribe(
            [this](const std::string& text) { OnValueChanged(text); });
        m_listening += loginText->onEndEdit.Subscribe([this](const std::string&, auto reason) {
            SendEditInteraction(m_screenName, "email_input", "end_edit",
                                Engine::ReasonName(reason));
            // Done on the keyboard sends the request, as the button would.
            if (reason == Engine::EndEditReason::KeyboardDone && loginButton &&
                loginButton->IsInteractable())
                adminDetails();
        });
    }
    if (loginButton) m_listening += loginButton->onClick.Subscribe([this] { adminDetails(); });
    if (signupButton) m_listening += signupButton->onClick.Subscribe([this] { signup(); });
    if (skipButton) m_listening += skipButton->onClick.Subscribe([this] { skipAction(); });
    if (resetButton) m_listening += resetButton->onClick.Subscribe([this] { resetPassword(); });
    if (backButton) m_listening += backButton->onClick.Subscribe([this] { backAction(); });
    Emit(login_screen_shown{});
    SetShown(loginApp, true);
}

void loginScreen::ClearForm() {
    // Setting the text silently keeps OnValueChanged from running, which would mark the empty
    // field as wrong. Resetting the value to unset means "not typed yet", with neither verdict.
    if (loginText) loginText->SetTextWithoutNotify("");
    loginTextValid.reset();
    ShowMarks(loginTextTick, loginTextCross, std::nullopt);
    SetText(errorText, "");
}

void loginScreen::OnEnable() {
    ClearForm();
    // Cleared before the refresh, which reads it.
    m_busy = false;
    RefreshLoginButton(/*instant=*/true);
    const auto* system = zirivaDadoSystem::Instance();
    // Skipping is offered unless the app system disables it; with no app system the button is
    // shown.
    if (skipButton) skipButton->gameObject().SetActive(!(system && system->GetDisableSkip()));
    ScreenView(m_screenName);
}

void loginScreen::OnDisable() {
    // Leaving while the request runs ends the wait here; the wheel must not stay behind.
    if (m_busy) ShowSpinningWheel(false);
    ClearForm();
    m_busy = false;
    // The loop below lifts the lock left by skipAction but also turns the login button on. The
    // refresh after it turns that button off again, since the form is now empty.
    RefreshLoginButton();
    for (auto* b : {loginButton.Get(), signupButton.Get(), skipButton.Get()})
        if (b) b->interactable = true;
    RefreshLoginButton();
}

void loginScreen::Update() {
    // Back is ignored while a request runs or the menu's wheel is turning, so the screen is not
    // left in the middle of an operation.
    const auto* menu = Menu();
    if (!m_busy && AppServices::BackKeyPressedThisFrame(*this) && backButton &&
        backButton->gameObject().activeInHierarchy() && !(menu && menu->IsSpinningWheelActive()))
        backAction();
}

// --- the address field

void loginScreen::OnValueChanged(const std::string& text) {
    // Typed and then erased text gives false, not unset, so an emptied field counts as invalid.
    loginTextValid = !text.empty() && IsValidAddress(text);
    ShowMarks(loginTextTick, loginTextCross, loginTextValid);
    SetText(errorText, "");
    RefreshLoginButton();
}

void loginScreen::RefreshLoginButton(bool instant) {
    // Unset and false both keep the button off; only a valid address with no request running turns
    // it on.
    SetInteractable(loginButton, !m_busy && loginTextValid.value_or(false), instant);
}

void loginScreen::ShowFieldError() {
    const auto code = AccountOperations::LastErrorCode();
    // Only errors about the address are shown at the field. Others leave its marks and text as
    // they were.
    if (code == Backend::AuthError::None ||
        AccountOperations::GetErrorType(code) != AccountOperations::ErrorType::email)
        return;
    loginTextValid = false;
    ShowMarks(loginTextTick, loginTextCross, loginTextValid);
    SetText(errorText, AccountOperations::GetHumanErrorMessage(code));
}

// --- actions

void loginScreen::adminDetails() {
    // Stops a second request, as more than one control can start this.
    if (m_busy) return;
    const std::string email = loginText ? loginText->text() : std::string{};
    // A true result means the address was refused before anything was sent. The refusal still
    // counts as an attempt, and the refresh follows ShowFieldError because that may have marked
    // the address invalid.
    if (AccountOperations::PrecheckLogin(email, Banner())) {
        SendLoginAnalytic();
        ShowFieldError();
        RefreshLoginButton();
        return;
    }
    ShowSpinningWheel(true);
    StartRoutine(SignInRoutine(email));
}

// The address is taken by value because the routine outlives the call that started it and needs
// its own copy across the wait.
Engine::Routine loginScreen::SignInRoutine(std::string email) {
    m_busy = true;
    RefreshLoginButton();
    const auto sent =
        AccountOperations::SendEmailLink(email, /*checkEmail=*/true, /*allowSpam=*/false);
    co_await sent;
    m_busy = false;
    ShowSpinningWheel(false);
    // Runs before the analytic and the checks below, which all read the last error code.
    AccountOperations::SetupLastAuthError(Banner());
    SendLoginAnalytic();
    if (AccountOperations::LastErrorCode() != Backend::AuthError::None) {
        ShowFieldError();
        // The busy flag is already down, so the button comes back unless the address was marked
        // invalid.
        RefreshLoginButton();
        co_return;
    }
    AccountOperations::SetParentVerification(m_screenName);
    if (auto* system = zirivaDadoSystem::Instance()) system->SetFromLoading(0);
    if (auto* menu = Menu()) menu->ToVerificationScreen();
}

void loginScreen::SendLoginAnalytic() {
    const auto code = AccountOperations::LastErrorCode();
    // Counts up to a success: two failures and a success send 1, 2 and 3, then the count returns
    // to 0. The menu's own count grows by 3 and is not reset here.
    ++m_numberOfLoginAttempts;
    login_attempt evt;
    evt.is_success = code == Backend::AuthError::None ? 1 : 0;
    evt.auth_error_code = static_cast<std::int32_t>(code);
    evt.auth_error_message = AccountOperations::ErrorName(code);
    evt.number_of_login_attempts = m_numberOfLoginAttempts;
    evt.is_gate_active = IsGateActive();
    evt.has_been_previously_logged = PreviouslyLogged();
    Emit(evt);
    auto* menu = Menu();
    if (menu) ++menu->m_numberOfLoginAttempts;
    if (code != Backend::AuthError::None) return;
    m_numberOfLoginAttempts = 0;
    if (menu) {
        menu->m_is_login_succeed = 1;
        menu->m_is_automatic_login = 0;
    }
}

void loginScreen::signup() {
    gameObject().SetActive(false);
    // The sub-screen beside this one; the scene may leave it to navigation.
    const auto* menu = Menu();
    // The panel set in the scene wins; otherwise the menu's sign-up subscreen is used, and with
    // neither there is nothing to show.
    SetActiveIfSet(signUpPanel ? signUpPanel.Get()
                   : menu      ? menu->SignupSubscreen()
                               : nullptr,
                   true);
}

void loginScreen::resetPassword() {
    if (auto* menu = Menu()) menu->ToResetScreen();
}

void loginScreen::skipAction() {
    zirivaDadoSystem::SetSkipLogin(true);
    auto* menu = Menu();
    if (menu) {
        menu->m_is_automatic_skip = 0;
        menu->m_skip_source_screen = m_screenName;
    }
    // Prevents further presses while the hub opens; OnDisable makes the buttons usable again.
    for (auto* b : {loginButton.Get(), signupButton.Get(), skipButton.Get()})
        if (b) b->interactable = false;
    if (menu) menu->ToHubScreen(true);
}

void loginScreen::backAction() {
    auto* menu = Menu();
    // Without a menu there is nowhere to go back to, so the screen stays. Otherwise the register
    // screen is hidden before the landing screen is requested.
    if (!menu) return;
    SetActiveIfSet(menu->RegisterScreen(), false);
    menu->ToLandingScreen();
}

}  // namespace Vantor
