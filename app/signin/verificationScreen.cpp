/*
 * Takes a person from a mailed code, or the link in the same mail, to a signed-in user and the
 * hub. Typing reaches the screen through a filter that leaves the hidden field's text as it was,
 * so m_passCodeText is the record of the code and the boxes mirror it. A full code starts a
 * routine that exchanges it for a link; once AccountOperations accepts a link, from the code or
 * from a deep link, m_inProgress is set and Update polls for the outcome. m_checking covers the
 * exchange and m_inProgress the sign-in after it, and while either is set no second try can start.
 */
#include "app/signin/verificationScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/analytics/AnalyticsEvents.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/AccountOperations.h"
#include "app/signin/SignInForms.h"
#include "app/signin/errorNotification.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/services/SettingsStore.h"
#include "platform/engine/ui/Utf8.h"

namespace Vantor {

using namespace SignInForms;
using Backend::AuthError;

namespace {

// Looked up at each call and not kept. The result is null when there is no menu, no screen object
// or no component on it, so callers must test it.
verificationScreen* ShownVerificationScreen() {
    const auto* menu = Menu();
    auto* object = menu ? menu->VerificationScreen() : nullptr;
    return object ? object->GetComponent<verificationScreen>() : nullptr;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

// --- the code boxes' helpers

void JumpToNextInputField::Start() {
    m_field = GetComponent<Engine::InputField>();
    if (m_field)
        m_listening +=
            m_field->onSpecialKey.Subscribe([this](Engine::SpecialKey key) { OnSpecialKey(key); });
}

void JumpToNextInputField::OnSpecialKey(Engine::SpecialKey code) {
    if (code != Engine::SpecialKey::Backspace) return;
    if (auto* screen = ShownVerificationScreen()) screen->RemovePassCode();
}

void BlockDuplicateCharacterFilter::Awake() {
    jumpToNextInputField = GetComponent<JumpToNextInputField>();
}

// A changed text is answered with the last frame, so the field never takes the edit; the new
// characters go to the screen instead.
Engine::TextEditFrame BlockDuplicateCharacterFilter::ProcessTextEditUpdate(
    const Engine::TextEditFrame& next, const Engine::TextEditFrame& last) {
    // Equal text means that at most the caret or selection moved, and that is let through.
    if (next.text == last.text) return next;
    // Sizes and positions below count code points, not bytes, so one accented letter is one
    // character.
    const std::u32string now = Engine::Utf8::Decode(next.text);
    const std::u32string before = Engine::Utf8::Decode(last.text);
    // A text that did not grow has nothing to hand over. Backspace reaches the screen by another
    // way, through JumpToNextInputField.
    if (now.size() <= before.size()) return last;
    // What was typed or pasted ends at the new caret; a paste hands over the whole code.
    const auto caret =
        static_cast<size_t>(std::clamp<int>(next.caretPosition, 0, static_cast<int>(now.size())));
    // A replaced selection hides part of the growth, so its length is added back. With 4
    // characters before, 2 of them selected, and 5 now, 5 - 4 + 2 = 3 were inserted; with the
    // caret at 4 they are those at 1, 2 and 3.
    const size_t inserted = now.size() - before.size() +
                            static_cast<size_t>(last.SelectionEnd() - last.SelectionStart());
    // The values are unsigned, so a caret smaller than the inserted count must not be subtracted
    // from; it would wrap to a huge index.
    const size_t start = caret >= inserted ? caret - inserted : 0;
    if (myVerificationScreen)
        for (size_t i = start; i < caret; ++i)
            myVerificationScreen->AddPassCode(Engine::Utf8::Encode(now[i]));
    return last;
}

// --- the screen

void verificationScreen::Describe(Engine::FieldSet<verificationScreen>& f) {
    f.Field("logOut", &verificationScreen::logOut)
        .Field("codeVerify", &verificationScreen::codeVerify)
        .Field("emailText", &verificationScreen::emailText)
        .Field("popupEmailSent", &verificationScreen::popupEmailSent)
        .Field("loginProgressBar", &verificationScreen::loginProgressBar)
        .Field("signUpProgressBar", &verificationScreen::signUpProgressBar)
        .Field("INVALID_CODE_TITLE", &verificationScreen::INVALID_CODE_TITLE)
        .Field("INVALID_CODE_BODY", &verificationScreen::INVALID_CODE_BODY)
        .Field("TRY_LATER_OK", &verificationScreen::TRY_LATER_OK)
        .Field("passCodeInputFields", &verificationScreen::passCodeInputFields)
        .Field("realCodeInput", &verificationScreen::realCodeInput)
        .Field("resendButton", &verificationScreen::resendButton)
        .Field("popupEmailSentClose", &verificationScreen::popupEmailSentClose)
        .Field("resendCountdownText", &verificationScreen::resendCountdownText)
        .Field("RESEND_WAIT", &verificationScreen::RESEND_WAIT)
        .Field("resendCooldownSeconds", &verificationScreen::resendCooldownSeconds);
}

popupInfoScreen* verificationScreen::popupInfo() const {
    const auto* menu = Menu();
    return menu ? menu->PopupInfo() : nullptr;
}

void verificationScreen::Awake() {
    // The listeners are added here and not in OnEnable, which would add another set at each
    // showing.
    if (logOut) m_listening += logOut->onClick.Subscribe([this] { logOutAction(); });
    if (codeVerify) m_listening += codeVerify->onClick.Subscribe([this] { verifyAction(); });
    if (resendButton) m_listening += resendButton->onClick.Subscribe([this] { resendAction(); });
    if (popupEmailSentClose)
        m_listening +=
            popupEmailSentClose->onClick.Subscribe([this] { SetShown(popupEmailSent, false); });
    // Both limits matter: boxes past the sixth have no slot in m_highlightCodes, and with fewer
    // than six boxes the remaining slots stay empty.
    for (size_t i = 0; i < kCodeLength && i < passCodeInputFields.size(); ++i)
        if (const auto& box = passCodeInputFields[i])
            if (auto* jump = box->GetComponent<JumpToNextInputField>())
                m_highlightCodes[i] = jump->purpleHighlight.Get();
    if (realCodeInput) {
        m_listening += realCodeInput->onBeginEdit.Subscribe([this](const std::string&,
                                                                   auto reason) {
            // The number is the count of characters entered so far, which is also the zero-based
            // index of the next box: after three characters the name is pass_code_3.
            SendEditInteraction(m_screenName, "pass_code_" + std::to_string(m_passCodeText.size()),
                                "begin_edit", Lower(Engine::ReasonName(reason)));
            // With a full code the size is 6, but the last box is 5, so the index is capped there.
            SetHighlight(std::min(m_passCodeText.size(), kCodeLength - 1), true);
        });
        m_listening += realCodeInput->onEndEdit.Subscribe([this](const std::string&, auto reason) {
            SendEditInteraction(m_screenName, "pass_code_" + std::to_string(m_passCodeText.size()),
                                "end_edit", std::string(Engine::ReasonName(reason)));
            HideHighlights();
        });
    }
}

void verificationScreen::OnEnable() {
    HideHighlights();
    SetShown(popupEmailSent, false);
    // This text is more than display: StartVerification and resendAction read the address back
    // from it.
    SetText(emailText, AccountOperations::GetPendingEmailLink());
    // The text must be cleared before BuildPassCode, which sets the verify button from its length.
    ResetPassCode();
    BuildPassCode();
    ScreenView(m_screenName);
    SendVerificationScreenShown();
    // Any parent other than "SignUp" is treated as a login.
    const bool fromSignUp = AccountOperations::GetParentVerification() == "SignUp";
    SetShown(signUpProgressBar, fromSignUp);
    SetShown(loginProgressBar, !fromSignUp);
    // The wait counts from the mail's sending, not from this showing (a turn of the phone shows
    // the other form; a mail sent in an earlier run is long gone).
    const auto* system = zirivaDadoSystem::Instance();
    const auto sinceSent =
        system ? system->SecondsSinceLinkMailSent(AccountOperations::GetPendingEmailLink())
               : std::nullopt;
    // With a 30 second cooldown, a mail sent 12 seconds ago leaves 18 to wait; one sent 45 seconds
    // ago would give -15 and is held at 0. With no known sending there is no wait.
    m_resendWait =
        sinceSent ? std::max(0.0f, resendCooldownSeconds - static_cast<float>(*sinceSent)) : 0.0f;
    // No count of seconds is ever -1, so the next RefreshResend is sure to set the countdown line,
    // even for 0.
    m_shownSeconds = -1;
    RefreshResend();
    // The keyboard comes up on the code at once, as a person expects after reading the mail. The
    // field is enabled after this screen, so it is selected from the queue, which runs before the
    // next frame's typing is delivered.
    m_focusPending = true;
    runtime().queue()->Post(Engine::BindWeak(*this, [this] { FocusCode(); }));
}

// Called from the queue and again in each Update until it succeeds: while the field is not yet
// active the request stays pending. It is cleared before the second test, so a request that meets
// a running try or a full code is dropped, not kept for later.
void verificationScreen::FocusCode() {
    if (!m_focusPending || !realCodeInput || !realCodeInput->IsActiveAndEnabled()) return;
    m_focusPending = false;
    if (!m_checking && !m_inProgress && m_passCodeText.size() < kCodeLength)
        realCodeInput->Select();
}

void verificationScreen::OnDisable() {
    // A try left half-way is no longer watched from here: its wheel goes with the screen.
    if (m_checking || m_inProgress || m_resending) ShowSpinningWheel(false);
    // FinishSignIn turns both controls off, and OnEnable does not turn logOut back on, so it has
    // to happen here for the next showing.
    SetInteractable(codeVerify, true);
    SetInteractable(logOut, true);
    // A flag left set would outlive this showing and make StartVerification or resendAction return
    // at once in the next one.
    m_inProgress = false;
    m_checking = false;
    m_resending = false;
}

// --- the code

void verificationScreen::SetHighlight(size_t index, bool shown) {
    if (index < m_highlightCodes.size()) SetShown(m_highlightCodes[index], shown);
}

void verificationScreen::HideHighlights() {
    for (size_t i = 0; i < kCodeLength; ++i) SetHighlight(i, false);
}

// Takes one character in UTF-8. With "AB" stored, "c" is kept as "C": highlight 2 goes off,
// highlight 3 comes on and box 2 shows the letter. The sixth character also starts the
// verification.
void verificationScreen::AddPassCode(const std::string& c) {
    // The filter hands over a paste character by character, so whatever exceeds six ends here.
    if (m_passCodeText.size() >= kCodeLength) return;
    // Codes are letters and digits; anything else typed (a space from a paste) fills no box.
    if (c.size() != 1 || !std::isalnum(static_cast<unsigned char>(c[0]))) return;
    const std::string character(1,
                                static_cast<char>(std::toupper(static_cast<unsigned char>(c[0]))));
    m_passCodeText += character;
    const size_t length = m_passCodeText.size();
    SetHighlight(length - 1, false);
    // After the sixth character there is no next box to light.
    if (length != kCodeLength) SetHighlight(length, true);
    if (length - 1 < passCodeInputFields.size() && passCodeInputFields[length - 1])
        passCodeInputFields[length - 1]->SetTextWithoutNotify(character);
    if (length == kCodeLength) {
        if (realCodeInput && realCodeInput->isFocused()) realCodeInput->Deselect();
        StartVerification();
    }
    BuildPassCode();
}

void verificationScreen::RemovePassCode() {
    // The code must not change while it is being checked or signed in with.
    if (m_passCodeText.empty() || m_checking || m_inProgress) return;
    const size_t length = m_passCodeText.size();
    // The highlight steps back: with four characters, 3 is lit and 4 goes dark. With six there is
    // no highlight 6 to put out.
    SetHighlight(length - 1, true);
    if (length != kCodeLength) SetHighlight(length, false);
    // Removed before the box is touched, so that the new size is the index of the box to empty.
    m_passCodeText.pop_back();
    if (m_passCodeText.size() < passCodeInputFields.size() &&
        passCodeInputFields[m_passCodeText.size()])
        passCodeInputFields[m_passCodeText.size()]->SetTextWithoutNotify("");
    BuildPassCode();
}

// Derives the verify button's state from the text and the two flags, so it has to be called again
// after a change to any of them.
void verificationScreen::BuildPassCode() {
    SetInteractable(codeVerify,
                    m_passCodeText.size() == kCodeLength && !m_checking && !m_inProgress);
}

// Leaves the verify button and the highlights alone; OnEnable takes care of those itself.
void verificationScreen::ResetPassCode() {
    m_passCodeText.clear();
    for (const auto& box : passCodeInputFields)
        if (box) box->SetTextWithoutNotify("");
}

// --- verification

void verificationScreen::verifyAction() {
    // The sixth character already starts a check by itself, so the button serves to try the same
    // full code again after a failure.
    if (m_passCodeText.size() == kCodeLength) StartVerification();
}

void verificationScreen::StartVerification() {
    if (m_checking || m_inProgress) return;
    // From here each way a try can end must take the wheel down: VerifyRoutine on failure, Update
    // or FinishSignIn after the sign-in, or OnDisable when the screen goes first.
    ShowSpinningWheel(true);
    const std::string email = emailText ? emailText->text : std::string{};
    StartRoutine(VerifyRoutine(email, m_passCodeText));
}

// Shared by a wrong code, a link that cannot be used and a resend refused for too many attempts.
void verificationScreen::ShowInvalidCodePopup() {
    auto* popup = popupInfo();
    if (!popup) return;
    popup->Show(
        Translate(INVALID_CODE_TITLE.key), Translate(INVALID_CODE_BODY.key),
        Translate(TRY_LATER_OK.key), "", [popup] { popup->gameObject().SetActive(false); },
        nullptr);
}

void verificationScreen::PlayBanner() {
    if (auto* banner = Banner()) banner->Play();
}

// The strings are taken by value because the routine outlives its caller's statement: a reference
// could dangle once it is suspended at co_await.
Engine::Routine verificationScreen::VerifyRoutine(std::string email, std::string code) {
    m_checking = true;
    // Called after the flag is set, so that the verify button goes off for the length of the
    // exchange.
    BuildPassCode();
    const auto exchange = AccountOperations::GetLinkCode(email, code);
    co_await exchange;
    m_checking = false;
    if (exchange.IsCompletedSuccessfully()) {
        const std::string& link = exchange.Result();
        // The exchange can complete and still yield the word "error" in place of a link;
        // LastErrorCode then tells a wrong code from other failures.
        if (link != "error") {
            // True means only that the sign-in has started. Its outcome is found by the polling in
            // Update, which also sends the event.
            if (AccountOperations::ProcessEmailLink(link)) {
                // Kept because the event that reports the outcome is sent later, from Update,
                // where the origin of the link is no longer known.
                deep_link_or_codePass = "CodePass";
                m_inProgress = true;
                BuildPassCode();
                co_return;  // the wheel stays up until the sign-in completes
            }
            SendVerificationEvent(0, 0, "CodePass", "Invalid Code");
            PlayBanner();
        } else if (AccountOperations::LastErrorCode() == AuthError::WrongPassword) {
            SendVerificationEvent(0, 0, "CodePass", "Wrong Password");
            ShowInvalidCodePopup();
        } else {
            SendVerificationEvent(0, 0, "CodePass", "Link code error");
            PlayBanner();
        }
    } else {
        if (AccountOperations::LastErrorCode() == AuthError::WrongPassword)
            ShowInvalidCodePopup();
        else
            PlayBanner();
        SendVerificationEvent(0, 0, "CodePass", "Task Error");
    }
    ShowSpinningWheel(false);
    BuildPassCode();
}

void verificationScreen::Update() {
    FocusCode();
    if (m_resendWait > 0) {
        // Unscaled time keeps the countdown in real seconds whatever the game's time scale is.
        m_resendWait = std::max(0.0f, m_resendWait - Engine::Time::unscaledDeltaTime());
        RefreshResend();
    }
    if (m_inProgress) {
        // 0 means still running, 1 success and anything else failure. A 1 without a user yet
        // matches neither branch, so it is looked at again in the next frame.
        const int result = AccountOperations::GetCodeProcessEmailLink();
        const auto* system = zirivaDadoSystem::Instance();
        if (result == 1 && system && system->user) {
            FinishSignIn();
        } else if (result != 0 && result != 1) {
            // Cleared first, so the failure is handled once and BuildPassCode below can enable the
            // button again.
            m_inProgress = false;
            ShowSpinningWheel(false);
            const auto code = AccountOperations::LastErrorCode();
            SendVerificationEvent(0, static_cast<int>(code), deep_link_or_codePass,
                                  AccountOperations::ErrorName(code));
            if (code == AuthError::InvalidActionCode)
                ShowInvalidCodePopup();
            else
                PlayBanner();
            BuildPassCode();
        }
        return;
    }
    // A link that arrives during a code exchange is not taken up until the exchange is over.
    if (!m_checking && AccountOperations::IsEmailLink()) {
        const bool started = AccountOperations::ProcessEmailLinkFromDeepLink();
        // Done whether or not the sign-in started; otherwise the same link would be found again in
        // the next frame.
        AccountOperations::ResetEmailLink();
        if (started) {
            m_inProgress = true;
            deep_link_or_codePass = "DeepLink";
            ShowSpinningWheel(true);
            BuildPassCode();
        } else {
            // A link that cannot serve this sign-in (kept for another address) is dropped
            // visibly.
            ShowInvalidCodePopup();
        }
    }
}

// Requires a zirivaDadoSystem with a user: both are used here without a test, and Update calls
// this only after checking them.
void verificationScreen::FinishSignIn() {
    m_inProgress = false;
    ShowSpinningWheel(false);
    const auto* system = zirivaDadoSystem::Instance();
    AccountOperations::UpdateCredentials(system->user->email, system->user->uid);
    SendVerificationEvent(1, 0, deep_link_or_codePass, "");
    if (AccountOperations::GetParentVerification() == "SignUp") {
        // The opt-in is stored as 1; a missing setting or a missing store counts as no consent. It
        // is applied only after a sign-up, so a login leaves the claims alone.
        const auto* store = runtime().Find<Engine::SettingsStore>();
        AccountOperations::SetCustomClaims(store && store->GetInt("allow_spam", 0) == 1);
    }
    AccountOperations::ResetEmailLinkKey();
    // Keeps both controls from being pressed on the way to the hub; OnDisable turns them on again.
    SetInteractable(codeVerify, false);
    SetInteractable(logOut, false);
    auto* menu = Menu();
    if (menu) menu->m_is_automatic_login = 0;
    if (realCodeInput && realCodeInput->isFocused()) realCodeInput->Deselect();
    if (menu) menu->ToHubScreen(true);
}

// Failures seen in VerifyRoutine pass code 0 and a fixed phrase, while those found in Update pass
// the real error code and its name.
void verificationScreen::SendVerificationEvent(int isSuccess, int authErrorCode,
                                               const std::string& verificationMode,
                                               const std::string& authErrorMessage) {
    const auto* system = zirivaDadoSystem::Instance();
    verification_attempt evt;
    evt.is_success = isSuccess;
    evt.auth_error_code = authErrorCode;
    evt.auth_error_message = authErrorMessage;
    evt.verification_mode = verificationMode;
    evt.is_login_or_signup = AccountOperations::GetParentVerification();
    evt.is_from_loading = system ? system->GetFromLoading() : 0;
    evt.is_gate_active = IsGateActive();
    evt.has_been_previously_logged = PreviouslyLogged();
    Emit(evt);
}

void verificationScreen::SendVerificationScreenShown() {
    const auto* system = zirivaDadoSystem::Instance();
    verification_screen_shown evt;
    evt.verification_login_or_signup = AccountOperations::GetParentVerification();
    evt.is_from_loading = system ? system->GetFromLoading() : 0;
    evt.is_gate_active = IsGateActive();
    evt.has_been_previously_logged = PreviouslyLogged();
    Emit(evt);
}

// --- resend and log out

void verificationScreen::RefreshResend() {
    // The control is hidden by the wait alone, but disabled by a running send too, so during a
    // send it stays visible and cannot be pressed.
    const bool ready = m_resendWait <= 0 && !m_resending;
    SetInteractable(resendButton, ready);
    // While the wait runs the countdown stands where the control is.
    if (resendButton) resendButton->gameObject().SetActive(m_resendWait <= 0);
    // Rounded up so the line never shows 0 while time is left: 29.2 gives 30 and 0.1 gives 1.
    const int seconds = static_cast<int>(std::ceil(m_resendWait));
    // Update calls this in each frame of the wait; the line is rewritten only when the whole
    // second changes.
    if (seconds == m_shownSeconds) return;
    m_shownSeconds = seconds;
    SetShown(resendCountdownText
                 ? Engine::Ref<Engine::GameObject>(&resendCountdownText->gameObject())
                 : Engine::Ref<Engine::GameObject>{},
             seconds > 0);
    if (seconds > 0 && resendCountdownText && !RESEND_WAIT.key.empty())
        resendCountdownText->text =
            zirivaDadoSystem::GetFormattedTranslation(RESEND_WAIT.key, {std::to_string(seconds)});
}

void verificationScreen::resendAction() {
    if (m_resending || m_resendWait > 0) return;
    ShowSpinningWheel(true);
    StartRoutine(ResendRoutine(emailText ? emailText->text : std::string{}));
}

Engine::Routine verificationScreen::ResendRoutine(std::string email) {
    m_resending = true;
    // Disables the control while the mail is being sent.
    RefreshResend();
    const auto sent =
        AccountOperations::SendEmailLink(email, /*checkEmail=*/false, /*allowSpam=*/false);
    co_await sent;
    m_resending = false;
    ShowSpinningWheel(false);
    const std::string error = AccountOperations::LastError();
    // Only a mail that was sent starts a new wait; after a failure the person can try again at
    // once.
    if (error.empty()) {
        SetShown(popupEmailSent, true);
        m_resendWait = resendCooldownSeconds;
    } else if (error.find("TOO_MANY_ATTEMPTS_TRY_LATER") != std::string::npos) {
        ShowInvalidCodePopup();
    } else {
        PlayBanner();
    }
    // After a failure no wait runs, so Update would not refresh the control; this call is what
    // enables it again.
    RefreshResend();
    auto* menu = Menu();
    resend_email_confirmation evt;
    evt.is_success = error.empty() ? 1 : 0;
    // The count is kept on the menu and not on this screen, so it carries on from one showing to
    // the next. Without a menu each event reports 1.
    evt.number_of_confirmations_attempts = menu ? ++menu->m_numberOfConfirmationsAttempts : 1;
    Emit(evt);
}

// Drops the stored link key and goes back to the form the sign-in began from, sign-up or login.
void verificationScreen::logOutAction() {
    AccountOperations::ResetEmailLinkKey();
    if (auto* system = zirivaDadoSystem::Instance()) {
        if (AccountOperations::GetParentVerification() == "SignUp")
            system->ShowSignUp();
        else
            system->ShowLogin();
    }
    gameObject().SetActive(false);
}

}  // namespace Vantor
