/*
 * Plays an intro video while the app system starts, then moves on to the hub, landing or
 * verification screen. Awake picks the video by the screen's proportions, and Update waits for the
 * system to be initialised before choosing a destination. The choice is passed as a callback to
 * TransitionRoutine, which runs it after the video and the menu's veil animation have finished.
 * m_inProcess marks that a transition has begun and keeps Update from starting a second.
 */
#include "app/core/loadingScreen.h"

#include <algorithm>

#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/Device.h"

namespace Vantor {

void loadingScreen::Describe(Engine::FieldSet<loadingScreen>& f) {
    f.Field("videoPortrait", &loadingScreen::videoPortrait)
        .Field("videoLandscape", &loadingScreen::videoLandscape)
        .Field("videoPortraitFoldz", &loadingScreen::videoPortraitFoldz)
        .Field("videoPortrailUnfoldz", &loadingScreen::videoPortrailUnfoldz)
        .Field("videoLandscapeFoldz", &loadingScreen::videoLandscapeFoldz)
        .Field("videoLandscapeUnfoldz", &loadingScreen::videoLandscapeUnfoldz);
}

// Longer side over shorter, so turning the device does not change the result: 1080 by 2400 and
// 2400 by 1080 both give about 2.22. An unknown or zero-sized screen gives 1, which
// CurrentProportion puts in the Unfoldz group.
float loadingScreen::GetAspectRatio() const {
    const auto* device = runtime().Find<Engine::Device>();
    if (!device) return 1;
    const auto screen = device->Screen();
    const float longer = static_cast<float>(std::max(screen.width, screen.height));
    const float shorter = static_cast<float>(std::min(screen.width, screen.height));
    return shorter > 0 ? longer / shorter : 1;
}

bool loadingScreen::IsLandscape() {
    return mainMenu::IsLandscape();
}

bool loadingScreen::IsPortrait() {
    return mainMenu::IsPortrait();
}

Engine::GameObject* loadingScreen::PopupInbox() const {
    const auto* menu = mainMenu::Instance();
    return menu ? menu->PopupInbox() : nullptr;
}

// Both limits are strict, so ratios from 1.4 to 2.2 inclusive are Ordinary. A 1920 by 1080 screen
// gives about 1.78 and is Ordinary; 2400 by 1080 gives about 2.22 and is Foldz.
loadingScreen::Proportion loadingScreen::CurrentProportion() const {
    const float r = GetAspectRatio();
    if (r > 2.2f) return Proportion::Foldz;
    if (r < 1.4f) return Proportion::Unfoldz;
    return Proportion::Ordinary;
}

// Returns the object set for the current proportion, with no fallback to videoPortrait when a
// Foldz or Unfoldz field is unset. Callers must therefore handle null, as Awake does.
Engine::GameObject* loadingScreen::GetVideoPortrait() const {
    switch (CurrentProportion()) {
        case Proportion::Foldz:
            return videoPortraitFoldz.Get();
        case Proportion::Unfoldz:
            return videoPortrailUnfoldz.Get();
        case Proportion::Ordinary:
            break;
    }
    return videoPortrait.Get();
}

Engine::GameObject* loadingScreen::GetVideoLandscape() const {
    switch (CurrentProportion()) {
        case Proportion::Foldz:
            return videoLandscapeFoldz.Get();
        case Proportion::Unfoldz:
            return videoLandscapeUnfoldz.Get();
        case Proportion::Ordinary:
            break;
    }
    return videoLandscape.Get();
}

// --- lifecycle

void loadingScreen::Awake() {
    if (auto* menu = mainMenu::Instance()) SetActiveIfSet(menu->LandingScreen(), false);
    // The portrait set serves every orientation.
    auto* video = GetVideoPortrait();
    if (!video) {
        Engine::Log::Warning("loadingScreen: no intro video object for this screen");
        return;
    }
    // Inactive children are included because the video object may still be switched off here; it
    // is activated just below. If no player is found, TransitionRoutine skips the intro.
    m_videoPlayer = video->GetComponentInChildren<Engine::VideoPlayer>(/*includeInactive=*/true);
    video->SetActive(true);
}

void loadingScreen::Start() {
    if (auto* analytics = AnalyticsManager::Instance())
        analytics->SetCurrentScreen(gameObject().name());
}

void loadingScreen::Update() {
    const auto* system = zirivaDadoSystem::Instance();
    // Nothing in these methods sets m_inProcess back to false, so after a transition has begun
    // Update stays idle.
    if (!system || !system->IsInit() || m_inProcess) return;
    if (system->user) {
        // A verified user goes straight to the hub unless an email link is pending; in that case
        // ToLandingOrHub decides.
        if (system->user->emailVerified && zirivaDadoSystem::GetPendingEmailLink().empty())
            TransitionToScreen([this] { toHubScreen(); });
        else
            ToLandingOrHub();
        return;
    }
    // Without a user the choice is made once, on the first update after initialisation.
    if (m_checkedCredentials) return;
    m_checkedCredentials = true;
    ToLandingOrHub();
}

// The order of the tests sets the priority. Skipping login leads to the hub unless registration is
// forced. A pending email link comes next, but only with nobody signed in, so it wins over forced
// registration. A signed-in user with an unverified address and a pending link falls through to
// the sign-up or landing case.
void loadingScreen::ToLandingOrHub() {
    const auto* system = zirivaDadoSystem::Instance();
    const bool forced = zirivaDadoSystem::IsForceRegistration();
    if (zirivaDadoSystem::GetSkipLogin() && !forced) {
        TransitionToScreen([] {
            auto* menu = mainMenu::Instance();
            if (menu && !menu->IsTransitioning()) menu->MyToHubScreen();
        });
    } else if ((!system || !system->user) && !zirivaDadoSystem::GetPendingEmailLink().empty()) {
        TransitionToScreen([this] { ToVerificationScreen(); });
    } else if (forced) {
        TransitionToScreen([this] { ToTrySignUpScreen(); });
    } else {
        TransitionToScreen([this] { ToLandingScreen(); });
    }
}

// --- the transition

void loadingScreen::TransitionToScreen(std::function<void()> screenToLoad) {
    StartRoutine(TransitionRoutine(std::move(screenToLoad)));
}

// The callback is taken by value so that the coroutine frame owns it across the waits; a reference
// would dangle once TransitionToScreen had returned.
Engine::Routine loadingScreen::TransitionRoutine(std::function<void()> screenToLoad) {
    m_inProcess = true;
    if (auto* video = m_videoPlayer.Get()) {
        // Preparing is done when it returns: a clip that cannot open (missing or broken file)
        // would otherwise hold the user on the loading screen for ever.
        video->Prepare();
        if (video->IsPrepared()) {
            video->Play();
            // Testing m_videoPlayer as well ends the wait if the player is destroyed during
            // playback.
            co_await Engine::WaitWhile(
                [this] { return m_videoPlayer && m_videoPlayer->IsPlaying(); });
        } else {
            Engine::Log::Warning("loadingScreen: the intro video could not be prepared; going on");
        }
    }
    if (auto* menu = mainMenu::Instance()) m_veil = menu->splashAnimator;
    if (m_veil) {
        m_veil->gameObject().SetActive(true);
        // The predicates capture only `this`: GCC 12 destroys a lambda temporary made inside a
        // co_await expression twice, which for a captured Ref releases its target's token twice.
        co_await Engine::WaitUntil([this] {
            // Waits for the animator to enter the veil state first. Otherwise the next wait could
            // read the progress of the state before it, which may already be at 1, and end too
            // early. A veil that has gone ends both waits.
            return !m_veil || m_veil->GetCurrentAnimatorStateInfo(0).IsName(mainMenu::kVeilState);
        });
        co_await Engine::WaitUntil([this] {
            // A normalizedTime of 1 means the state has played through once.
            return !m_veil || m_veil->GetCurrentAnimatorStateInfo(0).normalizedTime >= 1;
        });
    }
    screenToLoad();
}

// --- destinations

void loadingScreen::HideVeil() {
    const auto* menu = mainMenu::Instance();
    if (menu && menu->splashAnimator) menu->splashAnimator->gameObject().SetActive(false);
}

// Unlike the landing and verification routes, this one leaves the veil and this object active.
void loadingScreen::toHubScreen() {
    auto* menu = mainMenu::Instance();
    if (menu && !menu->IsTransitioning()) menu->MyToHubScreen();
}

// SetDisableSkip is called before the menu opens the landing screen. Deactivating this object
// comes last, because the method runs from a routine that belongs to it.
void loadingScreen::ToLandingScreen() {
    HideVeil();
    if (auto* system = zirivaDadoSystem::Instance())
        system->SetDisableSkip(zirivaDadoSystem::IsForceRegistration());
    if (auto* menu = mainMenu::Instance()) menu->ToLandingScreen();
    gameObject().SetActive(false);
}

// Shares the landing route; the forced registration that leads here reaches the system through
// SetDisableSkip.
void loadingScreen::ToTrySignUpScreen() {
    ToLandingScreen();
}

void loadingScreen::ToVerificationScreen() {
    HideVeil();
    if (auto* system = zirivaDadoSystem::Instance()) {
        system->SetDisableSkip(zirivaDadoSystem::IsForceRegistration());
        // Set before the menu opens the verification screen, so the value is already in place when
        // that screen is shown.
        system->SetFromLoading(1);
    }
    if (auto* menu = mainMenu::Instance()) menu->ToVerificationScreen();
    gameObject().SetActive(false);
}

// Polls until the menu exists and reports its landing screen ready, then opens it. Deactivating
// the object afterwards stops further updates, so the screen is opened once per activation.
void waitForLandingScreen::Update() {
    auto* menu = mainMenu::Instance();
    if (!menu || !menu->m_landingScreenReady) return;
    menu->ToLandingScreen();
    gameObject().SetActive(false);
}

}  // namespace Vantor
