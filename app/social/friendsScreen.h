#pragma once
// The hub's friends tab: the friend list and the requests view (pending requests and a history
// with outcomes), the invitation link to copy or share, and one entry component per friend and
// per request.
//
// Threading: main thread only. Entries hold the records they show as shared values, so an inbox
// refresh that replaces the records leaves an entry showing its old copy until the next rebuild.

#include <memory>
#include <vector>

#include "app/social/SocialRecords.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Animator.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

// Forward declarations are enough here because the members below only hold Refs to these types; a
// source file that calls into them needs their headers.
class smartScrollRect;
class friendProfileScreen;
class friendSettingsScreen;

class FriendProfile : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<FriendProfile>& f);

    // Null until SetData hands over a record, so code that reads it has to allow for an entry
    // without one.
    std::shared_ptr<DataFriendProfile> friendProfile;
    Engine::Ref<Engine::Image> img_avatar;
    Engine::Ref<Engine::TextGraphic> tmp_text;
    ObjectRef onlineObj, offlineObj, awayObj;
    Engine::Ref<Engine::Button> friendSettingsButton;
    ObjectRef settingsTransform;

    // Only stores the record and leaves the labels, icons and avatar as they were; showing the new
    // data is a separate step.
    void SetData(std::shared_ptr<DataFriendProfile> data) { friendProfile = std::move(data); }
    void UpdateFriendProfile();
    void OnFriendProfileUpdated();
    void Attach();
    void Detach();

    void Awake() override;
    void OnDestroy() override;

  private:
    Engine::Subscription m_settingsClick;  // gone with the entry
    Engine::Subscription m_refreshes;      // the friend's profile, while attached
};

class FriendRequest : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<FriendRequest>& f);

    std::shared_ptr<IncomingFriendRequest> incomingRequest;
    Engine::Ref<Engine::Animator> animatorController;
    Engine::Ref<Engine::TextGraphic> tmp_text, tmp_timeAgo;
    Engine::Ref<Engine::Image> avatarIcon;
    Engine::Ref<Engine::Button> accept_btn, reject_btn;
    ObjectRef sentIcon, acceptedIcon, deletedIcon;

    void SetupFriendRequest(std::shared_ptr<IncomingFriendRequest> request);
    void RefreshTimeAgo();
    void Awake() override;

  private:
    Engine::Subscriptions m_answers;  // the accept and reject listeners, gone with the entry
};

class friendsScreen : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    // The numbers are explicit, so reordering the names does not change their values.
    enum class ButtonStates { Requests = 0, Friends = 1 };
    static void Describe(Engine::FieldSet<friendsScreen>& f);

    // --- set in the scene
    Engine::Ref<Engine::Button> friendsButton, requestsButton;
    ObjectRef requestsScreen, friendScreen, loading, noFriendsScreen, noInbox, noPending;
    ObjectRef linkCopiedLabel;
    Engine::Ref<Engine::Button> copyDeeplinkButton, shareDeeplinkButton;
    Engine::Ref<friendProfileScreen> friendProfile;
    Engine::Ref<friendSettingsScreen> friendSettings;
    Engine::Ref<smartScrollRect> inboxSmartScrollRect, friendsSmartScrollRect;
    ObjectRef fRequestBubbleObject;
    Engine::Ref<Engine::TextGraphic> fRequestBubblText;
    ObjectRef friendListPosition;
    Engine::Ref<FriendProfile> friendProfile_template;
    ObjectRef friendRequestListPosition, pendingFriendRequestListPosition;
    Engine::Ref<FriendRequest> friendRequest_template;
    // Holds a translation key, not display text; the text comes from looking up the key when it is
    // needed.
    Engine::Term REQUESTSHARE;

    // --- run-time
    std::vector<Engine::Ref<FriendProfile>> friendsList;
    std::vector<Engine::Ref<FriendRequest>> friendRequestsList;
    // Starts on the friends view, before any button has been pressed.
    ButtonStates buttonStates = ButtonStates::Friends;
    bool loadingEnabled = false;

    void ShowFriendsScreen(bool openFriends, bool showNewInbox);
    // Callers pass false when a game tile closes the social screens to open its game, and true
    // when the profile returns to the hub or the account has been signed out.
    void HideFriendsScreen(bool closeFriendProfile);
    void InstanceFriends();
    // Also called with ResetRequests after a logout or deletion, so that entries of the former
    // account do not stay listed.
    void ResetFriends();
    void InstanceFriendRequests();
    void ResetRequests();
    void UpdateRequestsBubble();
    void SortFriendsList();
    void SortFriendRequests();
    void openFriendsScreen();
    void closeFriendsScreen();
    void openRequestsScreen(bool focus);
    void closeRequestsScreen();
    void NoFriendsScreenCheck();
    void NoRequestsScreenCheck();
    void CopyLink();
    void ShareLink();

    void Awake() override;
    void Update() override;
    bool IsTopmost() const;

  private:
    template <class Event>
    void FillUserFields(Event& event) const;
    Engine::RoutineHandle m_hideCopied;
    Engine::Subscriptions m_listening;  // the tab and link buttons' listeners, gone with it
    static constexpr float kTimeRefreshSeconds = 30.0f;
    float m_timeRefresh = kTimeRefreshSeconds;
};

}  // namespace Vantor
