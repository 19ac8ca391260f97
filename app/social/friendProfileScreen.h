#pragma once
// A friend's profile (name, last connection, installed games) and the small settings panel that
// opens next to a friend in the list (view profile, remove, block).
//
// Threading: main thread only.

#include <memory>
#include <vector>

#include "app/social/SocialRecords.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

class FriendProfile;
class popupInfoScreen;
class socialGameScreen;

// Builds one tile per installed game that the catalogue knows, in the order of `games`.
std::vector<Engine::Ref<socialGameScreen>> InstantiateGameTiles(
    const std::vector<DataGames::Game>& games, socialGameScreen* tileTemplate,
    Engine::GameObject* parent, std::vector<Engine::Ref<socialGameScreen>> previous);

class friendProfileScreen : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<friendProfileScreen>& f);

    Engine::Ref<Engine::TextGraphic> friendHeaderUsernameText, friendUsernameText,
        friendUseremailText;
    Engine::Ref<Engine::Image> friendAvatarImage;
    Engine::Ref<socialGameScreen> friendProfileGame;
    ObjectRef friendProfileGamesParent;
    Engine::Ref<Engine::Button> closeProfile;
    ObjectRef onlineStatusPanel;

    std::shared_ptr<DataFriendProfile> friendProfile;
    std::vector<Engine::Ref<socialGameScreen>> games;

    void SetupFriendProfile(std::shared_ptr<DataFriendProfile> profile);
    void InstanceFriendInstalledGames();
    void CloseFriendProfile();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void FillProfile();
    void FillLastConnection();
    void StopFollowing();

    std::shared_ptr<DataUserProfile> m_followed;
    Engine::Subscription m_following;  // m_followed's refreshes
    Engine::Subscription m_closing;    // the close button's listener, gone with the screen
};

class friendSettingsScreen : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<friendSettingsScreen>& f);

    Engine::Ref<Engine::Button> backButton, removeButton, profileButton, blockButton;
    ObjectRef settingsScreen, backgroundScreen;
    Engine::Term DELETE_FRIEND_INFO, DELETE_FRIEND_PROMPT, DELETE_FRIEND_OK, DELETE_FRIEND_CANCEL;
    // The hub's confirmation popup (the navigation's delete-user popup when unset).
    Engine::Ref<popupInfoScreen> popup;

    Engine::Ref<FriendProfile> friendProfile;
    bool deleteRoutineStarted = false;

    void SetupFriendSettings(FriendProfile* entry);
    void KeepOnScreen(Engine::GameObject& panel) const;
    void CloseFriendSettings();
    void OpenProfile();
    void RemoveFriend();
    void BlockFriend();

    void Awake() override;
    void Update() override;

  private:
    Engine::Subscriptions m_listening;  // the buttons' listeners, gone with the screen
};

}  // namespace Vantor
