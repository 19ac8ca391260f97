/*
 * Runs the hub's tab bar and the avatar button in its corner, and fits the hub's scroll view and
 * the social screens around the bar. The layout is worked out again on each update from the screen
 * size and safe area, starting from portrait sizes stored before the first change. A tab press
 * that takes effect changes the screen first, then the highlighted tab, then the avatar button,
 * which reads that tab to decide whether it is covered. The helpers at the end find the components
 * through the hub and give null while the hub or the object is absent.
 */
#include "app/social/bottomBar.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/mainMenu.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/social/HubSocialScreens.h"
#include "app/social/SocialManager.h"
#include "app/social/SocialScreens.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Geometry.h"

namespace Vantor {

namespace {

void SetActive(const Engine::Ref<Engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

bool ActiveObject(const Engine::GameObject* object) {
    return object && object->activeInHierarchy();
}

void Emit(std::shared_ptr<analytics_event> event) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(event));
}

}  // namespace

// --- bottomBar

void bottomBar::Describe(Engine::FieldSet<bottomBar>& f) {
    f.Field("friendsButton", &bottomBar::friendsButton)
        .Field("friendsButtonOn", &bottomBar::friendsButtonOn)
        .Field("friendsButtonOff", &bottomBar::friendsButtonOff)
        .Field("homeButton", &bottomBar::homeButton)
        .Field("homeButtonOn", &bottomBar::homeButtonOn)
        .Field("homeButtonOff", &bottomBar::homeButtonOff)
        .Field("friendBubbleObject", &bottomBar::friendBubbleObject)
        .Field("requestBubbleObject", &bottomBar::requestBubbleObject)
        .Field("textBubble", &bottomBar::textBubble)
        .Field("screensAboveBar", &bottomBar::screensAboveBar);
}

void bottomBar::Start() {
    if (friendsButton)
        m_listening += friendsButton->onClick.Subscribe([this] { OnFriendsButton(); });
    if (homeButton) m_listening += homeButton->onClick.Subscribe([this] { OnHomeButton(); });
    // Home is the starting tab. This also brings the four on and off objects into line with
    // isFriendsActive, whatever the scene file left active.
    SetHighlightedButton(false);
    UpdateFriendsBubble();
}

void bottomBar::Update() {
    ShowForOrientation();
}

// The bar sits above the screen's bottom inset (a gesture bar), taller in portrait than in the
// short landscape view. The hub's scroll view ends above it, so the last row of games can always
// be scrolled clear of the bar, and the social screens leave its band free.
void bottomBar::ShowForOrientation() {
    const auto screen = runtime().screenSize();
    const bool landscape = screen.x > screen.y;
    auto& barRect = gameObject().rect();
    // Must be read before the height is overwritten below. Started in landscape, a later read
    // would store 120 as the portrait height and the bar would stay low after turning the device.
    if (!m_portraitHeight) m_portraitHeight = barRect.sizeDelta.y;
    auto* hub = hubScreen::Instance();
    // The hub may appear after the bar, so this is tried on each update until it succeeds. The
    // scroll view is changed only once its placement is stored, so the stored values are the
    // untouched ones.
    if (hub && hub->scrollHub && !m_hubScrollPortrait) {
        const auto& scrollRect = hub->scrollHub->rect();
        m_hubScrollPortrait = {scrollRect.anchoredPosition.y, scrollRect.sizeDelta.y};
    }
    const float height = landscape ? kLandscapeHeight : *m_portraitHeight;
    barRect.sizeDelta.y = height;
    // The insets as shares of the screen, and so of the full-screen parent.
    const Engine::Rect safe = runtime().safeArea();
    // The safe area's y is the inset at the bottom. With a screen 2000 high and a safe area
    // starting at y 50 the share is 0.025, and both vertical anchors go there, so sizeDelta.y
    // alone sets the bar's height.
    const float insetShare = screen.y > 0 ? safe.y / screen.y : 0.0f;
    barRect.anchorMin.y = barRect.anchorMax.y = insetShare;
    if (screen.x > 0) {
        // A mirrored (right-to-left) layout measures x from the screen's right edge.
        const float left = safe.x / screen.x;
        const float right = (safe.x + safe.width) / screen.x;
        const bool mirrored = runtime().layoutRightToLeft();
        // Mirroring swaps the two sides. On a screen 2000 wide with a safe area from 100 to 2000,
        // left is 0.05 and right is 1; mirrored, the anchors become 0 and 0.95, which keeps the
        // gap on the same physical side.
        barRect.anchorMin.x = mirrored ? 1 - right : left;
        barRect.anchorMax.x = mirrored ? 1 - left : right;
    }
    FitScreensAboveBar(height);
    if (hub) {
        // The hub's panel keeps to the safe area already: its view ends at the bar's top.
        if (hub->scrollHub && m_hubScrollPortrait) {
            auto& rect = hub->scrollHub->rect();
            // Moving up by half the height while shrinking by all of it lifts the bottom edge and
            // leaves the top where it was, for a centred pivot: a bar of 120 gives 60 up and 120
            // less. Both values come from the stored placement, not the current one, so repeated
            // updates don't add up.
            rect.anchoredPosition.y = m_hubScrollPortrait->first + height / 2;
            rect.sizeDelta.y = m_hubScrollPortrait->second - height;
        }
    }
}

// Each screen takes the safe area's share of the full-screen parent, less the bar's band at its
// bottom; otherwise the hub would show, and take taps, through the gap, and a notch would cover
// the screen's header.
void bottomBar::FitScreensAboveBar(float barHeight) {
    const auto screen = runtime().screenSize();
    // The shares below divide by both sizes, so a screen without an area is left alone.
    if (screen.x <= 0 || screen.y <= 0) return;
    const Engine::Rect safe = runtime().safeArea();
    const bool mirrored = runtime().layoutRightToLeft();
    const float left = safe.x / screen.x;
    const float right = (safe.x + safe.width) / screen.x;
    std::vector<Engine::GameObject*> screens;
    for (const auto& object : screensAboveBar)
        if (object) screens.push_back(object.Get());
    // When the scene lists no live screens, the hub's own profile and friends screens are used, so
    // they are still kept clear of the bar.
    if (auto* hub = hubScreen::Instance(); hub && screens.empty())
        for (const auto* object : {&hub->socialProfileScreen, &hub->friendsScreen})
            if (*object) screens.push_back(object->Get());
    for (auto* object : screens) {
        auto& rect = object->rect();
        rect.anchorMin = {mirrored ? 1 - right : left, safe.y / screen.y};
        rect.anchorMax = {mirrored ? 1 - left : right, (safe.y + safe.height) / screen.y};
        // The same half-and-whole step as for the hub's scroll view: the top stays at the safe
        // area's edge and the bottom ends barHeight above it.
        rect.anchoredPosition = {0, barHeight / 2};
        rect.sizeDelta = {0, -barHeight};
    }
}

// The flag and the four objects change together, so exactly one tab looks selected.
// IsFriendsActive reports this flag, and both OnHomeButton and the avatar button depend on it.
void bottomBar::SetHighlightedButton(bool isFriendsButton) {
    isFriendsActive = isFriendsButton;
    SetActive(friendsButtonOn, isFriendsButton);
    SetActive(homeButtonOff, isFriendsButton);
    SetActive(friendsButtonOff, !isFriendsButton);
    SetActive(homeButtonOn, !isFriendsButton);
}

// Shows at most one bubble. Pending requests win over the online count: with one request and three
// friends online, only the request bubble shows. Without a validated user, or before both lists
// exist, neither does.
void bottomBar::UpdateFriendsBubble() {
    auto* manager = SocialManager::Instance();
    const auto* me = manager && manager->IsUserValidated() ? manager->GetUserProfile() : nullptr;
    if (!me || !me->GetFriends() || !me->GetFriendRequestInbox()) {
        SetActive(friendBubbleObject, false);
        SetActive(requestBubbleObject, false);
        return;
    }
    if (me->GetFriendRequestInbox()->GetIncomingPendingFriendRequests().empty()) {
        const int online = me->GetFriends()->GetOnlineFriends();
        if (textBubble) textBubble->text = std::to_string(online);
        SetActive(requestBubbleObject, false);
        // Nobody online hides the bubble, so a zero is written to the label but not shown.
        SetActive(friendBubbleObject, online > 0);
    } else {
        SetActive(requestBubbleObject, true);
        SetActive(friendBubbleObject, false);
    }
}

void bottomBar::OnFriendsButton() {
    auto* system = zirivaDadoSystem::Instance();
    auto* manager = SocialManager::Instance();
    if (system && system->isUserValidated()) {
        if (auto* friends = HubSocialScreens::Friends()) friends->ShowFriendsScreen(true, false);
        // The tab has to be set before the refresh below, because IsHiddenByScreen looks at
        // different screens for the friends tab and the home tab.
        SetHighlightedButton(true);
        HubSocialScreens::RefreshProfileButton();
        if (const auto* me = manager ? manager->GetUserProfile() : nullptr) {
            auto event = std::make_shared<open_friends_screen>();
            if (const auto* friends = me->GetFriends())
                event->friend_count = friends->GetAddedFriends();
            event->installed_games_count =
                static_cast<std::int32_t>(me->GetGames()->GetInstalledGames().size());
            event->avatar_id = me->avatarId;
            event->username = me->username;
            Emit(event);
        }
        return;
    }
    // A user who isn't validated is sent to the gate instead of the friends screen, and the
    // highlight stays on Home.
    auto* menu = mainMenu::Instance();
    auto event = std::make_shared<gate_shown>();
    event->total_forced_gates_shown = menu ? menu->m_total_forced_gates_shown : 0;
    Emit(event);
    if (menu) menu->ToGateScreen();
    SetHighlightedButton(false);
    HubSocialScreens::RefreshProfileButton();
}

void bottomBar::OnHomeButton() {
    // On the Home tab already, a press does nothing: no event is sent and no screen is hidden.
    if (!isFriendsActive) return;
    auto* manager = SocialManager::Instance();
    if (manager && manager->IsUserValidated()) {
        if (auto* friends = HubSocialScreens::Friends()) friends->HideFriendsScreen(true);
    } else {
        auto* menu = mainMenu::Instance();
        auto event = std::make_shared<gate_closed>();
        event->total_forced_gates_shown = menu ? menu->m_total_forced_gates_shown : 0;
        event->closing_reason = "Home button from Friends Landing";
        Emit(event);
        if (auto* friends = HubSocialScreens::Friends()) friends->HideFriendsScreen(true);
    }
    SetHighlightedButton(false);
    HubSocialScreens::RefreshProfileButton();
}

// --- hubProfileButtonScreen

void hubProfileButtonScreen::Describe(Engine::FieldSet<hubProfileButtonScreen>& f) {
    f.Field("profileButton", &hubProfileButtonScreen::profileButton)
        .Field("avatarImage", &hubProfileButtonScreen::avatarImage)
        .Field("loading", &hubProfileButtonScreen::loading);
}

void hubProfileButtonScreen::Awake() {
    if (profileButton) m_listening += profileButton->onClick.Subscribe([this] { OnPressed(); });
}

void hubProfileButtonScreen::OnEnable() {
    auto* manager = SocialManager::Instance();
    if (manager && manager->IsUserValidated()) ShowAvatar();
}

void hubProfileButtonScreen::ShowAvatar() {
    auto* manager = SocialManager::Instance();
    const auto* me = manager ? manager->GetUserProfile() : nullptr;
    if (!avatarImage || !me) return;
    // An avatar id that isn't in the list keeps the sprite already shown.
    if (const auto* avatar = manager->GetSocialScriptable().GetAvatarById(me->avatarId))
        avatarImage->sprite = avatar->sprite;
}

// The sign-in screens and the user's own profile hide the button on either tab. After that the tab
// decides: on Home a game page or the screenshots view hides it, on Friends an open friend's
// profile does.
bool hubProfileButtonScreen::IsHiddenByScreen() {
    if (auto* menu = mainMenu::Instance()) {
        if (ActiveObject(menu->LandingScreen()) || ActiveObject(menu->RegisterScreen()) ||
            ActiveObject(menu->VerificationScreen()))
            return true;
    }
    if (auto* profile = HubSocialScreens::Profile();
        profile && profile->gameObject().activeInHierarchy())
        return true;
    auto* bar = HubSocialScreens::BottomBar();
    const bool friendsTab = bar && bar->IsFriendsActive();
    if (!friendsTab) {
        auto* hub = hubScreen::Instance();
        if (hub && hub->GetGameScreenActive()) return true;
        if (auto* runtime = Engine::Runtime::Current();
            runtime && runtime->FindObjectOfType<screenGameScreenshots>(false))
            return true;
    } else if (auto* friends = HubSocialScreens::Friends();
               friends && friends->friendProfile &&
               friends->friendProfile->gameObject().activeInHierarchy()) {
        return true;
    }
    return false;
}

// Chooses between this button and the app system's own, so that the two aren't both shown. A
// validated user gets the avatar, one still connecting gets the button with its loading object,
// and anyone else gets the system's button. A covering screen turns both off. With force, that
// first case is skipped and the sign-in state alone decides.
void hubProfileButtonScreen::SetActiveButton(bool force) {
    auto* manager = SocialManager::Instance();
    const auto* deps = SocialDependencies::Of(runtime());
    auto* account = deps ? deps->account.get() : nullptr;
    const auto systemButton = [account](bool active) {
        if (account) account->SetProfileButtonActive(active, false, true);
    };
    auto* button = profileButton ? &profileButton->gameObject() : nullptr;
    if (IsHiddenByScreen() && !force) {
        if (button) button->SetActive(false);
        systemButton(false);
    } else if (manager && manager->IsUserValidated()) {
        SetActive(loading, false);
        if (button) button->SetActive(true);
        ShowAvatar();
        systemButton(false);
    } else if (account && account->IsUserValidated() && manager && manager->IsUserConnecting()) {
        if (button) button->SetActive(true);
        SetActive(loading, true);
        systemButton(false);
    } else {
        SetActive(loading, false);
        if (button) button->SetActive(false);
        systemButton(true);
    }
}

void hubProfileButtonScreen::OnPressed() {
    auto* manager = SocialManager::Instance();
    // The user may have stopped being validated since the button was last refreshed, so a press
    // then only hides it.
    if (!manager || !manager->IsUserValidated()) {
        if (profileButton) profileButton->gameObject().SetActive(false);
        return;
    }
    if (!manager->GetUserProfile()) return;
    // The friends screen is hidden before the profile opens, so the two aren't left showing
    // together.
    if (auto* friends = HubSocialScreens::Friends()) friends->HideFriendsScreen(true);
    if (auto* profile = HubSocialScreens::Profile()) profile->OpenLandingSocialProfile();
}

// --- the hub's screens

namespace HubSocialScreens {

template <class T>
T* OnHubObject(const Engine::Ref<Engine::GameObject>& object) {
    return object ? object->GetComponent<T>() : nullptr;
}

friendsScreen* Friends() {
    auto* hub = hubScreen::Instance();
    return hub ? OnHubObject<friendsScreen>(hub->friendsScreen) : nullptr;
}

socialProfileScreen* Profile() {
    auto* hub = hubScreen::Instance();
    return hub ? OnHubObject<socialProfileScreen>(hub->socialProfileScreen) : nullptr;
}

bottomBar* BottomBar() {
    auto* hub = hubScreen::Instance();
    return hub ? OnHubObject<bottomBar>(hub->bottomBarScreen) : nullptr;
}

hubProfileButtonScreen* ProfileButton() {
    auto* hub = hubScreen::Instance();
    return hub ? OnHubObject<hubProfileButtonScreen>(hub->hubProfileButton) : nullptr;
}

void RefreshProfileButton() {
    if (auto* button = ProfileButton()) button->SetActiveButton(false);
}

}  // namespace HubSocialScreens

}  // namespace Vantor
