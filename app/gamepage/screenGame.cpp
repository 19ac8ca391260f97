/*
 * Runs one game's page from opening to closing. Enabling it leads to Open, which places the page
 * to the side, quiets the opener and reports the visit; the next Update starts the slide, and
 * AnimInEnded completes it. Closing goes through backButtonAction and AnimOutEnded. Three flags
 * carry the state: m_newOpen separates a real opening from a return, m_pendingTween hands the
 * slide from Open to Update, and m_animInEnded lets back through. Game data, name and link must be
 * set before activation, because Open reads them.
 */
#include "app/gamepage/screenGame.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppDependencies.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/GamePageHost.h"
#include "app/gamepage/GamePageLinks.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/gamepage/videoStream.h"
#include "app/games/CatalogueExtensions.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/engine/ui/Tween.h"

namespace Vantor {

namespace UiGeometry = Engine::UiGeometry;

// The strings are the keys scene files use for these fields. The name, link and game data are
// absent because the hub fills them at run time.
void screenGame::Describe(Engine::FieldSet<screenGame>& f) {
    f.Field("backButton", &screenGame::backButton);
    f.Field("zoomScreen", &screenGame::zoomScreen);
    f.Field("buttonPlay", &screenGame::buttonPlay);
    f.Field("buttonDownload", &screenGame::buttonDownload);
    f.Field("buttonRemindMe", &screenGame::buttonRemindMe);
    f.Field("buttonDownloadWheel", &screenGame::buttonDownloadWheel);
    f.Field("topVideo", &screenGame::topVideo);
    f.Field("videoScreenshots", &screenGame::videoScreenshots);
    f.Field("icon", &screenGame::icon);
    f.Field("topRating", &screenGame::topRating);
    f.Field("nameGame", &screenGame::nameGame);
    f.Field("nameVideoCategory", &screenGame::nameVideoCategory);
    f.Field("nameInfoCategory", &screenGame::nameInfoCategory);
    f.Field("developerName", &screenGame::developerName);
    f.Field("rating", &screenGame::rating);
    f.Field("appSize", &screenGame::appSize);
    f.Field("languageList", &screenGame::languageList);
    f.Field("gameDescription", &screenGame::gameDescription);
    f.Field("screenshotObject", &screenGame::screenshotObject);
    f.Field("m_pendingTweenCancel", &screenGame::m_pendingTweenCancel);
}

// Looks for the button among inactive children too, so a holder that starts hidden is still wired.
// A missing holder or button is skipped without an error.
void screenGame::BindButton(const ObjectRef& holder, std::function<void()> action) {
    auto* button = holder ? holder->GetComponentInChildren<Engine::Button>(true) : nullptr;
    if (!button) return;
    m_listening += button->onClick.Subscribe(std::move(action));
}

void screenGame::Awake() {
    // Inactive children are included, and the order matters: ReportEndOfBody takes the first
    // scroll area found as the page body.
    for (auto* scroll : gameObject().GetComponentsInChildren<Engine::ScrollRect>(true))
        m_scrollRects.emplace_back(scroll);
    for (auto* video : gameObject().GetComponentsInChildren<videoStream>(true))
        m_videos.emplace_back(video);
    BindButton(backButton, Engine::BindWeak(*this, [this] { backButtonAction(true); }));
    BindButton(buttonPlay, Engine::BindWeak(*this, [this] { LaunchGame("Play"); }));
    BindButton(buttonDownload, Engine::BindWeak(*this, [this] { LaunchGame("Download"); }));
    BindButton(buttonRemindMe, Engine::BindWeak(*this, [this] { LaunchGame("PreRegister"); }));
}

void screenGame::OnEnable() {
    Open();
}

// Runs on each enabling. The part before the m_newOpen test also runs on a return from the
// screenshot viewer; the rest runs once per opening.
void screenGame::Open() {
    auto* system = zirivaDadoSystem::Instance();
    if (system) system->SetProfileButtonActive(false);
    if (gameDescription) {
        const GameTranslation* translation =
            m_gameData ? GameExtensions::GetTranslation(*m_gameData) : nullptr;
        gameDescription->text = translation ? translation->description.value_or("") : "";
    }
    if (buttonDownloadWheel) buttonDownloadWheel->SetActive(false);
    // On a return the page must keep its scroll position and place, and must not report a second
    // visit.
    if (!m_newOpen) return;

    for (auto& scroll : m_scrollRects) {
        if (!scroll) continue;
        // Vertical 1 is the top and 0 the end, which is how ReportEndOfBody reads it as well.
        scroll->SetVerticalNormalizedPosition(1);
        scroll->SetHorizontalNormalizedPosition(0);
    }
    // Until AnimInEnded sets this again, backButtonAction ignores every back.
    m_animInEnded = false;
    auto* hub = GamePageHost::Find();
    if (hub) {
        hub->DisableVideos();
        hub->DisableInput();
    }
    m_pendingTween = true;
    // With the slide cancelled the page stays where it is; otherwise it waits kSlideDistance to
    // the side at its present height until Update starts the tween.
    if (!m_pendingTweenCancel) {
        const float y = UiGeometry::LocalPosition(gameObject()).y;
        UiGeometry::SetLocalPosition(gameObject(), {kSlideDistance, y});
    }

    AnalyticsManager::Instance()->SetCurrentScreen(kScreenPrefix + gameName);
    vn_game_present present;
    present.placement = kPlacement;
    present.game_name = gameName;
    present.is_comming_soon = m_gameData && m_gameData->commingSoon ? 1 : 0;
    present.is_preregistration_available =
        m_gameData && m_gameData->preRegistrationAvailable ? 1 : 0;
    if (system) {
        present.dynamic_link_game_promoted = GamePage::GetURLParam(dynamicLink, "gamePromoted");
        present.campaign_id = GamePage::GetURLParam(dynamicLink, "utm_campaign");
    }
    AnalyticsManager::Instance()->EmitEvent(std::move(present));

    for (auto& video : m_videos)
        if (video) video->Play();
    UpdateGameState();
    // Cleared last, and set again only by AnimOutEnded, so enabling the page in between counts as
    // a return.
    m_newOpen = false;
}

void screenGame::StartSlideIn() {
    m_pendingTween = false;
    // The cancel flag serves one opening. AnimInEnded is called directly because no tween will do
    // it, and without it back would stay blocked.
    if (m_pendingTweenCancel) {
        m_pendingTweenCancel = false;
        AnimInEnded();
        return;
    }
    Engine::Tweens::LocalMoveX(gameObject(), 0, kSlideTime)
        .SetEase(Engine::Ease::InQuart)
        .OnComplete(Engine::BindWeak(*this, [this] { AnimInEnded(); }));
}

void screenGame::Update() {
    if (m_pendingTween) StartSlideIn();
    auto* hub = GamePageHost::Find();
    // A popup takes the back key first. With no opener found, no popup is assumed and the page
    // closes.
    if (AppServices::BackKeyPressedThisFrame(*this) && !(hub && hub->IsPopupEnabled()))
        backButtonAction(true);
    ReportEndOfBody();
}

void screenGame::ReportEndOfBody() {
    if (m_scrollRects.empty() || !m_scrollRects.front()) return;
    const float position = m_scrollRects.front()->verticalNormalizedPosition();
    if (!allowSendingEndReachAnalytic) {
        if (position > kEndRearmed) allowSendingEndReachAnalytic = true;
        return;
    }
    // Without the app system nothing is counted and the report stays armed.
    if (position > kEndReached || !zirivaDadoSystem::Instance()) return;
    ++endOfScrollTimesREached;
    end_of_vertical_scroll_reached event;
    event.game = gameName;
    event.times_reached_session = endOfScrollTimesREached;
    event.is_user_validated = GamePage::IsUserValidated(*this) ? 1 : 0;
    AnalyticsManager::Instance()->EmitEvent(std::move(event));
    allowSendingEndReachAnalytic = false;
}

void screenGame::OnApplicationFocus(bool hasFocus) {
    if (hasFocus) UpdateGameState();
}

// Chooses the action button from the game's flags. A released game, or no game data, shows Play; a
// coming-soon game with pre-registration shows the reminder button; one without it shows neither.
void screenGame::UpdateGameState() {
    const bool comingSoon = m_gameData && m_gameData->commingSoon;
    const bool preRegister = comingSoon && m_gameData->preRegistrationAvailable;
    if (buttonPlay) buttonPlay->SetActive(!comingSoon);
    if (buttonDownload) buttonDownload->SetActive(false);
    if (buttonRemindMe) buttonRemindMe->SetActive(preRegister);
}

// buttonType only labels the report; each button opens the same dynamicLink. The report is sent
// before the link is opened, and without the app system it still goes out but no link opens.
void screenGame::LaunchGame(const std::string& buttonType) {
    // A visible wheel blocks further presses, so they are neither reported nor opened.
    if (buttonDownloadWheel && buttonDownloadWheel->activeSelf()) return;
    auto* system = zirivaDadoSystem::Instance();
    download_play_button event;
    event.button_type = buttonType;
    event.game_name = gameName;
    if (system) {
        event.is_user_validated = GamePage::IsUserValidated(*this) ? 1 : 0;
        event.is_app_installed = GamePage::IsAppInstalled(*this, gameName) ? 1 : 0;
        event.dynamic_link_game_promoted = GamePage::GetURLParam(dynamicLink, "gamePromoted");
        event.campaign_id = GamePage::GetURLParam(dynamicLink, "utm_campaign");
    }
    AnalyticsManager::Instance()->EmitEvent(std::move(event));
    if (system) GamePage::OpenURL(GamePage::AddVendorIDToURL(*this, dynamicLink));
}

void screenGame::backButtonAction(bool animate) {
    if (!m_animInEnded) return;
    // A second back while sliding out must not finish the closing twice.
    m_animInEnded = false;
    // The opener was hidden when the page covered it, so it must be back before the page slides
    // away and uncovers it.
    if (auto* hub = GamePageHost::Find()) hub->ShowElement();
    for (auto& video : m_videos)
        if (video) video->Pause();
    // Without animation the closing finishes within this call.
    if (!animate) {
        AnimOutEnded();
        return;
    }
    Engine::Tweens::LocalMoveX(gameObject(), kSlideDistance, kSlideTime)
        .SetEase(Engine::Ease::OutCubic)
        .OnComplete(Engine::BindWeak(*this, [this] { AnimOutEnded(); }));
}

// Each reference is tested first, as a copy may already be gone. Emptying the list keeps a later
// call from going through the same copies again.
void screenGame::ClearScreenshotCopies() {
    for (auto& clone : screenshotClonList)
        if (clone) runtime().Destroy(clone.Get());
    screenshotClonList.clear();
}

void screenGame::AnimOutEnded() {
    ClearScreenshotCopies();
    gameObject().SetActive(false);
    // Makes the next activation a full opening; otherwise Open would return early and the page
    // would neither slide in nor report.
    m_newOpen = true;
    if (auto* hub = GamePageHost::Find()) hub->EnableInput();
    RefreshProfileButton();
}

void screenGame::AnimInEnded() {
    m_animInEnded = true;
    if (auto* hub = GamePageHost::Find()) hub->HideElement();
    RefreshProfileButton();
}

// Refills the shared viewer for this game and then shows it. The index is remembered even when no
// viewer can be opened.
void screenGame::OpenScreenshots(int index) {
    lastOpenedScreenshot = index;
    auto* hub = GamePageHost::Find();
    if (!hub || !m_gameData) return;
    auto* viewer = hub->ScreenshotsViewer(m_gameData->portrait);
    if (!viewer) return;
    auto* snap = viewer->gameObject().GetComponentInChildren<Engine::ScrollSnap>(true);

    const GameTranslation* translation = GameExtensions::GetTranslation(*m_gameData);
    // The viewer is reused: nothing of the game it showed last may stay.
    GamePageHost::ClearVideo(viewer->videoScreenshots.Get());
    // A game without a stream leaves the player cleared.
    if (translation && translation->videoStreamUrl && viewer->videoScreenshots)
        hub->PlayCachedVideo(*viewer->videoScreenshots, *translation->videoStreamUrl);

    auto* panel = viewer->screenshotZoomItem.Get();
    auto* dot = viewer->screenshotDotItem.Get();
    const List<Text> none;
    const auto& shots = translation ? translation->screenshotPaths : none;
    if (panel) {
        if (auto* image = panel->GetComponentInChildren<InternetImage>(true)) image->url.clear();
        // The scene's own panel and dot show the first screenshot and serve as templates for the
        // rest, so without screenshots they are hidden, not destroyed.
        panel->SetActive(!shots.empty());
    }
    if (dot) dot->SetActive(!shots.empty());
    for (size_t i = 0; panel && i < shots.size(); ++i) {
        auto* shown = panel;
        // Three screenshots keep the original for index 0 and add panels with suffixes _2 and _3
        // and dots with _1 and _2. All copies go into the viewer's list, which its OnDisable
        // destroys.
        if (i >= 1) {
            shown = runtime().Instantiate(*panel, panel->parent());
            shown->SetName(panel->name() + "_" + std::to_string(i + 1));
            viewer->screenshotZoomClonList.emplace_back(shown);
            if (dot) {
                auto* dotCopy = runtime().Instantiate(*dot, dot->parent());
                dotCopy->SetName(dotCopy->name() + "_" + std::to_string(i));
                viewer->screenshotZoomClonList.emplace_back(dotCopy);
            }
        }
        if (auto* image = shown->GetComponentInChildren<InternetImage>(true))
            image->SetUrl(shots[i]);
    }

    std::vector<Engine::Toggle*> toggles;
    if (auto* parent = viewer->ToggleParent())
        toggles = parent->GetComponentsInChildren<Engine::Toggle>(true);
    // A dot left on from the last game would be taken by SelectedPanel for the current panel.
    // Switching off without notifying keeps the toggles' listeners from running.
    for (auto* toggle : toggles) toggle->SetIsOnWithoutNotify(false);
    if (snap) {
        // When the widget has no toggle list, this is the only place the index is handed to it.
        snap->startingPanel = index;
        // The dots made for this game join the widget's own list, one per panel.
        if (!snap->toggles.empty()) {
            snap->toggles.assign(toggles.begin(), toggles.end());
            snap->Setup();
            snap->GoToPanel(index, false);
        }
    }
    // Activation comes after the dots are copied, because the viewer counts its panels from the
    // toggles present once it is enabled.
    viewer->gameObject().SetActive(true);
    RefreshProfileButton();
}

void screenGame::OnZoomScreenshots() {
    if (zoomScreen) zoomScreen->SetActive(true);
}

void screenGame::RefreshProfileButton() const {
    if (auto* hub = GamePageHost::Find()) hub->RefreshProfileButton();
}

}  // namespace Vantor
