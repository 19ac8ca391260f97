#pragma once
// The landing screen (first screen of a new user) and, in its other form, the sign-up gate shown
// over the hub. "Forced" when registration is mandatory: no skipping, no going back.

#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "platform/engine/ui/ScrollSnap.h"

namespace Vantor {

class landingScreen : public Engine::Component {
  public:
    static constexpr const char* m_screenName = "Landing";
    static void Describe(Engine::FieldSet<landingScreen>& f);

    void signupButtonAction();
    void tryButtonAction();
    void loginButtonAction();
    void SendAnalytic(const std::string& str0);
    void SendGateShownAnalytic(int isForced, int totalGates, int isInsideGame, int is_user_logged,
                               int isGateLanding);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    Engine::Ref<Engine::Button> signupButton, loginButton, inboxButton, backButton;
    Engine::Ref<Engine::Button> tryButtonLastSlide, tryButtonAllSlides;
    Engine::Ref<Engine::Button> TryButton;
    bool isLandingScreen = true;
    bool isForcedGate = false;
    bool isAndroid = false;
    Engine::Term UNLIMITED_ACCESS_LANDING, ACCESS_NEW_GAMES_LANDING, NO_ADS_LANDING;
    Engine::Term UNLIMITED_ACCESS_GATE, ACCESS_NEW_GAMES_GATE, NO_ADS_LANDING_GATE;
    Engine::Ref<Engine::RichTextLabel> unlimitedAccess, accessNewGames, noAds;
    Engine::Ref<Engine::ScrollSnap> slideCarousel;

  private:
    void ChooseTryButton();
    void SetSellingLines();
    void ReportScreenEnter();
    void sendLandingExit(const std::string& reason);
    void backButtonAction();
    void inboxButtonAction();
    void SetButtonsInteractable(bool interactable);
    bool IsForcedLanding() const { return isLandingScreen && isForcedGate; }
    void Hook(const Engine::Ref<Engine::Button>& button, void (landingScreen::*action)());

    Engine::Subscriptions m_listening;  // the buttons' listeners, gone with the screen
};

// Hides the brand logo while the fourth slide of the landing carousel is centred.
class ScrollLandingControl : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<ScrollLandingControl>& f) {
        f.Field("m_vnLogo", &ScrollLandingControl::m_vnLogo)
            .Field("carousel", &ScrollLandingControl::carousel);
    }
    void onPanelCentered(int id0, int id1);
    void Awake() override;

    Engine::Ref<Engine::GameObject> m_vnLogo;
    // The carousel whose panel-centred notification is bound here (set in the scene).
    Engine::Ref<Engine::ScrollSnap> carousel;

  private:
    Engine::Subscription m_centred;
};

}  // namespace Vantor
