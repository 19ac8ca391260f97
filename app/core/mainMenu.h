#pragma once
// The navigation controller of the sign-in canvas: hands out the screen form of the current
// orientation, switches screens, takes the user into the hub (optionally behind the black veil)
// and counts the login funnel on the way.
//
// Lifetime: lives under the sign-in canvas, which it keeps across scene loads.

#include <optional>
#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/Animator.h"

namespace Vantor::Engine {
class Scene;
}

namespace Vantor {

class popupInfoScreen;
class errorNotification;
class landingScreen;

class mainMenu : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static constexpr const char* kTotalGatesShownKey = "totalGatesShown";
    static constexpr const char* kPreviouslyLoggedKey = "previouslyLogged";
    static constexpr const char* kVeilState = "black_veil_fadeout";

    static void Describe(Engine::FieldSet<mainMenu>& f);
    static mainMenu* Instance();
    static bool IsLandscape();
    static bool IsPortrait();

    Engine::GameObject* RegisterScreen() const;
    Engine::GameObject* SignupSubscreen() const;
    Engine::GameObject* LoginSubscreen() const;
    Engine::GameObject* VerificationScreen() const;
    Engine::GameObject* LandingScreen() const;
    Engine::GameObject* LogoutScreen() const;
    Engine::GameObject* DeleteUserPopup() const;
    Engine::GameObject* ScreenFeedback() const;
    Engine::GameObject* PopupInbox() const;
    popupInfoScreen* PopupInfo() const;

    void ToLoginScreen();
    void toSignupScreen();
    void ToVerificationScreen();
    void ToResetScreen();
    void ToLandingScreen();
    void ToGateScreen();
    void ToHubScreen(bool doFadeIn);
    void MyToHubScreen();
    void ResetScreens();
    void ShowSpinningWheel(bool show);
    bool IsSpinningWheelActive() const;

    bool IsTransitioning() const { return m_isTransitioning; }
    bool IsNewScene() const { return m_isNewScene; }

    void Awake() override;
    void OnDestroy() override;
    // A turned device shows the new orientation's form of every screen that was showing.
    void Update() override;
    static void CarryLandingState(Engine::GameObject* from, Engine::GameObject* to);

    // --- set in the scene
    ObjectRef spinningWheel;
    Engine::Ref<Engine::Animator> splashAnimator;
    ObjectRef loadingScreenForFetch;
    ObjectRef loginScreenScript;
    ObjectRef registerScreenPortrait, registerScreenLandscape;
    ObjectRef signupSubscreenPortrait, signupSubscreenLandscape;
    ObjectRef loginSubscreenPortrait, loginSubscreenLandscape;
    ObjectRef verificationScreenPortrait, verificationScreenLandscape;
    ObjectRef resetScreen;
    ObjectRef profileButtonScreen;
    ObjectRef loadingScreen;
    ObjectRef logoutScreenPortrait, logoutScreenLandscape;
    ObjectRef landingScreenPortrait, landingScreenLandscape;
    ObjectRef popupInboxPortrait, popupInboxLandscape;
    ObjectRef deleteUserPopupPortrait, deleteUserPopupLandscape;
    ObjectRef screenFeedbackPortrait, screenFeedbackLandscape;
    Engine::Ref<popupInfoScreen> popupInfoPortrait, popupInfoLandscape;
    Engine::Ref<errorNotification> errorPopup;

    // --- funnel state, filled by the sign-in screens
    bool profileButtonWasActive = false;
    bool m_landingScreenReady = false;
    int m_is_login_succeed = 1;
    int m_numberOfLoginAttempts = 0;
    int m_numberOfSignupAttempts = 0;
    int m_numberOfResetPswdAttempts = 0;
    int m_numberOfSignUpSuccess = 0;
    int m_numberOfResetPswdSuccess = 0;
    int m_numberOfConfirmationsAttempts = 0;
    int m_numberOfPrivacyClicks = 0;
    int m_numberOfTermsClicks = 0;
    int m_is_automatic_login = 1;
    int m_is_automatic_skip = 1;
    std::string m_skip_source_screen;
    int m_total_forced_gates_shown = 0;

  private:
    Engine::Routine TransitionToHub();
    Engine::AnimatorStateInfo VeilState() const;
    void ResetFunnelState();
    void OnActiveSceneChanged(Engine::Scene* previous, Engine::Scene& next);
    void SetLandingMode(bool isLanding);
    static Engine::GameObject* Pick(const ObjectRef& portrait, const ObjectRef& landscape);

    static Engine::Ref<mainMenu> s_instance;
    bool m_isNewScene = false;
    bool m_isTransitioning = false;
    std::optional<bool> m_wasLandscape;
    Engine::Subscription m_sceneChanges;  // until the first scene past the menu's own
};

// Shows or hides an object that may be missing from the scene.
void SetActiveIfSet(Engine::GameObject* object, bool active);

}  // namespace Vantor
