/*
 * Shows a friend's profile with their installed games, and the small settings panel opened from a
 * friend's row. Opening a profile fills the screen at once and then follows the friend's data, so
 * later changes fill it again until it is closed or another friend is set up. The settings panel
 * works on one row at a time: it can open that friend's profile, or pass removal and blocking to
 * routines of the social manager. Closing the panel forgets the row, so each action uses it first.
 */
#include "app/social/friendProfileScreen.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/signin/popupInfoScreen.h"
#include "app/social/HubSocialScreens.h"
#include "app/social/SocialManager.h"
#include "app/social/SocialScreens.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/RectTransform.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Geometry.h"

namespace Vantor {

namespace {

void SetActive(const Engine::Ref<Engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

void SetText(const Engine::Ref<Engine::TextGraphic>& label, std::string text) {
    if (label) label->text = std::move(text);
}

// Matches in two steps: the short id gives an internal name, and the hub's games are then searched
// for that name. An unknown id, an empty name, an absent hub or no matching game gives null.
const Game* CatalogueGame(const std::string& shortId) {
    const auto& table = VozedoNamesDictionary();
    const auto it = table.find(shortId);
    if (it == table.end() || it->second.empty()) return nullptr;
    auto* hub = hubScreen::Instance();
    if (!hub) return nullptr;
    for (const auto& game : hub->GetIndex().games)
        if (game.gameNameInternal && *game.gameNameInternal == it->second) return &game;
    return nullptr;
}

}  // namespace

// Replaces one set of tiles with another. The old tiles are taken by value and destroyed before
// the template is checked, so a missing template still clears the list; the caller has to store
// the result in place of the old set.
std::vector<Engine::Ref<socialGameScreen>> InstantiateGameTiles(
    const std::vector<DataGames::Game>& games, socialGameScreen* tileTemplate,
    Engine::GameObject* parent, std::vector<Engine::Ref<socialGameScreen>> previous) {
    auto* runtime = Engine::Runtime::Current();
    for (auto& tile : previous)
        if (tile && runtime) runtime->Destroy(&tile->gameObject());
    std::vector<Engine::Ref<socialGameScreen>> tiles;
    if (!tileTemplate || !runtime) return tiles;
    for (const auto& installed : games) {
        const auto* game = CatalogueGame(installed.gameName);
        // Games the catalogue doesn't know get no tile, so there can be fewer tiles than games:
        // three installed with one unknown gives two.
        if (!game) continue;
        auto* copy = runtime->Instantiate(tileTemplate->gameObject(), parent);
        if (!copy) continue;
        copy->SetName("GameTile_" + installed.gameName);
        // The copy is switched on explicitly, so the template itself can stay inactive in the
        // scene.
        copy->SetActive(true);
        auto* tile = copy->GetComponent<socialGameScreen>();
        if (!tile) continue;
        tile->SetupGame(*game);
        tiles.emplace_back(tile);
    }
    return tiles;
}

// --- friendProfileScreen

void friendProfileScreen::Describe(Engine::FieldSet<friendProfileScreen>& f) {
    f.Field("friendHeaderUsernameText", &friendProfileScreen::friendHeaderUsernameText)
        .Field("friendUsernameText", &friendProfileScreen::friendUsernameText)
        .Field("friendUseremailText", &friendProfileScreen::friendUseremailText)
        .Field("friendAvatarImage", &friendProfileScreen::friendAvatarImage)
        .Field("friendProfileGame", &friendProfileScreen::friendProfileGame)
        .Field("friendProfileGamesParent", &friendProfileScreen::friendProfileGamesParent)
        .Field("closeProfile", &friendProfileScreen::closeProfile)
        .Field("onlineStatusPanel", &friendProfileScreen::onlineStatusPanel);
}

void friendProfileScreen::Awake() {
    if (closeProfile) m_closing = closeProfile->onClick.Subscribe([this] { CloseFriendProfile(); });
}

void friendProfileScreen::OnDestroy() {
    StopFollowing();
}

void friendProfileScreen::Update() {
    if (AppServices::BackKeyPressedThisFrame(*this)) CloseFriendProfile();
}

void friendProfileScreen::SetupFriendProfile(std::shared_ptr<DataFriendProfile> profile) {
    // The previous friend's subscription has to end before friendProfile changes, or a late
    // refresh of the old data would redraw the screen for the new friend.
    StopFollowing();
    friendProfile = std::move(profile);
    if (!friendProfile) return;
    gameObject().SetActive(true);
    FillProfile();
    InstanceFriendInstalledGames();
    // While it is open, the profile follows the friend's node: presence, name, avatar, and a
    // deleted account, which is nobody online.
    m_followed = friendProfile->userProfile;
    // The listener is added before InitDBUserProfile starts, so a refresh that call sets off isn't
    // missed. It checks that the screen is still open with a profile, because FillProfile uses
    // friendProfile without checking it.
    m_following = m_followed->dbRefreshUserData.Add([this] {
        if (friendProfile && gameObject().activeSelf()) FillProfile();
    });
    m_followed->InitDBUserProfile();
}

// The subscription belongs to an event inside m_followed, so it is dropped first, while that
// object is still held.
void friendProfileScreen::StopFollowing() {
    m_following.Reset();
    m_followed.reset();
}

// Runs on opening and again on each refresh, so it does only what can be repeated. The game tiles
// and the analytics event are left to InstanceFriendInstalledGames, which SetupFriendProfile calls
// once per opening.
void friendProfileScreen::FillProfile() {
    const auto& user = *friendProfile->userProfile;
    SetText(friendHeaderUsernameText, user.username);
    SetText(friendUsernameText, user.username);
    if (auto* manager = SocialManager::Instance(); manager && friendAvatarImage) {
        if (const auto* avatar = manager->GetSocialScriptable().GetAvatarById(user.avatarId))
            friendAvatarImage->sprite = avatar->sprite;
    }
    FillLastConnection();
}

void friendProfileScreen::FillLastConnection() {
    auto* manager = SocialManager::Instance();
    const auto& user = *friendProfile->userProfile;
    // An online friend shows the status panel and no text. Without a manager there is nothing to
    // translate or format the time with, so the text is empty then too.
    if (user.userStatus == zirivaDadoSystem::UserStatus::Online || !manager) {
        SetText(friendUseremailText, "");
        SetActive(onlineStatusPanel, user.userStatus == zirivaDadoSystem::UserStatus::Online);
        return;
    }
    const auto last = SocialManager::ConvertStringToDateTime(user.lastConnection);
    // A last connection that can't be converted leaves the label empty instead of showing the
    // phrase without a time.
    SetText(friendUseremailText, last ? manager->Translated(manager->LASTCONNECTION1) + " " +
                                            manager->GetTimePassed(last)
                                      : std::string());
    SetActive(onlineStatusPanel, false);
}

void friendProfileScreen::InstanceFriendInstalledGames() {
    if (!friendProfile) return;
    const auto installed = friendProfile->userProfile->GetGames()->GetInstalledGames();
    games = InstantiateGameTiles(installed, friendProfileGame.Get(), friendProfileGamesParent.Get(),
                                 std::move(games));
    auto event = std::make_shared<open_friend_profile>();
    // Counts the installed games reported for the friend, not the tiles made, so games outside the
    // catalogue are included.
    event->friend_installed_games_count = static_cast<std::int32_t>(installed.size());
    auto* manager = SocialManager::Instance();
    if (const auto* me = manager ? manager->GetUserProfile() : nullptr) {
        if (const auto* friends = me->GetFriends())
            event->friend_count = friends->GetAddedFriends();
        event->installed_games_count =
            static_cast<std::int32_t>(me->GetGames()->GetInstalledGames().size());
        event->avatar_id = me->avatarId;
        event->username = me->username;
    }
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(event);
}

void friendProfileScreen::CloseFriendProfile() {
    StopFollowing();
    // The screen is switched off before the refresh, because an active friend's profile is one of
    // the things that hide the avatar button on the friends tab.
    gameObject().SetActive(false);
    HubSocialScreens::RefreshProfileButton();
}

// --- friendSettingsScreen

void friendSettingsScreen::Describe(Engine::FieldSet<friendSettingsScreen>& f) {
    f.Field("backButton", &friendSettingsScreen::backButton)
        .Field("removeButton", &friendSettingsScreen::removeButton)
        .Field("profileButton", &friendSettingsScreen::profileButton)
        .Field("blockButton", &friendSettingsScreen::blockButton)
        .Field("settingsScreen", &friendSettingsScreen::settingsScreen)
        .Field("backgroundScreen", &friendSettingsScreen::backgroundScreen)
        .Field("DELETE_FRIEND_INFO", &friendSettingsScreen::DELETE_FRIEND_INFO)
        .Field("DELETE_FRIEND_PROMPT", &friendSettingsScreen::DELETE_FRIEND_PROMPT)
        .Field("DELETE_FRIEND_OK", &friendSettingsScreen::DELETE_FRIEND_OK)
        .Field("DELETE_FRIEND_CANCEL", &friendSettingsScreen::DELETE_FRIEND_CANCEL)
        .Field("popup", &friendSettingsScreen::popup);
}

void friendSettingsScreen::Awake() {
    if (backButton) m_listening += backButton->onClick.Subscribe([this] { CloseFriendSettings(); });
    if (removeButton) m_listening += removeButton->onClick.Subscribe([this] { RemoveFriend(); });
    if (profileButton) m_listening += profileButton->onClick.Subscribe([this] { OpenProfile(); });
    if (blockButton) m_listening += blockButton->onClick.Subscribe([this] { BlockFriend(); });
}

void friendSettingsScreen::Update() {
    if (AppServices::BackKeyPressedThisFrame(*this)) CloseFriendSettings();
}

// The anchor sits at the right edge of a friend's row: a panel centred on it would run off the
// screen, so it moves in just far enough to show whole inside the safe area.
void friendSettingsScreen::KeepOnScreen(Engine::GameObject& panel) const {
    const Engine::Rect safe = runtime().safeArea();
    const Engine::Rect shown = Engine::UiGeometry::WorldRect(panel);
    float dx = 0;
    if (shown.x + shown.width > safe.x + safe.width)
        dx = safe.x + safe.width - (shown.x + shown.width);
    // The left edge is checked last and so wins when the panel is wider than the safe area. With a
    // safe area from 0 to 1000, a panel 200 wide at 900 moves by -100; one 1200 wide at 0 would
    // get -200, which is set back to 0.
    if (shown.x + dx < safe.x) dx = safe.x - shown.x;
    if (dx != 0) Engine::UiGeometry::MoveByScreenOffset(panel, {dx, 0});
}

void friendSettingsScreen::SetupFriendSettings(FriendProfile* entry) {
    if (!entry) return;
    gameObject().SetActive(true);
    friendProfile = entry;
    if (!settingsScreen || !entry->settingsTransform) return;
    // Screen space has its origin at the lower-left corner, y upward.
    const auto anchor = Engine::UiGeometry::WorldRect(*entry->settingsTransform).Center();
    // The panel opens towards the middle of the screen. At a height of 2000 with a panel of 400,
    // an anchor at 1500 puts the centre at 1300, so the panel hangs below it; an anchor at 500
    // puts it at 700, so it stands above.
    const bool upperHalf = anchor.y > runtime().screenSize().y / 2;
    const float half = Engine::UiGeometry::WorldRect(*settingsScreen).height / 2;
    Engine::UiGeometry::SetWorldPosition(*settingsScreen,
                                         {anchor.x, upperHalf ? anchor.y - half : anchor.y + half});
    KeepOnScreen(*settingsScreen);
    if (backgroundScreen) {
        auto scale = backgroundScreen->rect().localScale;
        // A negative scale turns the background upside down for a panel that opens upwards, so the
        // same image serves both directions.
        scale.y = upperHalf ? 1.0f : -1.0f;
        backgroundScreen->rect().localScale = scale;
    }
}

void friendSettingsScreen::CloseFriendSettings() {
    friendProfile = nullptr;
    gameObject().SetActive(false);
}

void friendSettingsScreen::OpenProfile() {
    // friendProfile here is the row; its own friendProfile is the shared data handed to the
    // profile screen. The panel closes last because closing clears the row.
    auto* friends = HubSocialScreens::Friends();
    if (friendProfile && friends && friends->friendProfile)
        friends->friendProfile->SetupFriendProfile(friendProfile->friendProfile);
    HubSocialScreens::RefreshProfileButton();
    CloseFriendSettings();
}

void friendSettingsScreen::RemoveFriend() {
    // The flag stays set from the question until done runs, so a second press can't start another
    // removal for the same friend.
    if (deleteRoutineStarted || !friendProfile) return;
    auto* manager = SocialManager::Instance();
    auto target = manager ? manager->SharedFriend(friendProfile->friendProfile.get()) : nullptr;
    auto* confirm = SocialPopup(popup.Get());
    // Leaves before the flag is set; after it, nothing would call done and removal would stay
    // blocked.
    if (!manager || !target) return;
    deleteRoutineStarted = true;
    // Serves as the cancel action and as both callbacks of the routine, so each way out clears the
    // flag, stops the wheel and closes the popup and the panel.
    const auto done = [this, confirm] {
        deleteRoutineStarted = false;
        if (auto* menu = mainMenu::Instance()) menu->ShowSpinningWheel(false);
        if (confirm) confirm->gameObject().SetActive(false);
        CloseFriendSettings();
    };
    // Everything is captured by value because the popup calls this after RemoveFriend has
    // returned. target keeps the friend's data alive until then, even if the row goes away.
    const auto ok = [manager, target, done] {
        if (auto* menu = mainMenu::Instance()) menu->ShowSpinningWheel(true);
        manager->StartRoutine(manager->RemoveFriendRoutine(target, done, done));
    };
    const auto t = [](const Engine::Term& term) {
        return zirivaDadoSystem::GetTranslation(term.key);
    };
    if (confirm)
        confirm->ShowWithoutBackButton(t(DELETE_FRIEND_INFO), t(DELETE_FRIEND_PROMPT),
                                       t(DELETE_FRIEND_OK), t(DELETE_FRIEND_CANCEL), ok, done);
    else
        ok();
}

void friendSettingsScreen::BlockFriend() {
    auto* manager = SocialManager::Instance();
    auto target = manager && friendProfile
                      ? manager->SharedFriend(friendProfile->friendProfile.get())
                      : nullptr;
    // A null target also covers a missing manager or row, so manager can be used below without
    // another check.
    if (!target) return;
    manager->StartRoutine(manager->BlockFriendRoutine(target, [this] { CloseFriendSettings(); }));
}

}  // namespace Vantor
