#pragma once
// The loading screen: plays the intro while the app system starts, decides once where the user
// goes (hub, landing or verification) and shows it after the intro and the black-veil fade.

#include <functional>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/Animator.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

class loadingScreen : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<loadingScreen>& f);

    float GetAspectRatio() const;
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
    Engine::VideoPlayer* VideoPlayer() const { return m_videoPlayer.Get(); }

    void Awake() override;
    void Start() override;
    void Update() override;

    ObjectRef videoPortrait, videoLandscape;
    ObjectRef videoPortraitFoldz, videoPortrailUnfoldz;
    ObjectRef videoLandscapeFoldz, videoLandscapeUnfoldz;

  private:
    enum class Proportion { Ordinary, Foldz, Unfoldz };
    Proportion CurrentProportion() const;
    Engine::Routine TransitionRoutine(std::function<void()> screenToLoad);
    void HideVeil();

    Engine::Ref<Engine::VideoPlayer> m_videoPlayer;
    Engine::Ref<Engine::Animator> m_veil;  // the splash veil the transition waits for
    bool m_checkedCredentials = false;
    bool m_inProcess = false;
};

// Shows the landing screen as soon as navigation reports it ready.
class waitForLandingScreen : public Engine::Component {
  public:
    void Update() override;
};

}  // namespace Vantor
