#pragma once
// The hub's bottom bar (Home and Friends tabs) and the profile button in the hub's corner.
//
// Threading: main thread only.

#include <optional>
#include <utility>
#include <vector>

#include "app/catalogue/ProfileButton.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

class bottomBar : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<bottomBar>& f);

    Engine::Ref<Engine::Button> friendsButton, homeButton;
    ObjectRef friendsButtonOn, friendsButtonOff, homeButtonOn, homeButtonOff;
    ObjectRef friendBubbleObject, requestBubbleObject;
    Engine::Ref<Engine::TextGraphic> textBubble;
    // The full screens shown above the bar (friends, a friend's profile, the user's own profile):
    // kept inside the safe area and clear of the bar's band.
    std::vector<ObjectRef> screensAboveBar;

    void SetHighlightedButton(bool isFriendsButton);
    void UpdateFriendsBubble();
    bool IsFriendsActive() const { return isFriendsActive; }
    void OnFriendsButton();
    void OnHomeButton();

    void Start() override;
    void Update() override;

  private:
    Engine::Subscriptions m_listening;  // its widgets' listeners, gone with it
    void ShowForOrientation();
    void FitScreensAboveBar(float barHeight);

    // Low enough to leave the hub's landscape rows most of the height, tall enough for the
    // friends bubble.
    static constexpr float kLandscapeHeight = 120.0f;

    bool isFriendsActive = false;
    std::optional<float> m_portraitHeight;
    // The hub scroll view's portrait placement: vertical position and height offset.
    std::optional<std::pair<float, float>> m_hubScrollPortrait;
};

// The hub and its pages refresh it through ProfileButton.
class hubProfileButtonScreen : public Engine::Component, public ProfileButton {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<hubProfileButtonScreen>& f);

    Engine::Ref<Engine::Button> profileButton;
    Engine::Ref<Engine::Image> avatarImage;
    ObjectRef loading;

    void SetActiveButton(bool force) override;
    void SetActiveButton() { SetActiveButton(false); }
    void OnPressed();
    // Whether a screen that hides the button is showing.
    static bool IsHiddenByScreen();

    void Awake() override;
    void OnEnable() override;

  private:
    Engine::Subscriptions m_listening;  // its widgets' listeners, gone with it
    void ShowAvatar();
};

}  // namespace Vantor
