/*
 * Runs one screen in two forms, chosen by isLandingScreen, each of which can also be forced. Every
 * show picks the try button, reads the forced flag, then sets the texts, reports the view and
 * shows or hides buttons. The button actions report how the screen was left and hand over to the
 * app system or the main menu. Meanwhile Update watches for a signed-in user, which closes the
 * screen, and for the back key.
 */
#include "app/signin/landingScreen.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

namespace {

void SetButtonActive(const Engine::Ref<Engine::Button>& button, bool active) {
    if (button) button->gameObject().SetActive(active);
}

// Takes the record by value so it can be moved on; without an analytics manager the event is
// dropped.
void Emit(auto record) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(record));
}

void ScreenView(const std::string& name) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->SetCurrentScreen(name);
}

bool IsUserValidated() {
    const auto* system = zirivaDadoSystem::Instance();
    return system && system->isUserValidated();
}

int TotalGates() {
    const auto* menu = mainMenu::Instance();
    return menu ? menu->m_total_forced_gates_shown : 0;
}

}  // namespace

void landingScreen::Describe(Engine::FieldSet<landingScreen>& f) {
    f.Field("signupButton", &landingScreen::signupButton)
        .Field("loginButton", &landingScreen::loginButton)
        .Field("inboxButton", &landingScreen::inboxButton)
        .Field("backButton", &landingScreen::backButton)
        .Field("tryButtonLastSlide", &landingScreen::tryButtonLastSlide)
        .Field("tryButtonAllSlides", &landingScreen::tryButtonAllSlides)
        .Field("isLandingScreen", &landingScreen::isLandingScreen)
        .Field("isAndroid", &landingScreen::isAndroid)
        .Field("UNLIMITED_ACCESS_LANDING", &landingScreen::UNLIMITED_ACCESS_LANDING)
        .Field("ACCESS_NEW_GAMES_LANDING", &landingScreen::ACCESS_NEW_GAMES_LANDING)
        .Field("NO_ADS_LANDING", &landingScreen::NO_ADS_LANDING)
        .Field("UNLIMITED_ACCESS_GATE", &landingScreen::UNLIMITED_ACCESS_GATE)
        .Field("ACCESS_NEW_GAMES_GATE", &landingScreen::ACCESS_NEW_GAMES_GATE)
        .Field("NO_ADS_LANDING_GATE", &landingScreen::NO_ADS_LANDING_GATE)
        .Field("unlimitedAccess", &landingScreen::unlimitedAccess)
        .Field("accessNewGames", &landingScreen::accessNewGames)
        .Field("noAds", &landingScreen::noAds)
        .Field("slideCarousel", &landingScreen::slideCarousel);
}

// --- lifecycle

void landingScreen::Awake() {
    // Both placements start hidden, and OnEnable reveals at most the chosen one. The last-slide
    // button is the default that ChooseTryButton keeps when no variant is configured.
    SetButtonActive(tryButtonLastSlide, false);
    SetButtonActive(tryButtonAllSlides, false);
    TryButton = tryButtonLastSlide.Get();
}

void landingScreen::Hook(const Engine::Ref<Engine::Button>& button,
                         void (landingScreen::*action)()) {
    if (!button) return;
    m_listening += button->onClick.Subscribe([this, action] { (this->*action)(); });
}

void landingScreen::Start() {
    // Drops earlier listeners first, so running this again cannot make one press act twice.
    m_listening.Reset();
    Hook(signupButton, &landingScreen::signupButtonAction);
    // Both placements are hooked: the one in use may change on a later show, after a new remote
    // configuration, and a try button without its action would do nothing when pressed. A scene
    // may use one button for both: it gets the action once.
    Hook(tryButtonLastSlide, &landingScreen::tryButtonAction);
    if (tryButtonAllSlides.Get() != tryButtonLastSlide.Get())
        Hook(tryButtonAllSlides, &landingScreen::tryButtonAction);
    Hook(loginButton, &landingScreen::loginButtonAction);
    Hook(backButton, &landingScreen::backButtonAction);
    Hook(inboxButton, &landingScreen::inboxButtonAction);
}

void landingScreen::OnEnable() {
    // The order matters: the selling lines and the report below both read isForcedGate, and the
    // visibility steps need TryButton already chosen.
    ChooseTryButton();
    isForcedGate = zirivaDadoSystem::IsForceRegistration();
    SetSellingLines();
    ReportScreenEnter();
    auto* system = zirivaDadoSystem::Instance();
    if (isLandingScreen) {
        SetButtonActive(inboxButton, false);
        SetButtonActive(backButton, false);
        SetButtonActive(TryButton, !isForcedGate);
    } else {
        // The gate form sits over a running game, so it pauses interaction here; backButtonAction
        // resumes it. The callback may be unset, hence the check.
        if (system && system->pauseGameInteraction) system->pauseGameInteraction();
        if (system) system->SetProfileButtonActive(false, false, true);
        SetButtonActive(TryButton, false);
        SetButtonActive(inboxButton, true);
        SetButtonActive(backButton, !isForcedGate);
    }
    if (slideCarousel && !slideCarousel->toggles.empty()) {
        const auto& toggles = slideCarousel->toggles;
        // Leaves only the first page toggle on: with three toggles, 1 and 2 go off, then 0 goes
        // on. Empty references are skipped.
        for (size_t i = 1; i < toggles.size(); ++i)
            if (toggles[i]) toggles[i]->SetIsOn(false);
        if (toggles[0]) toggles[0]->SetIsOn(true);
    }
}

void landingScreen::OnDisable() {
    // Undoes the lock set by tryButtonAction, so the buttons can be pressed on the next show.
    SetButtonsInteractable(true);
}

void landingScreen::Update() {
    auto* system = zirivaDadoSystem::Instance();
    // A user can appear while this screen is up, for example when a sign-in completes elsewhere.
    // The return keeps the back key from acting on a screen that has just been closed.
    if (system && system->user) {
        gameObject().SetActive(false);
        auto* menu = mainMenu::Instance();
        if (menu && !menu->IsTransitioning()) menu->MyToHubScreen();
        return;
    }
    // The key counts only while the back button is visible, so a forced gate, which hides that
    // button, cannot be left this way. An open inbox popup also keeps the key from closing the
    // gate beneath it.
    if (AppServices::BackKeyPressedThisFrame(*this) && backButton &&
        backButton->gameObject().activeInHierarchy()) {
        const auto* menu = mainMenu::Instance();
        auto* inbox = menu ? menu->PopupInbox() : nullptr;
        if (!inbox || !inbox->activeInHierarchy()) backButtonAction();
    }
}

// --- choices made on each show

void landingScreen::ChooseTryButton() {
    // An empty value keeps the current button and reports "last_slide"; "true" picks the
    // all-slides button; any other text picks the last-slide one.
    const std::string variant = zirivaDadoSystem::GetRemoteConfigString("skip_variant_all_slides");
    std::string property = "last_slide";
    if (tryButtonAllSlides && !variant.empty()) {
        const bool allSlides = variant == "true";
        auto* chosen = allSlides ? tryButtonAllSlides.Get() : tryButtonLastSlide.Get();
        auto* other = allSlides ? tryButtonLastSlide.Get() : tryButtonAllSlides.Get();
        // The variant can change between shows, so the button not chosen is hidden or both could
        // stay visible. The comparison protects a scene that uses one button for both.
        if (other && other != chosen) other->gameObject().SetActive(false);
        TryButton = chosen;
        if (allSlides) property = "all_slides";
    }
    if (auto* analytics = AnalyticsManager::Instance())
        analytics->SetUserProperty("skip_variant", property);
}

void landingScreen::SetSellingLines() {
    // The gate texts appear only when registration is forced and isAndroid is false; a forced
    // screen with isAndroid set keeps the landing texts.
    const bool landingTexts = !isForcedGate || isAndroid;
    const auto set = [](const Engine::Ref<Engine::RichTextLabel>& label, const Engine::Term& term) {
        if (label) label->text = zirivaDadoSystem::GetTranslation(term.key);
    };
    set(unlimitedAccess, landingTexts ? UNLIMITED_ACCESS_LANDING : UNLIMITED_ACCESS_GATE);
    set(accessNewGames, landingTexts ? ACCESS_NEW_GAMES_LANDING : ACCESS_NEW_GAMES_GATE);
    set(noAds, landingTexts ? NO_ADS_LANDING : NO_ADS_LANDING_GATE);
}

void landingScreen::ReportScreenEnter() {
    // An unforced landing is a plain screen view. A forced landing or either kind of gate is
    // reported as "Gate" with a gate_shown event.
    if (isLandingScreen && !isForcedGate) {
        ScreenView(m_screenName);
        return;
    }
    auto* menu = mainMenu::Instance();
    if (isForcedGate && menu) {
        // Counted before the event is built, so the event includes this show: a total of 4 becomes
        // 5 in the menu, in the settings and in the event. Unforced gates report the total without
        // raising it.
        ++menu->m_total_forced_gates_shown;
        if (auto* settings = runtime().Find<Engine::SettingsStore>()) {
            settings->SetInt(mainMenu::kTotalGatesShownKey, menu->m_total_forced_gates_shown);
            settings->Save();
        }
    }
    ScreenView("Gate");
    SendGateShownAnalytic(isForcedGate ? 1 : 0, TotalGates(), isLandingScreen ? 0 : 1,
                          IsUserValidated() ? 1 : 0, IsForcedLanding() ? 1 : 0);
}

// --- analytics

void landingScreen::SendAnalytic(const std::string& str0) {
    landing_custom evt;
    evt.custom_param = str0;
    Emit(evt);
}

void landingScreen::SendGateShownAnalytic(int isForced, int totalGates, int isInsideGame,
                                          int is_user_logged, int isGateLanding) {
    gate_shown evt;
    evt.is_forced = isForced;
    evt.total_forced_gates_shown = totalGates;
    evt.is_inside_game = isInsideGame;
    evt.is_user_logged = is_user_logged;
    evt.is_gate_landing = isGateLanding;
    Emit(evt);
}

void landingScreen::sendLandingExit(const std::string& reason) {
    // Uses the same split as ReportScreenEnter, so a show reported as a landing ends with
    // landing_exit and one reported as a gate ends with gate_closed.
    if (isLandingScreen && !isForcedGate) {
        landing_exit evt;
        evt.exit_reason = reason;
        Emit(evt);
        return;
    }
    gate_closed evt;
    evt.is_forced = isForcedGate ? 1 : 0;
    evt.total_forced_gates_shown = TotalGates();
    evt.closing_reason = reason;
    evt.is_gate_landing = IsForcedLanding() ? 1 : 0;
    Emit(evt);
}

// --- buttons

void landingScreen::SetButtonsInteractable(bool interactable) {
    // Covers only the try button in use; the back and inbox buttons keep their state.
    for (auto* b : {signupButton.Get(), TryButton.Get(), loginButton.Get()})
        if (b) b->interactable = interactable;
}

void landingScreen::signupButtonAction() {
    gameObject().SetActive(false);
    sendLandingExit("SignUp");
    if (auto* system = zirivaDadoSystem::Instance()) system->ShowSignUp();
}

void landingScreen::loginButtonAction() {
    gameObject().SetActive(false);
    sendLandingExit("Login");
    if (auto* system = zirivaDadoSystem::Instance()) system->ShowLogin();
}

void landingScreen::tryButtonAction() {
    // The skip choice is stored before the move to the hub starts.
    zirivaDadoSystem::SetSkipLogin(true);
    sendLandingExit("Skip");
    auto* menu = mainMenu::Instance();
    if (menu) {
        menu->m_is_automatic_skip = 0;
        menu->m_skip_source_screen = m_screenName;
    }
    // Blocks a second press while the hub is being opened; OnDisable lifts the block.
    SetButtonsInteractable(false);
    if (menu) menu->ToHubScreen(true);
}

// Serves both the back button and the back key. It builds its own gate_closed event, with the
// forced flag read afresh and the landing flag fixed at 0, instead of going through
// sendLandingExit.
void landingScreen::backButtonAction() {
    auto* system = zirivaDadoSystem::Instance();
    if (system) system->SetProfileButtonActive(true, false, false);
    gate_closed evt;
    evt.is_forced = zirivaDadoSystem::IsForceRegistration() ? 1 : 0;
    evt.total_forced_gates_shown = TotalGates();
    evt.closing_reason = "BackAction";
    evt.is_gate_landing = 0;
    Emit(evt);
    gameObject().SetActive(false);
    // Resumes last, once the gate is hidden, to balance the pause made in OnEnable.
    if (system && system->unpauseGameInteraction) system->unpauseGameInteraction();
}

void landingScreen::inboxButtonAction() {
    ScreenView("inbox");
    // This screen stays active under the popup, which is why Update checks the popup before acting
    // on the back key.
    if (auto* menu = mainMenu::Instance()) SetActiveIfSet(menu->PopupInbox(), true);
}

// --- the carousel's logo

void ScrollLandingControl::Awake() {
    if (carousel)
        m_centred = carousel->onPanelCentered.Subscribe(
            [this](int id0, int id1) { onPanelCentered(id0, id1); });
}

void ScrollLandingControl::onPanelCentered(int id0, int /*id1*/) {
    // Panel indices count from zero: centring 2 shows the logo, 3 hides it, and moving back to 2
    // shows it again.
    if (m_vnLogo) m_vnLogo->SetActive(id0 != 3);
}

}  // namespace Vantor
