/*
 * Switches the sign-in screens and hands the user over to the hub. Screens with a portrait and a
 * landscape form are resolved by the orientation at the time of the call, and Update moves
 * whatever is showing to the other form when the device turns. The way into the hub runs from
 * ToHubScreen, through the veil wait in TransitionToHub if a fade is wanted, to MyToHubScreen,
 * which reports analytics and then loads scene 1 or, once that scene change has happened, just
 * clears the screens. m_isTransitioning blocks a second entry during the fade.
 */
#include "app/core/mainMenu.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/errorNotification.h"
#include "app/signin/landingScreen.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/SettingsStore.h"
#include "platform/engine/ui/ScrollSnap.h"

namespace Vantor {

Engine::Ref<mainMenu> mainMenu::s_instance;

void SetActiveIfSet(Engine::GameObject* object, bool active) {
    if (object) object->SetActive(active);
}

void mainMenu::Describe(Engine::FieldSet<mainMenu>& f) {
    f.Field("spinningWheel", &mainMenu::spinningWheel)
        .Field("splashAnimator", &mainMenu::splashAnimator)
        .Field("loadingScreenForFetch", &mainMenu::loadingScreenForFetch)
        .Field("loginScreenScript", &mainMenu::loginScreenScript)
        .Field("registerScreenPortrait", &mainMenu::registerScreenPortrait)
        .Field("registerScreenLandscape", &mainMenu::registerScreenLandscape)
        .Field("signupSubscreenPortrait", &mainMenu::signupSubscreenPortrait)
        .Field("signupSubscreenLandscape", &mainMenu::signupSubscreenLandscape)
        .Field("loginSubscreenPortrait", &mainMenu::loginSubscreenPortrait)
        .Field("loginSubscreenLandscape", &mainMenu::loginSubscreenLandscape)
        .Field("verificationScreenPortrait", &mainMenu::verificationScreenPortrait)
        .Field("verificationScreenLandscape", &mainMenu::verificationScreenLandscape)
        .Field("resetScreen", &mainMenu::resetScreen)
        .Field("profileButtonScreen", &mainMenu::profileButtonScreen)
        .Field("loadingScreen", &mainMenu::loadingScreen)
        .Field("logoutScreenPortrait", &mainMenu::logoutScreenPortrait)
        .Field("logoutScreenLandscape", &mainMenu::logoutScreenLandscape)
        .Field("landingScreenPortrait", &mainMenu::landingScreenPortrait)
        .Field("landingScreenLandscape", &mainMenu::landingScreenLandscape)
        .Field("popupInboxPortrait", &mainMenu::popupInboxPortrait)
        .Field("popupInboxLandscape", &mainMenu::popupInboxLandscape)
        .Field("deleteUserPopupPortrait", &mainMenu::deleteUserPopupPortrait)
        .Field("deleteUserPopupLandscape", &mainMenu::deleteUserPopupLandscape)
        .Field("screenFeedbackPortrait", &mainMenu::screenFeedbackPortrait)
        .Field("screenFeedbackLandscape", &mainMenu::screenFeedbackLandscape)
        .Field("popupInfoPortrait", &mainMenu::popupInfoPortrait)
        .Field("popupInfoLandscape", &mainMenu::popupInfoLandscape)
        .Field("errorPopup", &mainMenu::errorPopup)
        .Field("profileButtonWasActive", &mainMenu::profileButtonWasActive)
        .Field("m_landingScreenReady", &mainMenu::m_landingScreenReady);
}

// Works before Awake has run, because the search takes in inactive objects and caches what it
// finds. The result is null without a runtime or a menu, and the next call then searches again.
mainMenu* mainMenu::Instance() {
    if (s_instance) return s_instance.Get();
    if (auto* runtime = Engine::Runtime::Current())
        s_instance = runtime->FindObjectOfType<mainMenu>(/*includeInactive=*/true);
    return s_instance.Get();
}

bool mainMenu::IsLandscape() {
    return zirivaDadoSystem::IsLandscape();
}

bool mainMenu::IsPortrait() {
    return !IsLandscape();
}

// Do not keep the result across a turn: a pointer taken in portrait is the wrong form once Update
// has swapped. It is null when that form was not set in the scene, which SetActiveIfSet accepts.
Engine::GameObject* mainMenu::Pick(const ObjectRef& portrait, const ObjectRef& landscape) {
    return IsLandscape() ? landscape.Get() : portrait.Get();
}

Engine::GameObject* mainMenu::RegisterScreen() const {
    return Pick(registerScreenPortrait, registerScreenLandscape);
}
Engine::GameObject* mainMenu::SignupSubscreen() const {
    return Pick(signupSubscreenPortrait, signupSubscreenLandscape);
}
Engine::GameObject* mainMenu::LoginSubscreen() const {
    return Pick(loginSubscreenPortrait, loginSubscreenLandscape);
}
Engine::GameObject* mainMenu::VerificationScreen() const {
    return Pick(verificationScreenPortrait, verificationScreenLandscape);
}
Engine::GameObject* mainMenu::LandingScreen() const {
    return Pick(landingScreenPortrait, landingScreenLandscape);
}
Engine::GameObject* mainMenu::LogoutScreen() const {
    return Pick(logoutScreenPortrait, logoutScreenLandscape);
}
Engine::GameObject* mainMenu::DeleteUserPopup() const {
    return Pick(deleteUserPopupPortrait, deleteUserPopupLandscape);
}
Engine::GameObject* mainMenu::ScreenFeedback() const {
    return Pick(screenFeedbackPortrait, screenFeedbackLandscape);
}
Engine::GameObject* mainMenu::PopupInbox() const {
    return Pick(popupInboxPortrait, popupInboxLandscape);
}
popupInfoScreen* mainMenu::PopupInfo() const {
    return IsLandscape() ? popupInfoLandscape.Get() : popupInfoPortrait.Get();
}

// --- lifecycle

void mainMenu::Awake() {
    s_instance = this;
    ResetFunnelState();
    // Only a root object survives scene loads, so the whole canvas tree above us is kept.
    Engine::GameObject* root = &gameObject();
    while (root->parent()) root = root->parent();
    root->DontDestroyOnLoad();
    // The callback captures this, so the subscription is held in a member that OnDestroy can drop.
    m_sceneChanges =
        runtime().activeSceneChanged.Add([this](Engine::Scene* previous, Engine::Scene& next) {
            OnActiveSceneChanged(previous, next);
        });
}

// The landing form shown after a turn is in the same mode (landing or gate) and on the same slide.
void mainMenu::CarryLandingState(Engine::GameObject* from, Engine::GameObject* to) {
    // The old form must still be active here, which is why Update calls this before it swaps the
    // landing pair. After the swap activeSelf would be false and nothing would be carried over.
    if (!from || !to || !from->activeSelf()) return;
    auto* before = from->GetComponent<landingScreen>();
    auto* after = to->GetComponent<landingScreen>();
    if (!before || !after) return;
    after->isLandingScreen = before->isLandingScreen;
    after->isForcedGate = before->isForcedGate;
    auto* slides = before->slideCarousel.Get();
    auto* next = after->slideCarousel.Get();
    if (!slides || !next || slides->currentPanel() < 0) return;
    // Covers both states of the new carousel: startingPanel serves one that has no panels yet,
    // GoToPanel moves one that does. With slide 2 showing, both get 2.
    next->startingPanel = slides->currentPanel();
    if (next->panelCount() > 0) next->GoToPanel(slides->currentPanel(), false);
}

// Acts just on the frame where the orientation differs from the last one seen. The first frame has
// nothing to compare with, as m_wasLandscape is still empty, so it records the value and returns.
void mainMenu::Update() {
    const bool landscape = IsLandscape();
    const bool turned = m_wasLandscape && *m_wasLandscape != landscape;
    m_wasLandscape = landscape;
    if (!turned) return;
    // Moves visibility from the old form to the new one and leaves a hidden pair hidden. If either
    // form is missing nothing changes, so the user keeps the screen there is. activeSelf is the
    // object's own flag, so a subscreen under a hidden parent is swapped as well.
    const auto swap = [landscape](Engine::GameObject* portrait, Engine::GameObject* wide) {
        Engine::GameObject* before = landscape ? portrait : wide;
        Engine::GameObject* after = landscape ? wide : portrait;
        if (!before || !after || !before->activeSelf()) return;
        before->SetActive(false);
        after->SetActive(true);
    };
    // Subscreens first, so that a register screen shown anew shows the same subscreen.
    swap(loginSubscreenPortrait.Get(), loginSubscreenLandscape.Get());
    swap(signupSubscreenPortrait.Get(), signupSubscreenLandscape.Get());
    swap(registerScreenPortrait.Get(), registerScreenLandscape.Get());
    swap(verificationScreenPortrait.Get(), verificationScreenLandscape.Get());
    swap(logoutScreenPortrait.Get(), logoutScreenLandscape.Get());
    CarryLandingState(landscape ? landingScreenPortrait.Get() : landingScreenLandscape.Get(),
                      landscape ? landingScreenLandscape.Get() : landingScreenPortrait.Get());
    swap(landingScreenPortrait.Get(), landingScreenLandscape.Get());
    swap(popupInboxPortrait.Get(), popupInboxLandscape.Get());
    swap(deleteUserPopupPortrait.Get(), deleteUserPopupLandscape.Get());
    swap(screenFeedbackPortrait.Get(), screenFeedbackLandscape.Get());
    swap(popupInfoPortrait ? &popupInfoPortrait->gameObject() : nullptr,
         popupInfoLandscape ? &popupInfoLandscape->gameObject() : nullptr);
}

void mainMenu::OnDestroy() {
    m_sceneChanges.Reset();
    // Another menu may have taken the slot in its own Awake, and that entry must stay.
    if (s_instance == this) s_instance = nullptr;
}

// The three flags start at 1, so the funnel reports a successful, automatic login or an automatic
// skip until something else is written. The gate total is read from the settings instead, as it
// carries over from earlier sessions, and is 0 without a store.
void mainMenu::ResetFunnelState() {
    m_is_login_succeed = 1;
    m_numberOfLoginAttempts = 0;
    m_numberOfSignupAttempts = 0;
    m_numberOfResetPswdAttempts = 0;
    m_numberOfSignUpSuccess = 0;
    m_numberOfResetPswdSuccess = 0;
    m_numberOfConfirmationsAttempts = 0;
    m_numberOfPrivacyClicks = 0;
    m_numberOfTermsClicks = 0;
    m_is_automatic_login = 1;
    m_is_automatic_skip = 1;
    m_skip_source_screen.clear();
    const auto* settings = runtime().Find<Engine::SettingsStore>();
    m_total_forced_gates_shown = settings ? settings->GetInt(kTotalGatesShownKey, 0) : 0;
}

void mainMenu::OnActiveSceneChanged(Engine::Scene* previous, Engine::Scene& next) {
    // Build index 0 and below are ignored; scene 1, which MyToHubScreen loads, passes.
    if (next.buildIndex() <= 0) return;
    const std::string oldName =
        previous && !previous->name().empty() ? previous->name() : std::string("Replaced");
    Engine::Log::Debug("Scenes: " + oldName + ", " + next.name());
    ResetScreens();
    m_isNewScene = true;
    // One change is enough: without this, every later scene change would reset the screens again.
    m_sceneChanges.Reset();
}

// --- transitions

void mainMenu::ToLoginScreen() {
    if (auto* system = zirivaDadoSystem::Instance()) system->ShowLogin();
    SetActiveIfSet(VerificationScreen(), false);
    SetActiveIfSet(resetScreen.Get(), false);
}

void mainMenu::toSignupScreen() {
    SetActiveIfSet(resetScreen.Get(), false);
    SetActiveIfSet(RegisterScreen(), true);
    SetActiveIfSet(VerificationScreen(), false);
}

void mainMenu::ToVerificationScreen() {
    SetActiveIfSet(resetScreen.Get(), false);
    SetActiveIfSet(RegisterScreen(), false);
    SetActiveIfSet(VerificationScreen(), true);
}

void mainMenu::ToResetScreen() {
    SetActiveIfSet(resetScreen.Get(), true);
    SetActiveIfSet(RegisterScreen(), false);
    SetActiveIfSet(VerificationScreen(), false);
}

// The landing screen and the gate are one object in two modes. The mode is written before
// SetActive so that code run by the activation already reads the right one.
void mainMenu::SetLandingMode(bool isLanding) {
    auto* screen = LandingScreen();
    if (!screen) return;
    if (auto* landing = screen->GetComponent<landingScreen>()) landing->isLandingScreen = isLanding;
    screen->SetActive(true);
}

void mainMenu::ToLandingScreen() {
    SetLandingMode(true);
}

void mainMenu::ToGateScreen() {
    SetLandingMode(false);
}

void mainMenu::ShowSpinningWheel(bool show) {
    SetActiveIfSet(spinningWheel.Get(), show);
}

bool mainMenu::IsSpinningWheelActive() const {
    return spinningWheel && spinningWheel->activeInHierarchy();
}

void mainMenu::ToHubScreen(bool doFadeIn) {
    // While a fade is under way further calls return at once, with or without a fade of their own.
    // Otherwise the login events could be sent twice and the scene loaded twice.
    if (m_isTransitioning) return;
    if (!doFadeIn) {
        MyToHubScreen();
        return;
    }
    m_isTransitioning = true;
    StartRoutine(TransitionToHub());
}

Engine::Routine mainMenu::TransitionToHub() {
    if (splashAnimator) splashAnimator->gameObject().SetActive(true);
    co_await Engine::NextFrame();
    // The name is awaited first because normalizedTime belongs to whichever state is playing: an
    // earlier state that has finished would also report 1 and end the wait before the veil has
    // played. At 0.6 in the veil state the second wait goes on, at 1 it ends.
    co_await Engine::WaitUntil([this] { return VeilState().IsName(kVeilState); });
    co_await Engine::WaitUntil([this] { return VeilState().normalizedTime >= 1; });
    MyToHubScreen();
}

Engine::AnimatorStateInfo mainMenu::VeilState() const {
    // Without a veil in the scene there is nothing to wait for.
    return splashAnimator ? splashAnimator->GetCurrentAnimatorStateInfo(0)
                          : Engine::AnimatorStateInfo{.name = kVeilState, .normalizedTime = 1};
}

// A signed-in user is reported with a total_login_funnel event, anyone else with skip_login; a
// missing system counts as not signed in. Analytics and settings may both be absent without
// stopping the move into the hub.
void mainMenu::MyToHubScreen() {
    auto* system = zirivaDadoSystem::Instance();
    auto* analytics = AnalyticsManager::Instance();
    auto* settings = runtime().Find<Engine::SettingsStore>();
    if (system && system->user) {
        if (analytics) analytics->SetUserProperty("vozedo_id", system->user->email);
        total_login_funnel funnel;
        funnel.is_automatic_login = m_is_automatic_login;
        funnel.is_login_success = m_is_login_succeed;
        funnel.number_of_signup_success = m_numberOfSignUpSuccess;
        funnel.number_of_reset_pswd_success = m_numberOfResetPswdSuccess;
        funnel.login_attempts = m_numberOfLoginAttempts;
        funnel.signup_attempts = m_numberOfSignupAttempts;
        funnel.reset_pswd_attemts = m_numberOfResetPswdAttempts;
        funnel.number_of_confirmations_attempts = m_numberOfConfirmationsAttempts;
        funnel.number_of_privacy_clicks = m_numberOfPrivacyClicks;
        funnel.number_of_terms_clicks = m_numberOfTermsClicks;
        funnel.is_gate_active = zirivaDadoSystem::IsForceRegistration() ? 1 : 0;
        // Read before the key is set to 1 below, so a first login reports 0 and the next one 1. In
        // the other order the first would report 1 too.
        funnel.has_been_previously_logged =
            settings ? settings->GetInt(kPreviouslyLoggedKey, 0) : 0;
        if (analytics) analytics->EmitEvent(funnel);
        if (settings) {
            settings->SetInt(kPreviouslyLoggedKey, 1);
            settings->Save();
        }
        if (analytics) analytics->SetUserProperty(kPreviouslyLoggedKey, "1");
        // Called through a local copy, so an action that replaces onLoginAction does not pull
        // itself away while running.
        if (auto action = system->onLoginAction) action();
    } else {
        skip_login skip;
        skip.screen_source = m_skip_source_screen;
        skip.is_automatic = m_is_automatic_skip;
        if (analytics) analytics->EmitEvent(skip);
    }
    // The first entry loads scene 1, and OnActiveSceneChanged then clears the screens and sets
    // m_isNewScene. Later entries find that flag set and clear the screens here, without reloading
    // the scene.
    m_isTransitioning = false;
    if (m_isNewScene)
        ResetScreens();
    else
        runtime().LoadScene(1, Engine::LoadSceneMode::Single);
}

void mainMenu::ResetScreens() {
    if (splashAnimator) splashAnimator->gameObject().SetActive(false);
    SetActiveIfSet(RegisterScreen(), false);
    SetActiveIfSet(VerificationScreen(), false);
    SetActiveIfSet(resetScreen.Get(), false);
    SetActiveIfSet(loadingScreen.Get(), false);
    SetActiveIfSet(LandingScreen(), false);
    SetActiveIfSet(profileButtonScreen.Get(), profileButtonWasActive);
    // Comes after the screens are hidden, so play does not resume under a menu that still covers
    // it.
    if (auto* system = zirivaDadoSystem::Instance())
        if (auto action = system->unpauseGameInteraction) action();
}

}  // namespace Vantor
