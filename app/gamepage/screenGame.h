#pragma once
// The game page: one catalogue game's details, videos, screenshots and action button. The hub
// fills the page and activates it; the page then slides in over the hub (which it hides and
// silences once it covers it), reports what the user does, and slides out again on back.
//
// Lifecycle: closed (inactive) -> sliding in (back ignored) -> open -> sliding out -> closed.
// Re-enabling an open page (after the screenshot viewer) only refreshes its description.

#include <functional>
#include <string>
#include <vector>

#include "app/games/CatalogueRecords.h"
#include "app/games/InternetImage.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor::Engine {
class ScrollRect;
}

namespace Vantor {

class videoStream;

class screenGame : public Engine::Component {
  public:
    using LabelRef = Engine::Ref<Engine::Label>;
    using ObjectRef = Engine::Ref<Engine::GameObject>;

    static constexpr float kSlideDistance = 1800;
    static constexpr float kSlideTime = 0.6f;
    static constexpr float kEndReached = 0.05f;
    static constexpr float kEndRearmed = 0.4f;
    static constexpr const char* kScreenPrefix = "Screen_game_";
    static constexpr const char* kPlacement = "VOZedo Screen Game";

    static void Describe(Engine::FieldSet<screenGame>& f);

    void SetupGameData(const Game* game) { m_gameData = game; }
    const Game* GameData() const { return m_gameData; }

    void backButtonAction(bool animate);
    void OpenScreenshots(int index);
    void OnZoomScreenshots();
    void AnimInEnded();
    void AnimOutEnded();
    void UpdateGameState();
    // buttonType: "Play", "Download" or "PreRegister".
    void LaunchGame(const std::string& buttonType);

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnApplicationFocus(bool hasFocus) override;

    // --- set in the scene
    ObjectRef backButton, zoomScreen, buttonPlay, buttonDownload, buttonRemindMe,
        buttonDownloadWheel;
    Engine::Ref<Engine::VideoPlayer> topVideo, videoScreenshots;
    Engine::Ref<InternetImage> icon;
    LabelRef topRating, nameGame, nameVideoCategory, nameInfoCategory, developerName, rating,
        appSize, languageList, gameDescription;
    ObjectRef screenshotObject;
    bool m_pendingTweenCancel = false;

    // --- filled by the hub
    std::string gameName, dynamicLink, appIdIOS, urlScheme;
    std::vector<ObjectRef> screenshotClonList;
    // Destroys the screenshot panels copied for the game shown last.
    void ClearScreenshotCopies();

    // --- page state
    bool m_newOpen = true;
    bool m_animInEnded = false;
    bool m_pendingTween = false;
    int endOfScrollTimesREached = 0;
    bool allowSendingEndReachAnalytic = true;
    // The screenshot index last opened in the viewer (-1: none yet).
    int lastOpenedScreenshot = -1;

    const std::vector<Engine::Ref<Engine::ScrollRect>>& scrollRects() const {
        return m_scrollRects;
    }
    const std::vector<Engine::Ref<videoStream>>& videos() const { return m_videos; }

  private:
    void Open();
    void StartSlideIn();
    void ReportEndOfBody();
    void BindButton(const ObjectRef& holder, std::function<void()> action);
    void RefreshProfileButton() const;

    std::vector<Engine::Ref<Engine::ScrollRect>> m_scrollRects;
    std::vector<Engine::Ref<videoStream>> m_videos;
    const Game* m_gameData = nullptr;
    Engine::Subscriptions m_listening;  // the buttons' listeners, gone with the page
};

}  // namespace Vantor
