#pragma once
// The loading screen: plays the intro while the app system starts, decides once where the user
// goes (hub, landing or verification) and shows it after the intro and the black-veil fade.

#include <functional>

#include "app/signin/StandInWidgets.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor {

class loadingScreen : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    // The intro may never open (missing or broken file): the flow then goes on without it after
    // this many real seconds instead of waiting forever.
    static constexpr float kPrepareTimeoutSeconds = 3.0f;

    static void Describe(Engine::FieldSet<loadingScreen>& f);

    static float GetAspectRatio();
    static bool IsLandscape();
    static bool IsPortrait();
    Engine::GameObject* GetVideoPortrait() const;
    Engine::GameObject* GetVideoLandscape() const;
    Engine::GameObject* PopupInbox() const;

    void toHubScreen();
    void ToLandingScreen();
    void ToTrySignUpScreen();
    void ToVerificationScreen();
    void ToLandingOrHub();
    void TransitionToScreen(std::function<void()> screenToLoad);

    bool InProcess() const { return m_inProcess; }
    Widgets::IntroClip* VideoPlayer() const { return m_videoPlayer; }

    void Awake() override;
    void Start() override;
    void Update() override;

    ObjectRef videoPortrait, videoLandscape;
    ObjectRef videoPortraitFoldz, videoPortrailUnfoldz;
    ObjectRef videoLandscapeFoldz, videoLandscapeUnfoldz;

  private:
    enum class Proportion { Ordinary, Foldz, Unfoldz };
    static Proportion CurrentProportion();
    Engine::Routine TransitionRoutine(std::function<void()> screenToLoad);
    void HideVeil();

    Widgets::IntroClip* m_videoPlayer = nullptr;
    Engine::Ref<Widgets::IntroClip> m_videoRef;
    bool m_checkedCredentials = false;
    bool m_inProcess = false;
};

// Shows the landing screen as soon as navigation reports it ready.
class waitForLandingScreen : public Engine::Component {
  public:
    void Update() override;
};

}  // namespace Vantor
