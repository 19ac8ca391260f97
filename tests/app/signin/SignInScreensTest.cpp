// The sign-in screens' rules a scenario cannot see: the address pattern, the error table, the
// code boxes' filter and back-space, the resend wait, the attempt counters and the analytics they
// send, on the real sign-in scene against the in-process emulator.
#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>
#include "app/analytics/AnalyticsManager.h"
#include "app/signin/AccountOperations.h"
#include "app/signin/SignInForms.h"
#include "app/signin/errorNotification.h"
#include "app/signin/landingScreen.h"
#include "app/signin/loginScreen.h"
#include "app/signin/popupInfoScreen.h"
#include "app/signin/screenProfile.h"
#include "app/signin/screenReset.h"
#include "app/signin/screenTrySignUp.h"
#include "app/signin/signUpScreen.h"
#include "app/signin/verificationScreen.h"
#include "platform/backend/App.h"
#include "platform/backend/Functions.h"
#include "platform/backend/Value.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/services/DesktopDevice.h"
#include "platform/engine/services/Localization.h"
#include "platform/engine/ui/TextGraphic.h"
#include "tests/app/navigation/NavigationWorld.h"

namespace Vantor::Testing {
namespace {

using AccountOperations::ErrorType;
using Backend::AuthError;

// --- the forms' address pattern

struct AddressCase {
    const char* text;
    bool valid;
};

TEST(SignInAddressPattern, AcceptsWhatTheFormsAccept) {
    const AddressCase cases[] = {
        {"ada@example.com", true},
        {"ADA.LOVELACE@MAIL.EXAMPLE.CO.UK", true},
        {"o'neil+games/x=y?{z}~@example-mail.com", true},
        {"a@b.c", true},
        {"ada@localhost", false},       // one label: no dot in the domain
        {"ada..l@example.com", false},  // two dots in a row
        {".ada@example.com", false},    // leading dot
        {"ada.@example.com", false},    // trailing dot
        {"ada@-example.com", false},    // a label starts with a hyphen
        {"ada@example-.com", false},    // ... or ends with one
        {"ada@example..com", false},
        {"ada@example.com.", false},
        {"ada@@example.com", false},
        {"ada@ex@ample.com", false},
        {"ada lovelace@example.com", false},
        {"adá@example.com", false},  // letters outside a-z
        {"@example.com", false},
        {"ada@", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SignInForms::IsValidAddress(c.text), c.valid) << c.text;
}

// --- the real scene

struct SignInWorld {
    explicit SignInWorld(DeviceSetup setup = {}) : world(NavigationOptions(setup)) {
        // The settings have to be in place before Start, since start-up reads them to choose the
        // first screen.
        SeedDevice(world, setup);
        world.Start();
    }
    mainMenu& menu() { return *mainMenu::Instance(); }
    template <class T>
    T* Screen(Engine::GameObject* object) {
        // A null object gives a null screen, so a caller can test the result instead of crashing
        // in here.
        return object ? object->GetComponent<T>() : nullptr;
    }
    loginScreen* Login() { return Screen<loginScreen>(menu().LoginSubscreen()); }
    signUpScreen* SignUp() { return Screen<signUpScreen>(menu().SignupSubscreen()); }
    verificationScreen* Verification() {
        return Screen<verificationScreen>(menu().VerificationScreen());
    }
    screenProfile* Profile() { return Screen<screenProfile>(menu().LogoutScreen()); }
    screenReset* Reset() { return Screen<screenReset>(menu().resetScreen.Get()); }

    bool ReachLanding() {
        if (!Await([this] { return Shown(menu().LandingScreen()); })) return false;
        world.TickFrames(1);
        return true;
    }
    bool ReachHub() {
        if (!Await([this] { return InHub(world); })) return false;
        world.TickFrames(2);
        return true;
    }
    // Shown, and one frame later set up.
    bool Show(Engine::GameObject* object) {
        if (!object) return false;
        object->SetActive(true);
        world.TickFrames(2);
        return Shown(object);
    }
    // SetText lets the form react as it does to typing, so marks and buttons are up to date after
    // the frame. Tests that want to put in a value without that reaction use SetTextWithoutNotify.
    void Type(const Engine::Ref<Engine::InputField>& field, const std::string& text) {
        field->SetText(text);
        world.TickFrames(1);
    }
    // The spinning wheel is up while a request runs, so its disappearance marks the end of the
    // request. Call this after the press that starts the request; with no wheel showing it
    // succeeds at once.
    bool Idle() {
        return Await([this] { return !menu().IsSpinningWheelActive(); });
    }
    // Signs up `email` through the sign-up screen as far as the verification screen.
    bool SignUpUntilVerification(const std::string& email, bool allowSpam = false) {
        if (!ReachLanding()) return false;
        // As the landing's button does it: the landing goes, the sign-up screen comes.
        menu().LandingScreen()->GetComponent<landingScreen>()->signupButtonAction();
        world.TickFrames(2);
        auto* s = SignUp();
        if (!s) return false;
        Type(s->loginText, email);
        // The confirmation has to equal the address exactly, or the sign-up button stays disabled
        // and the click below fails.
        Type(s->loginTextConfirm, email);
        if (allowSpam) s->m_allowSpamToggle->SetIsOn(true);
        if (!Click(s->signupButton.Get())) return false;
        if (!Await([this] { return Shown(menu().VerificationScreen()); })) return false;
        world.TickFrames(2);
        return true;
    }
    // The sixth character takes the focus away from the hidden field, so it is selected again when
    // needed. Text then enters through OnTextInput, the way of a keyboard, and so passes the
    // field's filter.
    void TypeCode(const std::string& code) {
        auto* v = Verification();
        if (!v->realCodeInput->isFocused()) v->realCodeInput->Select();
        v->realCodeInput->OnTextInput(code);
    }
    void Backspace() {
        auto* v = Verification();
        if (!v->realCodeInput->isFocused()) v->realCodeInput->Select();
        v->realCodeInput->OnSpecialKey(Engine::SpecialKey::Backspace);
    }
    // The outcome of the wait is not passed on. After a timeout the list can be shorter than
    // `count`, and it can also be longer, so a test that needs an exact number checks the size
    // itself.
    std::vector<Emulator::AnalyticsRecord> WaitEvents(const std::string& name, size_t count) {
        Await([&] { return world.Events(name).size() >= count; });
        return world.Events(name);
    }
    // Network answers come in real time while frames are cheap: the bound is the wall clock.
    bool Await(const std::function<bool()>& done, double dt = 1.0 / 60) {
        // The frame limit is set so high that the wall-clock limit of 20 ends a wait that never
        // succeeds. `dt` sets how much game time passes meanwhile: at 1e-6 even a million frames
        // add up to a single second.
        return world.TickUntil(done, 50'000'000, 20, dt);
    }
    TestWorld world;
};

// Keeps one entry per record, in order of arrival. A record without the parameter contributes -1,
// so the gap shows up in the comparison instead of shortening the list.
std::vector<int> IntParams(const std::vector<Emulator::AnalyticsRecord>& records,
                           const std::string& name) {
    std::vector<int> out;
    for (const auto& r : records) out.push_back(IntParam(r, name));
    return out;
}

TEST(SignInErrors, EveryCodeHasAMessageAndAFieldToBlame) {
    // The messages come from the running app's translations, so the scene is started even though
    // no screen is used.
    SignInWorld w;
    ASSERT_TRUE(w.ReachLanding());
    struct Row {
        AuthError code;
        ErrorType type;
        std::string message;
    };
    // Cancelled and Failure have no message of their own and fall back to "Error code: " with the
    // number, 58 and 1. Errors that concern no particular field, such as a lost network, are put
    // down to the password.
    const Row rows[] = {
        {AuthError::None, ErrorType::none, ""},
        {AuthError::EmailAlreadyInUse, ErrorType::email, "This e-mail address is already in use."},
        {AuthError::WrongPassword, ErrorType::password, "The code is wrong or has expired."},
        {AuthError::InvalidEmail, ErrorType::email, "Please enter a valid e-mail address."},
        {AuthError::UserNotFound, ErrorType::email,
         "There is no account with this e-mail address."},
        {AuthError::MissingPassword, ErrorType::password, "Please enter your password."},
        {AuthError::MissingEmail, ErrorType::email, "Please enter your e-mail address."},
        {AuthError::NetworkRequestFailed, ErrorType::password,
         "No connection. Check your network and try again."},
        {AuthError::TooManyRequests, ErrorType::password,
         "Too many attempts. Please wait a moment and try again."},
        {AuthError::UserDisabled, ErrorType::email, "This account has been disabled."},
        {AuthError::Cancelled, ErrorType::password, "Error code: 58"},
        {AuthError::Failure, ErrorType::password, "Error code: 1"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AccountOperations::GetErrorType(row.code), row.type)
            << static_cast<int>(row.code);
        EXPECT_EQ(AccountOperations::GetHumanErrorMessage(row.code), row.message);
    }
    // A lookup of an unknown term leaves this text in the log, so its absence shows that the codes
    // above found their terms.
    EXPECT_FALSE(w.world.log().Contains("Missing String"));
}

// --- login

TEST(LoginScreen, CountsAttemptsUntilASuccessAndMarksTheField) {
    SignInWorld w({.signedInEarlier = true});
    ASSERT_TRUE(w.ReachHub());
    // Out through the profile screen: the login screen follows the log-out.
    ASSERT_TRUE(w.Show(w.menu().LogoutScreen()));
    ASSERT_TRUE(Click(w.Profile()->logoutButton.Get()));
    ASSERT_TRUE(Click(w.menu().PopupInfo()->OkButton()));
    w.world.TickFrames(2);
    ASSERT_TRUE(Shown(w.menu().LoginSubscreen()));
    EXPECT_FALSE(zirivaDadoSystem::Instance()->user.has_value());
    EXPECT_EQ(w.world.settings().GetString("email_link", "?"), "");
    const auto logout = w.WaitEvents("user_logout", 1);
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(IntParam(logout[0], "is_automatic"), 0);
    EXPECT_EQ(IntParam(logout[0], "inside_game"), 1);
    EXPECT_EQ(StringParam(w.WaitEvents("profile_closed", 1)[0], "closing_reason"), "Logout");

    auto* login = w.Login();
    w.Type(login->loginText, "ada@localhost");
    EXPECT_EQ(login->LoginTextValid(), false);
    EXPECT_FALSE(login->loginButton->interactable);
    EXPECT_TRUE(Shown(login->loginTextCross.Get()));
    // Three attempts the pre-check refuses, then one the backend answers.
    for (const char* bad : {"", "not an address", "two@@example.com"}) {
        // Set without notification and submitted by a direct call, because the form's reaction to
        // typing would disable the button and the attempt would never reach the pre-check.
        login->loginText->SetTextWithoutNotify(bad);
        login->adminDetails();
    }
    EXPECT_TRUE(Shown(login->loginTextCross.Get()));
    EXPECT_FALSE(login->errorText->text.empty());
    w.Type(login->loginText, "ADA@Example.COM");
    EXPECT_TRUE(login->loginButton->interactable);
    w.Type(login->loginText, kReturningEmail);
    ASSERT_TRUE(Click(login->loginButton.Get()));
    EXPECT_FALSE(login->loginButton->interactable);  // busy: a second press sends nothing
    // Called past the disabled button, to prove that the method itself refuses to run twice. A
    // second run would show below as a third mail or a fifth attempt.
    login->adminDetails();
    ASSERT_TRUE(w.Await([&] { return Shown(w.menu().VerificationScreen()); }));
    EXPECT_EQ(w.world.Mails(kReturningEmail).size(), 2u);  // the earlier run's and this one
    EXPECT_EQ(w.world.settings().GetString("verification_source"), "Login");

    const auto attempts = w.WaitEvents("login_attempt", 4);
    // One record per submission, refused or not: 37 (MissingEmail) for the first, 11 for each of
    // the two malformed addresses and 0 for the one accepted. The call made while busy leaves no
    // record.
    EXPECT_EQ(IntParams(attempts, "number_of_login_attempts"), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(IntParams(attempts, "auth_error_code"), (std::vector<int>{37, 11, 11, 0}));
    EXPECT_EQ(StringParam(attempts[0], "auth_error_message"), "MissingEmail");
    EXPECT_EQ(IntParams(attempts, "is_success"), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(IntParam(attempts[3], "has_been_previously_logged"), 1);
    // Two counters with different lives: the menu keeps the 4 attempts after the success, while
    // the screen's own count goes back to 0, ready for the next series.
    EXPECT_EQ(w.menu().m_numberOfLoginAttempts, 4);
    EXPECT_EQ(w.menu().m_is_automatic_login, 0);
    EXPECT_EQ(login->NumberOfLoginAttempts(), 0);
}

// The backend's functions, with the sign-in mail's call lost on the way while `lost` is set.
class LosingFunctions final : public Backend::Functions {
  public:
    explicit LosingFunctions(std::shared_ptr<Backend::Functions> live) : m_live(std::move(live)) {}
    Engine::Task<Backend::Value> CallAsync(std::string name, const Backend::Value& data) override {
        // Fails just this one function, with an already failed task, so the caller meets the error
        // where it would meet a real one. Calls to other functions still reach the live client.
        if (lost && name == "sendLinkEmail")
            return Engine::Task<Backend::Value>::FromError("UNAVAILABLE", "connection refused");
        return m_live->CallAsync(std::move(name), data);
    }
    // Atomic, so the test can switch it while a call on another thread reads it.
    std::atomic<bool> lost{false};

  private:
    std::shared_ptr<Backend::Functions> m_live;
};

TEST(LoginScreen, ALostNetworkShowsTheBannerAndKeepsTheAddress) {
    std::shared_ptr<LosingFunctions> functions;
    SignInWorld w({.replaceClients = [&functions](Backend::App::Clients& clients) {
        // Wraps the client already chosen instead of building a new one, and keeps a shared
        // pointer so that the test can switch the loss on later. This runs while the world is
        // being constructed, so `functions` has to be declared before it.
        functions = std::make_shared<LosingFunctions>(clients.functions);
        clients.functions = functions;
    }});
    ASSERT_TRUE(w.ReachLanding());
    zirivaDadoSystem::Instance()->ShowLogin();
    w.world.TickFrames(2);
    auto* login = w.Login();
    w.Type(login->loginText, kReturningEmail);
    ASSERT_NE(functions, nullptr);
    // Switched on only now, so start-up and the way to the login screen ran against a working
    // backend.
    functions->lost = true;
    ASSERT_TRUE(Click(login->loginButton.Get()));
    ASSERT_TRUE(w.Idle());
    w.world.TickFrames(1);
    EXPECT_TRUE(w.menu().errorPopup->IsPlaying());
    EXPECT_TRUE(Shown(w.menu().LoginSubscreen()));
    EXPECT_EQ(login->loginText->text(), kReturningEmail);
    EXPECT_TRUE(login->loginButton->interactable);
    const auto attempts = w.WaitEvents("login_attempt", 1);
    ASSERT_EQ(attempts.size(), 1u);
    // A call that breaks off is reported as the general failure, 1. The airplane-mode test below
    // expects NetworkRequestFailed instead, because there the device itself knows it is offline.
    EXPECT_EQ(IntParam(attempts[0], "auth_error_code"), 1);
}

TEST(LoginScreen, AnAddressWithoutAnAccountIsNamedUnderTheField) {
    SignInWorld w;
    ASSERT_TRUE(w.ReachLanding());
    zirivaDadoSystem::Instance()->ShowLogin();
    w.world.TickFrames(2);
    auto* login = w.Login();
    w.Type(login->loginText, "nobody@example.com");
    ASSERT_TRUE(Click(login->loginButton.Get()));
    ASSERT_TRUE(w.Idle());
    w.world.TickFrames(1);
    EXPECT_EQ(login->errorText->text, "There is no account with this e-mail address.");
    EXPECT_TRUE(Shown(login->loginTextCross.Get()));
    // The two ways of telling the user exclude each other here: an answer about the address goes
    // under the field, while the banner is for a request that got no answer.
    EXPECT_FALSE(w.menu().errorPopup->IsPlaying());
    EXPECT_TRUE(Shown(w.menu().LoginSubscreen()));
    const auto attempts = w.WaitEvents("login_attempt", 1);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(IntParam(attempts[0], "auth_error_code"), 14);
}

// Airplane mode: the request fails at once, the banner says there is no connection, the address
// stays typed, and the attempt is reported as a network failure.
TEST(LoginScreen, WithoutAConnectionTheBannerSaysSoAndKeepsTheAddress) {
    SignInWorld w;
    ASSERT_TRUE(w.ReachLanding());
    zirivaDadoSystem::Instance()->ShowLogin();
    w.world.TickFrames(2);
    auto* login = w.Login();
    w.Type(login->loginText, "ada@example.com");
    // Taken offline after typing and just before the press, so the request is the first thing to
    // meet the missing connection.
    Engine::Network::Device()->SetOnline(false);
    ASSERT_TRUE(Click(login->loginButton.Get()));
    ASSERT_TRUE(w.Idle());
    w.world.TickFrames(1);
    EXPECT_TRUE(w.menu().errorPopup->IsPlaying());
    const auto* banner =
        w.menu().errorPopup->gameObject().GetComponentInChildren<Engine::TextGraphic>(true);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text,
              zirivaDadoSystem::Instance()->GetHumanErrorMessage(AuthError::NetworkRequestFailed));
    EXPECT_TRUE(Shown(w.menu().LoginSubscreen()));
    EXPECT_EQ(login->loginText->text(), "ada@example.com");
    EXPECT_TRUE(login->loginButton->interactable);
    // Back online before the wait, so that the wait does not depend on whether reports get through
    // while offline.
    Engine::Network::Device()->SetOnline(true);
    const auto attempts = w.WaitEvents("login_attempt", 1);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(IntParam(attempts[0], "auth_error_code"),
              static_cast<int>(AuthError::NetworkRequestFailed));
}

TEST(LoginScreen, TheForcedGateHidesSkip) {
    SignInWorld w({.ints = {{"forceRegistration", 1}}});
    ASSERT_TRUE(w.Await([&] { return Shown(w.menu().LandingScreen()); }));
    // Shown twice, because a skip button hidden at the first showing could come back when the
    // screen is enabled again.
    for (int show = 0; show < 2; ++show) {
        zirivaDadoSystem::Instance()->ShowLogin();
        w.world.TickFrames(2);
        EXPECT_FALSE(Shown(&w.Login()->skipButton->gameObject()));
        // Hides the screen around the login form, so the next ShowLogin is a fresh showing.
        w.menu().RegisterScreen()->SetActive(false);
    }
}

// --- sign-up

TEST(SignUpScreen, TheConfirmationFollowsTheAddressExactly) {
    SignInWorld w;
    ASSERT_TRUE(w.ReachLanding());
    zirivaDadoSystem::Instance()->ShowSignUp();
    w.world.TickFrames(2);
    auto* s = w.SignUp();
    // The result has three states: no value while there is nothing to judge, then true or false.
    // An untouched form therefore shows no cross.
    EXPECT_FALSE(s->LoginTextConfirmValid().has_value());
    w.Type(s->loginText, "ada@example.com");
    w.Type(s->loginTextConfirm, "ada@example.com");
    EXPECT_EQ(s->LoginTextConfirmValid(), true);
    EXPECT_TRUE(s->signupButton->interactable);
    w.Type(s->loginText, "ada@example.org");  // the confirmation is checked again
    EXPECT_EQ(s->LoginTextConfirmValid(), false);
    EXPECT_TRUE(Shown(s->loginTextConfirmCross.Get()));
    EXPECT_FALSE(s->signupButton->interactable);
    w.Type(s->loginTextConfirm, "ADA@example.org");  // letter case counts
    EXPECT_EQ(s->LoginTextConfirmValid(), false);

    // Both fields refused by the pre-check: one attempt each, both crosses.
    s->loginText->SetTextWithoutNotify("");
    // Set silently and submitted by calling signup() directly, since the button would be disabled
    // for such input.
    s->loginTextConfirm->SetTextWithoutNotify("nope");
    s->signup();
    EXPECT_TRUE(Shown(s->loginTextCross.Get()));
    EXPECT_TRUE(Shown(s->loginTextConfirmCross.Get()));
    const auto attempts = w.WaitEvents("signup_attempt", 2);
    // A single call of signup() yields both records, one per refused field: 37 for the missing
    // address and 11 for the malformed confirmation. The attempt number rises for each of them.
    EXPECT_EQ(IntParams(attempts, "auth_error_code"), (std::vector<int>{37, 11}));
    EXPECT_EQ(IntParams(attempts, "number_of_signup_attempts"), (std::vector<int>{1, 2}));
    // The pre-check stops the request, so no mail goes out to anyone.
    EXPECT_TRUE(w.world.Mails().empty());
}

TEST(SignUpScreen, QuittingWhileTheFormShowsFindsEveryTerm) {
    // Installed before the world and alive after it, so that lines written during shutdown are
    // caught as well. The inner block makes sure the world is gone before the lines are read.
    auto log = std::make_shared<Engine::CaptureSink>();
    const Engine::ScopedSink scoped(log);
    {
        SignInWorld w;
        ASSERT_TRUE(w.ReachLanding());
        zirivaDadoSystem::Instance()->ShowSignUp();
        w.world.TickFrames(2);
        auto* s = w.SignUp();
        ASSERT_NE(s, nullptr);
        w.Type(s->loginText, "ada@example.com");  // clearing the form on the way out shows hints
        // Stopped while the form is still showing and holds text. Clearing the form then looks up
        // its hints, and the translations have to be available for that long.
        w.world.Stop();
    }
    for (const auto& line : log->Lines())
        EXPECT_EQ(line.text.find("Missing String"), std::string::npos) << line.text;
}

TEST(SignUpScreen, TheOptInIsOffEachTimeAndTravelsWithTheRequest) {
    SignInWorld w;
    ASSERT_TRUE(w.SignUpUntilVerification("grace@example.com", /*allowSpam=*/true));
    EXPECT_EQ(w.world.settings().GetInt("allow_spam"), 1);
    const auto attempts = w.WaitEvents("signup_attempt", 1);
    EXPECT_EQ(IntParam(attempts.back(), "allow_spam"), 1);
    EXPECT_EQ(IntParam(attempts.back(), "is_success"), 1);
    EXPECT_EQ(w.menu().m_numberOfSignUpSuccess, 1);
    ASSERT_TRUE(Click(w.Verification()->logOut.Get()));  // back to the sign-up screen
    w.world.TickFrames(2);
    ASSERT_TRUE(Shown(w.menu().SignupSubscreen()));
    // The consent given a moment ago must not carry over: the toggle starts off again whenever the
    // form comes back, and the user has to opt in anew.
    EXPECT_FALSE(w.SignUp()->m_allowSpamToggle->isOn());
    EXPECT_FALSE(w.SignUp()->AllowSpam());
    EXPECT_EQ(w.world.settings().GetString("email_link", "?"), "");
}

// --- verification

TEST(VerificationScreen, BoxesFillFromTheHiddenFieldAndAWrongCodeStaysTyped) {
    SignInWorld w;
    ASSERT_TRUE(w.SignUpUntilVerification("alan@example.com"));
    auto* v = w.Verification();
    EXPECT_EQ(v->emailText->text, "alan@example.com");
    EXPECT_TRUE(v->realCodeInput->isFocused());  // the keyboard is up at once
    EXPECT_TRUE(Shown(v->signUpProgressBar.Get()));
    // With fewer than six characters there is nothing to check, so the button stays disabled.
    EXPECT_FALSE(v->codeVerify->interactable);

    w.Backspace();  // nothing to remove
    EXPECT_EQ(v->passCodeText(), "");
    w.TypeCode("zz");
    // Typed in lower case and stored in upper case, so the user need not mind the case of the
    // mailed code.
    EXPECT_EQ(v->passCodeText(), "ZZ");
    EXPECT_EQ(v->realCodeInput->text(), "");  // the hidden field never keeps what was typed
    EXPECT_EQ(v->passCodeInputFields[1]->text(), "Z");
    // Two characters are in, so the highlight has moved on to the third box, index 2: it marks
    // where the next character goes.
    EXPECT_TRUE(Shown(
        v->passCodeInputFields[2]->GetComponent<JumpToNextInputField>()->purpleHighlight.Get()));
    w.Backspace();
    EXPECT_EQ(v->passCodeText(), "Z");
    EXPECT_EQ(v->passCodeInputFields[1]->text(), "");
    // The rest pasted at once; a seventh character is ignored; the sixth starts the check.
    w.TypeCode("ZZZZZZ");
    // One Z was left after the back-space, so five of the six pasted characters fill the boxes and
    // the last one is dropped.
    EXPECT_EQ(v->passCodeText(), "ZZZZZZ");
    EXPECT_FALSE(v->realCodeInput->isFocused());
    ASSERT_TRUE(w.Await([&] { return Shown(&w.menu().PopupInfo()->gameObject()); }));
    // The boxes are not cleared after a refusal, so the user can correct one character instead of
    // typing all six again.
    EXPECT_EQ(v->passCodeText(), "ZZZZZZ");
    const auto attempts = w.WaitEvents("verification_attempt", 1);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(StringParam(attempts[0], "auth_error_message"), "Wrong Password");
    EXPECT_EQ(StringParam(attempts[0], "verification_mode"), "CodePass");
    EXPECT_EQ(StringParam(attempts[0], "is_login_or_signup"), "SignUp");
    EXPECT_EQ(IntParam(attempts[0], "is_success"), 0);
    ASSERT_TRUE(Click(w.menu().PopupInfo()->OkButton()));
    EXPECT_FALSE(Shown(&w.menu().PopupInfo()->gameObject()));

    // Back-space after six characters shows the sixth box's highlight again.
    w.Backspace();
    // Back-space takes the focus back to the hidden field, which had lost it at the sixth
    // character, and removes the last character.
    EXPECT_EQ(v->passCodeText(), "ZZZZZ");
    EXPECT_TRUE(Shown(
        v->passCodeInputFields[5]->GetComponent<JumpToNextInputField>()->purpleHighlight.Get()));

    // The right code: the hub, with the sign-up's claims and the funnel.
    while (!v->passCodeText().empty()) w.Backspace();
    // The boxes were emptied first because full boxes take no further characters. The code comes
    // from the emulator's latest mail to this address.
    w.TypeCode(w.world.emulator().LatestMail("alan@example.com")->code);
    ASSERT_TRUE(w.ReachHub());
    // The list still holds the refused attempt, so the wait asks for two and back() is the one
    // that succeeded.
    const auto done = w.WaitEvents("verification_attempt", 2);
    EXPECT_EQ(IntParam(done.back(), "is_success"), 1);
    EXPECT_EQ(StringParam(done.back(), "verification_mode"), "CodePass");
    EXPECT_EQ(w.world.settings().GetString("email_link", "?"), "");
    EXPECT_EQ(zirivaDadoSystem::Instance()->user->email, "alan@example.com");
    const auto funnel = w.WaitEvents("total_login_funnel", 1);
    EXPECT_EQ(IntParam(funnel[0], "is_automatic_login"), 0);
}

TEST(VerificationScreen, TheFilterKeepsTheHiddenFieldEmpty) {
    SignInWorld w;
    ASSERT_TRUE(w.SignUpUntilVerification("ida@example.com"));
    auto* v = w.Verification();
    auto* filter = v->realCodeInput->GetComponent<BlockDuplicateCharacterFilter>();
    ASSERT_TRUE(filter);
    struct Case {
        // The numbers are the two ends of the selection. In {"ab", 2, 1} the b is selected; when
        // "axy" follows, the a was there before and xy was typed over the b, so just X and Y go to
        // the boxes.
        Engine::TextEditFrame next, last;
        bool keepsNext;    // the new frame comes back as it is
        const char* code;  // the code typed so far afterwards
    };
    // The rows share one screen and build on each other: the code grows from Q7 to Q7XY to Q7XYB.
    // Moving or dropping a row changes what the later ones must expect.
    const Case cases[] = {
        {{"", 0, 0}, {"", 0, 0}, true, ""},
        {{"", 0, 0}, {"a", 1, 1}, false, ""},          // a deletion is refused
        {{"b", 1, 1}, {"a", 1, 0}, false, ""},         // so is a replacement
        {{"Q7", 2, 2}, {"", 0, 0}, false, "Q7"},       // a paste hands over every character
        {{"axy", 3, 3}, {"ab", 2, 1}, false, "Q7XY"},  // over a selection: what was typed only
        {{"a b", 3, 3}, {"a", 1, 1}, false, "Q7XYB"},  // a space fills no box
    };
    for (const auto& c : cases) {
        const auto kept = filter->ProcessTextEditUpdate(c.next, c.last);
        // For a refused edit the filter hands back the previous frame, which undoes the edit in
        // the field. The characters themselves have gone to the boxes by then.
        EXPECT_EQ(kept, c.keepsNext ? c.next : c.last) << c.next.text;
        EXPECT_EQ(v->passCodeText(), c.code) << c.next.text;
    }
}

TEST(VerificationScreen, ResendWaitsItsTimeAndAskedWithoutTheOptIn) {
    SignInWorld w;
    ASSERT_TRUE(w.SignUpUntilVerification("kay@example.com", /*allowSpam=*/true));
    auto* v = w.Verification();
    // The wait starts at about 30 s when the mail is sent, and a few frames have passed since.
    EXPECT_GT(v->ResendWait(), 29.0f);
    EXPECT_FALSE(Shown(&v->resendButton->gameObject()));
    EXPECT_TRUE(Shown(&v->resendCountdownText->gameObject()));
    // Called directly because the button is hidden during the wait; the method has to keep the
    // rule by itself.
    v->resendAction();  // too early: nothing is sent
    w.world.TickFrames(2);
    EXPECT_EQ(w.world.Mails("kay@example.com").size(), 1u);
    // The wait counts from the sending: a turn of the phone, or showing the screen again, does
    // not start it afresh.
    w.world.TickFrames(20 * 60);
    v->gameObject().SetActive(false);
    v->gameObject().SetActive(true);
    w.world.TickFrames(1);
    // About 20 of the 30 seconds are gone, so roughly 10 remain. A wait started afresh by hiding
    // and showing the screen would read close to 30.
    EXPECT_GT(v->ResendWait(), 8.0f);
    EXPECT_LT(v->ResendWait(), 11.0f);
    w.world.TickFrames(11 * 60);
    // The remaining 10 s are covered by the 11 ticked, and the wait stops at exactly 0 instead of
    // going negative.
    EXPECT_EQ(v->ResendWait(), 0.0f);
    ASSERT_TRUE(Click(v->resendButton.Get()));
    // Hardly any game time passes while the mail goes out, so the new wait can be read.
    ASSERT_TRUE(w.Await([&] { return Shown(v->popupEmailSent.Get()); }, 1e-6));
    // The sign-up's mail and one resend; the press that came too early has added nothing.
    EXPECT_EQ(w.world.Mails("kay@example.com").size(), 2u);
    // The sign-up stored 1 because of the opt-in, and the resend asks without it, which puts the
    // stored value back to 0.
    EXPECT_EQ(w.world.settings().GetInt("allow_spam"), 0);
    EXPECT_GT(v->ResendWait(), 29.0f);
    const auto resend = w.WaitEvents("resend_email_confirmation", 1);
    EXPECT_EQ(IntParam(resend[0], "is_success"), 1);
    // The early call does not count as an attempt, so the first real resend carries number 1.
    EXPECT_EQ(IntParam(resend[0], "number_of_confirmations_attempts"), 1);
}

TEST(VerificationScreen, TheMailedLinkOpenedOnThePhoneSignsIn) {
    SignInWorld w;
    ASSERT_TRUE(w.SignUpUntilVerification("lin@example.com"));
    w.world.device().OpenDeepLink(w.world.emulator().LatestMail("lin@example.com")->link);
    ASSERT_TRUE(w.ReachHub());
    const auto attempts = w.WaitEvents("verification_attempt", 1);
    ASSERT_EQ(attempts.size(), 1u);
    // The attempt is told apart by how the proof arrived: DeepLink for an opened link, CodePass
    // for a typed code.
    EXPECT_EQ(StringParam(attempts[0], "verification_mode"), "DeepLink");
    EXPECT_EQ(IntParam(attempts[0], "is_success"), 1);
}

TEST(VerificationScreen, ALinkOpenedWhileNoSignInWaitsIsDroppedAndSaidSo) {
    SignInWorld w;
    ASSERT_TRUE(w.SignUpUntilVerification("ann@example.com"));
    const std::string link = w.world.emulator().LatestMail("ann@example.com")->link;
    // The person goes back to the sign-up form: no sign-in waits any more.
    w.Verification()->logOutAction();
    w.world.TickFrames(2);
    w.world.device().OpenDeepLink(link);
    auto* popup = w.menu().PopupInfo();
    ASSERT_TRUE(w.Await([&] { return Shown(&popup->gameObject()); }));
    EXPECT_EQ(popup->titleText->text, "This sign-in link was not used");
    // The refused link must not stay stored. If it did, the later sign-up below with the same
    // address could pick it up and start verifying on its own.
    EXPECT_FALSE(zirivaDadoSystem::Instance()->IsEmailLink());
    ASSERT_TRUE(Click(popup->OkButton()));
    w.world.TickFrames(2);
    EXPECT_FALSE(Shown(&popup->gameObject()));

    // A later sign-up with the same address neither signs in by itself nor fails before a code
    // is typed.
    auto* s = w.SignUp();
    w.Type(s->loginText, "ann@example.com");
    w.Type(s->loginTextConfirm, "ann@example.com");
    ASSERT_TRUE(Click(s->signupButton.Get()));
    ASSERT_TRUE(w.Await([&] { return Shown(w.menu().VerificationScreen()); }));
    // Half a second of frames leaves a leftover link time to act before the checks that nothing is
    // running.
    w.world.TickFrames(30);
    EXPECT_FALSE(w.Verification()->InProgress());
    EXPECT_FALSE(Shown(&popup->gameObject()));
    EXPECT_FALSE(zirivaDadoSystem::Instance()->user.has_value());
    // No record at all, successful or failed: neither the dropped link nor the mere showing of the
    // screen counts as an attempt.
    EXPECT_TRUE(w.world.Events("verification_attempt").empty());
}

TEST(VerificationScreen, ARateLimitedResendSaysSoInEveryLanguage) {
    SignInWorld w;
    ASSERT_TRUE(w.SignUpUntilVerification("max@example.com"));
    auto* v = w.Verification();
    // The sign-up's mail and four resends fill the backend's allowance; the next is refused.
    for (int i = 0; i < 5; ++i) {
        // 31 s of game time outlasts the 30 s wait, so the button is back for the click.
        w.world.TickFrames(31 * 60);
        ASSERT_TRUE(Click(v->resendButton.Get()));
        ASSERT_TRUE(w.Idle());
        w.world.TickFrames(1);
        // The first four rounds succeed and open the "sent" popup, which is closed for the next
        // round. The fifth is refused and has to open the info popup instead.
        if (i < 4) v->popupEmailSent->SetActive(false);
    }
    auto* popup = w.menu().PopupInfo();
    ASSERT_TRUE(Shown(&popup->gameObject()));
    // One mail from the sign-up and four from the resends make five; the refused request sent
    // none.
    EXPECT_EQ(w.world.Mails("max@example.com").size(), 5u);
    EXPECT_NE(popup->infoText->text.find("too many e-mails"), std::string::npos)
        << popup->infoText->text;

    // The one popup serves wrong codes, used links and a refused mail alike, in every language.
    Engine::Localization table;
    // Four languages are loaded and the rows below cover four. Adding a language to the folder
    // fails here, as a reminder to add its row.
    ASSERT_EQ(table.LoadFolder(std::string(VANTOR_CONTENT_DIR) + "/localization"), 4u);
    const std::pair<const char*, const char*> rows[] = {
        {"en", "too many e-mails"},
        {"fr", "trop d'e-mails"},
        {"es", "demasiados correos"},
        {"ar", "عدد كبير جدًا من الرسائل"},
    };
    for (const auto& [language, fragment] : rows) {
        ASSERT_TRUE(table.SetCurrentLanguage(language));
        // The raw table text, before any right-to-left display ordering.
        const auto body = table.GetTranslation(v->INVALID_CODE_BODY.key, /*fixRightToLeft=*/false);
        ASSERT_TRUE(body) << language;
        EXPECT_NE(body->find(fragment), std::string::npos) << language << ": " << *body;
    }
}

// --- password reset

TEST(ResetScreen, CountsAttemptsAndConfirmsTheMail) {
    SignInWorld w({.signedInEarlier = true});
    ASSERT_TRUE(w.ReachHub());
    w.menu().ToResetScreen();
    w.world.TickFrames(2);
    auto* reset = w.Reset();
    ASSERT_TRUE(reset);
    reset->loginText->SetTextWithoutNotify("");
    // Refused before any request is made, so the screen is not busy afterwards and the next call
    // goes through at once.
    reset->resetButton();  // missing address
    reset->loginText->SetTextWithoutNotify("nobody@example.com");
    reset->resetButton();  // nobody has that address
    EXPECT_TRUE(reset->IsBusy());
    // The back key waits while the request runs.
    w.world.device().PressBackKey();
    // The key is taken up in this frame while the request still runs, and the screen has to ignore
    // it. Leaving now would let the answer arrive at a screen already closed.
    w.world.TickFrames(1);
    EXPECT_TRUE(Shown(w.menu().resetScreen.Get()));
    ASSERT_TRUE(w.Idle());
    w.world.TickFrames(1);
    EXPECT_EQ(reset->errorText->text, "There is no account with this e-mail address.");
    reset->loginText->SetTextWithoutNotify(kReturningEmail);
    reset->resetButton();
    ASSERT_TRUE(w.Await([&] { return Shown(reset->resetConfirmationPanel.Get()); }));
    EXPECT_FALSE(Shown(reset->resetPassPanel.Get()));
    const auto attempts = w.WaitEvents("reset_pswd_attempt", 3);
    EXPECT_EQ(IntParams(attempts, "number_of_reset_attempts"), (std::vector<int>{1, 2, 3}));
    // The missing address counts as an attempt although nothing was sent; then come 14 for an
    // unknown account and 0 for the success.
    EXPECT_EQ(IntParams(attempts, "auth_error_code"), (std::vector<int>{37, 14, 0}));
    EXPECT_EQ(w.menu().m_numberOfResetPswdSuccess, 1);
    // The earlier sign-in left a mail to the same address, so the last one is examined, and its
    // kind tells a reset mail from a sign-in mail.
    EXPECT_EQ(w.world.Mails(kReturningEmail).back().kind, "resetPassword");
    reset->backButtonAction();
    w.world.TickFrames(2);
    EXPECT_TRUE(Shown(w.menu().LoginSubscreen()));
}

// --- profile

TEST(ProfileScreen, ClicksAreCountedPerShowingAndDeletionCanBeCancelled) {
    SignInWorld w({.signedInEarlier = true});
    ASSERT_TRUE(w.ReachHub());
    ASSERT_TRUE(w.Show(w.menu().LogoutScreen()));
    auto* p = w.Profile();
    EXPECT_EQ(p->userIdText->text, kReturningEmail);
    EXPECT_EQ(p->versionNumberText->text, "1.4.2(1.0.193)");
    ASSERT_TRUE(Click(p->privacyButton.Get()));
    ASSERT_TRUE(Click(p->privacyButton.Get()));
    ASSERT_TRUE(Click(p->helpButton.Get()));
    ASSERT_TRUE(Click(p->backButton.Get()));
    EXPECT_FALSE(Shown(w.menu().LogoutScreen()));
    ASSERT_TRUE(w.Show(w.menu().LogoutScreen()));
    // The help view opened above still lies over the profile: the first back key closes it alone.
    w.world.device().PressBackKey();
    w.world.TickFrames(2);
    EXPECT_TRUE(Shown(w.menu().LogoutScreen()));
    w.world.device().PressBackKey();
    w.world.TickFrames(2);
    const auto closed = w.WaitEvents("profile_closed", 2);
    // The counts belong to one showing: the first reports two presses on privacy and one on help,
    // the second starts from 0 again. Without that reset the second would report 2 and 1 once
    // more.
    EXPECT_EQ(IntParams(closed, "privacy_clicked"), (std::vector<int>{2, 0}));
    EXPECT_EQ(IntParams(closed, "support_clicked"), (std::vector<int>{1, 0}));
    EXPECT_EQ(IntParams(closed, "agreement_clicked"), (std::vector<int>{0, 0}));
    EXPECT_EQ(StringParam(w.WaitEvents("faq_popup", 1)[0], "src"), "profile");

    // Cancelled: the screen stays; the back key meanwhile belongs to the popup.
    ASSERT_TRUE(w.Show(w.menu().LogoutScreen()));
    // The press opens the question and deletes nothing yet; the account goes only when OK is
    // pressed.
    ASSERT_TRUE(Click(p->deleteUserButton.Get()));
    EXPECT_TRUE(p->isPopupShowing());
    ASSERT_TRUE(Click(w.menu().PopupInfo()->CancelButton()));
    w.world.TickFrames(2);
    EXPECT_TRUE(Shown(w.menu().LogoutScreen()));
    EXPECT_FALSE(p->isPopupShowing());
    const auto cancelled = w.WaitEvents("deleting_user_popup", 1);
    // The parameter name has to match letter for letter what the app sends: IntParam gives -1 for
    // a name it does not find, and the check would fail.
    EXPECT_EQ(IntParam(cancelled[0], "is_succesful"), 0);
    EXPECT_EQ(IntParam(cancelled[0], "is_canceled_by_user"), 1);

    // Confirmed: the account is gone and the login screen follows.
    ASSERT_TRUE(Click(p->deleteUserButton.Get()));
    ASSERT_TRUE(Click(w.menu().PopupInfo()->OkButton()));
    // The deletion is a request to the backend, so the login screen follows after a wait and not
    // on the next frame.
    ASSERT_TRUE(w.Await([&] { return Shown(w.menu().LoginSubscreen()); }));
    EXPECT_FALSE(zirivaDadoSystem::Instance()->user.has_value());
    // OK does not close this popup by itself, so the action behind it has to do so once the
    // account is gone.
    EXPECT_FALSE(Shown(&w.menu().PopupInfo()->gameObject()));
    const auto deleted = w.WaitEvents("deleting_user_popup", 2);
    EXPECT_EQ(IntParam(deleted.back(), "is_succesful"), 1);
    // Deleting the account also logs the user out, and the cause given here tells that logout from
    // one the user asked for.
    EXPECT_EQ(StringParam(w.WaitEvents("user_logout", 1).back(), "logout_cause"), "user deleted");
    // The third closing in this test: the two showings above were closed with the back button and
    // the back key, and this one by the deletion.
    EXPECT_EQ(StringParam(w.WaitEvents("profile_closed", 3).back(), "closing_reason"),
              "UserDeleted");
}

TEST(ProfileScreen, TheRichInboxIsReportedAsTheInboxScreen) {
    SignInWorld w({.signedInEarlier = true});
    ASSERT_TRUE(w.ReachHub());
    zirivaDadoSystem::Instance()->ShowRichInbox();
    w.world.TickFrames(2);
    EXPECT_TRUE(Shown(w.menu().PopupInbox()));
    // The app's own report of the view (what the analytics client then sends is its business).
    EXPECT_TRUE(w.world.log().Contains("FA: screen_name = \"inbox\""));
}

// --- the stand-alone gate

TEST(TrySignUpScreen, AForcedGateHasNoWayBackAndCountsEachShowing) {
    SignInWorld w({.ints = {{"forceRegistration", 1}}});
    ASSERT_TRUE(w.Await([&] { return Shown(w.menu().LandingScreen()); }));
    auto* found = w.world.Find<screenTrySignUp>();
    ASSERT_TRUE(found);
    auto* gate = &found->gameObject();
    // Put away first, so that the showings counted below are the ones made by this test.
    gate->SetActive(false);
    // Taken as a starting point because the forced landing shown at start-up counts towards the
    // same total. If that left it at 1, the two showings have to bring it to 2 and 3.
    const int before = w.world.settings().GetInt("totalGatesShown");
    for (int show = 1; show <= 2; ++show) {
        ASSERT_TRUE(w.Show(gate));
        // With no back button and the back key without effect, a forced gate gives the user no way
        // round it.
        EXPECT_FALSE(Shown(&gate->GetComponent<screenTrySignUp>()->backButton->gameObject()));
        w.world.device().PressBackKey();
        w.world.TickFrames(2);
        EXPECT_TRUE(Shown(gate));
        EXPECT_EQ(w.world.settings().GetInt("totalGatesShown"), before + show);
        // Hidden again so that the next round is a new showing and raises the total once more.
        gate->SetActive(false);
    }
}

}  // namespace
}  // namespace Vantor::Testing
