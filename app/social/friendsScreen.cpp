/*
 * Runs the friends tab: one entry per added friend, one per request, two switchable views, and the
 * invitation link. Records come from SocialManager's user profile. The Instance methods turn them
 * into entries copied from templates, then sort the lists and set the empty-state panels. Each
 * friend entry listens to its profile's refreshes, and a refresh redraws it, re-sorts the friend
 * list and updates the bar's bubble. buttonStates holds the open tab; the open methods set it, and
 * the tab listeners, the per-frame highlight and the no-friends check read it. The data-driven
 * methods return early until the manager, and in several cases a validated user, is there.
 */
#include "app/social/friendsScreen.h"

#include "platform/engine/core/Time.h"

#include <algorithm>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/smartScrollRect.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/signin/popupInfoScreen.h"
#include "app/social/DBSync.h"
#include "app/social/HubSocialScreens.h"
#include "app/social/SocialManager.h"
#include "app/social/SocialScreens.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/OsActions.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/ScrollRect.h"

namespace Vantor {

namespace {

// Unset references are skipped, so callers can pass optional scene objects without testing them
// first.
void SetActive(const Engine::Ref<Engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

void SetText(const Engine::Ref<Engine::TextGraphic>& label, std::string text) {
    if (label) label->text = std::move(text);
}

void ShowAvatar(const Engine::Ref<Engine::Image>& image, const std::string& avatarId) {
    auto* manager = SocialManager::Instance();
    if (!image || !manager) return;
    // An id with no matching avatar leaves the image's current sprite in place.
    if (const auto* avatar = manager->GetSocialScriptable().GetAvatarById(avatarId))
        image->sprite = avatar->sprite;
}

// Presence rank for sorting; no rank for the other presences.
std::optional<int> PresenceRank(zirivaDadoSystem::UserStatus status) {
    switch (status) {
        case zirivaDadoSystem::UserStatus::Online:
            return 3;
        case zirivaDadoSystem::UserStatus::Away:
            return 2;
        case zirivaDadoSystem::UserStatus::Offline:
            return 1;
        default:
            return std::nullopt;
    }
}

// Turns list positions into sibling indexes, so the order on screen follows the vector. A null
// entry is skipped but still uses up its index; both sort methods erase null entries before
// calling this.
template <class Entry>
void Reorder(std::vector<Engine::Ref<Entry>>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) list[i]->gameObject().SetSiblingIndex(static_cast<int>(i));
}

// Shows a list from its top. The scene's smart scroll components keep their own placement rule
// (a screen offset) only when they are given their scroll view.
void ResetToTop(smartScrollRect* smart) {
    if (!smart) return;
    // With a scroll view of its own, the smart component does the placement and nothing below
    // runs.
    if (smart->myScrollRect) return smart->InitScrollRect();
    if (auto* scroll = smart->GetComponent<Engine::ScrollRect>()) {
        // The layout is rebuilt first so that the position set next applies to the content's
        // current height; in normalized coordinates a y of 1 is the top and 0 the bottom.
        Engine::Layout::ForceRebuild(scroll->gameObject());
        scroll->SetNormalizedPosition({0, 1});
    }
}

// Copies the template's whole object under the parent and returns the matching component on the
// copy. The result is null when there is no template, when the copy fails or when the copy lacks
// the component, so callers must test it.
template <class T>
T* Instantiate(Engine::Runtime& runtime, T* original, Engine::GameObject* parent) {
    if (!original) return nullptr;
    auto* copy = runtime.Instantiate(original->gameObject(), parent);
    if (!copy) return nullptr;
    // The copy is switched on explicitly, so the template itself can stay inactive in the scene.
    copy->SetActive(true);
    return copy->template GetComponent<T>();
}

}  // namespace

// --- FriendProfile

void FriendProfile::Describe(Engine::FieldSet<FriendProfile>& f) {
    f.Field("img_avatar", &FriendProfile::img_avatar)
        .Field("tmp_text", &FriendProfile::tmp_text)
        .Field("onlineObj", &FriendProfile::onlineObj)
        .Field("offlineObj", &FriendProfile::offlineObj)
        .Field("awayObj", &FriendProfile::awayObj)
        .Field("friendSettingsButton", &FriendProfile::friendSettingsButton)
        .Field("settingsTransform", &FriendProfile::settingsTransform);
}

void FriendProfile::Awake() {
    if (!friendSettingsButton) return;
    // The settings panel is shared by the whole list; passing this entry tells it which friend it
    // is about. The panel is looked up at click time, so it need not exist yet when the entry
    // wakes.
    m_settingsClick = friendSettingsButton->onClick.Subscribe([this] {
        auto* friends = HubSocialScreens::Friends();
        if (friends && friends->friendSettings) friends->friendSettings->SetupFriendSettings(this);
    });
}

void FriendProfile::OnDestroy() {
    Detach();
}

// Needs SetData first, since without a record nothing is subscribed. Assigning the member replaces
// an earlier subscription, so attaching twice does not leave two listeners.
void FriendProfile::Attach() {
    if (!friendProfile) return;
    m_refreshes =
        friendProfile->userProfile->dbRefreshUserData.Add([this] { OnFriendProfileUpdated(); });
}

void FriendProfile::Detach() {
    m_refreshes.Reset();
}

// Redraws name, avatar and presence from the shared record. It leaves everything as it was when
// the user is no longer in the friend list, so a late refresh cannot redraw a removed friend.
void FriendProfile::UpdateFriendProfile() {
    auto* manager = SocialManager::Instance();
    if (!friendProfile || !manager || !manager->userProfileData) return;
    const auto* friends = manager->userProfileData->GetFriends();
    const auto& profile = *friendProfile->userProfile;
    if (!friends || !friends->IsInFriendList(profile.userId)) return;
    SetText(tmp_text, profile.username);
    ShowAvatar(img_avatar, profile.avatarId);
    const auto status = profile.userStatus;
    // Any other presence keeps the icons of the last known one; without this return all three
    // would be switched off. Name and avatar are already updated by then.
    if (status != zirivaDadoSystem::UserStatus::Online &&
        status != zirivaDadoSystem::UserStatus::Offline &&
        status != zirivaDadoSystem::UserStatus::Away)
        return;
    SetActive(onlineObj, status == zirivaDadoSystem::UserStatus::Online);
    SetActive(offlineObj, status == zirivaDadoSystem::UserStatus::Offline);
    SetActive(awayObj, status == zirivaDadoSystem::UserStatus::Away);
}

// The refresh may have changed the presence, which is the sort key, so the whole list is sorted
// again after this entry is redrawn.
void FriendProfile::OnFriendProfileUpdated() {
    UpdateFriendProfile();
    if (auto* friends = HubSocialScreens::Friends()) friends->SortFriendsList();
    if (auto* bar = HubSocialScreens::BottomBar()) bar->UpdateFriendsBubble();
}

// --- FriendRequest

void FriendRequest::Describe(Engine::FieldSet<FriendRequest>& f) {
    f.Field("animatorController", &FriendRequest::animatorController)
        .Field("tmp_text", &FriendRequest::tmp_text)
        .Field("tmp_timeAgo", &FriendRequest::tmp_timeAgo)
        .Field("avatarIcon", &FriendRequest::avatarIcon)
        .Field("accept_btn", &FriendRequest::accept_btn)
        .Field("reject_btn", &FriendRequest::reject_btn)
        .Field("sentIcon", &FriendRequest::sentIcon)
        .Field("acceptedIcon", &FriendRequest::acceptedIcon)
        .Field("deletedIcon", &FriendRequest::deletedIcon);
}

void FriendRequest::Awake() {
    // One handler serves both buttons. Each listener captures its own copy of it, because this
    // local is gone once Awake returns. The record is read at click time, so an entry set up again
    // answers its current request.
    const auto answer = [this](bool accept) {
        auto* manager = SocialManager::Instance();
        if (!manager || !incomingRequest) return;
        // The manager hosts the answer: this entry may be rebuilt before it ends.
        auto request = manager->SharedRequest(incomingRequest.get());
        // The raw record is exchanged for the manager's shared one, which the routine can hold on
        // to; if the manager has none for it, the click does nothing.
        if (!request) return;
        manager->StartRoutine(accept ? manager->AcceptFriendRequestRoutine(request, nullptr)
                                     : manager->DeclineFriendRequestRoutine(request, nullptr));
    };
    if (accept_btn) m_answers += accept_btn->onClick.Subscribe([answer] { answer(true); });
    if (reject_btn) m_answers += reject_btn->onClick.Subscribe([answer] { answer(false); });
}

// Fills the entry from a record and can be called again on the same entry: each icon and button is
// set on or off explicitly, so a request going from Pending to Accepted loses its buttons and
// gains its icon.
void FriendRequest::SetupFriendRequest(std::shared_ptr<IncomingFriendRequest> request) {
    incomingRequest = std::move(request);
    if (!incomingRequest) return;
    auto* manager = SocialManager::Instance();
    // The name and avatar are the other user's own, from their profile: an entry's texts are
    // whatever its writer put there, trusted only in this user's own record of a request.
    const int status = incomingRequest->status;
    const auto* profile = manager ? manager->PublicProfile(incomingRequest->userId) : nullptr;
    // The profile counts only once its data is ready and holds a name. Until then a Sent entry
    // falls back to the name and avatar stored in the record, while a Pending one does not use
    // them.
    const bool read = profile && profile->GetDBUserProfile() &&
                      profile->GetDBUserProfile()->IsDataReady() && !profile->Username().empty();
    const bool ownRecord = status == DataFriendRequestInbox::Sent;
    SetText(tmp_text, read        ? profile->Username()
                      : ownRecord ? incomingRequest->username
                                  : std::string());
    ShowAvatar(avatarIcon, read ? profile->AvatarId() : ownRecord ? incomingRequest->avatarId : "");
    const bool pending = status == DataFriendRequestInbox::Pending;
    SetActive(sentIcon, status == DataFriendRequestInbox::Sent);
    SetActive(acceptedIcon, status == DataFriendRequestInbox::Accepted);
    SetActive(deletedIcon, status == DataFriendRequestInbox::Eliminate);
    if (accept_btn) accept_btn->gameObject().SetActive(pending);
    if (reject_btn) reject_btn->gameObject().SetActive(pending);
    RefreshTimeAgo();
    // The animation is for a new Sent request. The record is marked right after the trigger, even
    // when no animator is set, so that the next setup of the same record does not count it as new.
    if (status == DataFriendRequestInbox::Sent && incomingRequest->isNew) {
        if (animatorController) animatorController->SetTrigger("new");
        incomingRequest->SetAsNotNew();
    }
}

// The time of the entry's last change: "Sent" goes only with a request this user sent; an
// acceptance or a removal shows its time alone beside its icon.
void FriendRequest::RefreshTimeAgo() {
    auto* manager = SocialManager::Instance();
    std::string timeAgo;
    // Pending entries, and times that do not convert, reach the end with an empty text. It is
    // still written to the label, so a reused entry does not keep an earlier time.
    if (incomingRequest && manager && incomingRequest->status != DataFriendRequestInbox::Pending) {
        if (const auto sent = SocialManager::ConvertStringToDateTime(incomingRequest->sentTime)) {
            timeAgo = manager->GetTimePassed(sent);
            if (incomingRequest->status == DataFriendRequestInbox::Sent)
                timeAgo = manager->Translated(manager->REQUESTSENT) + " " + timeAgo;
        }
    }
    SetText(tmp_timeAgo, timeAgo);
}

// --- friendsScreen

void friendsScreen::Describe(Engine::FieldSet<friendsScreen>& f) {
    // Covers the fields the header groups as set in the scene; the entry lists, buttonStates and
    // loadingEnabled are run-time state and are left out.
    f.Field("friendsButton", &friendsScreen::friendsButton)
        .Field("requestsButton", &friendsScreen::requestsButton)
        .Field("requestsScreen", &friendsScreen::requestsScreen)
        .Field("friendScreen", &friendsScreen::friendScreen)
        .Field("loading", &friendsScreen::loading)
        .Field("noFriendsScreen", &friendsScreen::noFriendsScreen)
        .Field("noInbox", &friendsScreen::noInbox)
        .Field("noPending", &friendsScreen::noPending)
        .Field("linkCopiedLabel", &friendsScreen::linkCopiedLabel)
        .Field("copyDeeplinkButton", &friendsScreen::copyDeeplinkButton)
        .Field("shareDeeplinkButton", &friendsScreen::shareDeeplinkButton)
        .Field("friendProfile", &friendsScreen::friendProfile)
        .Field("friendSettings", &friendsScreen::friendSettings)
        .Field("inboxSmartScrollRect", &friendsScreen::inboxSmartScrollRect)
        .Field("friendsSmartScrollRect", &friendsScreen::friendsSmartScrollRect)
        .Field("fRequestBubbleObject", &friendsScreen::fRequestBubbleObject)
        .Field("fRequestBubblText", &friendsScreen::fRequestBubblText)
        .Field("friendListPosition", &friendsScreen::friendListPosition)
        .Field("friendProfile_template", &friendsScreen::friendProfile_template)
        .Field("friendRequestListPosition", &friendsScreen::friendRequestListPosition)
        .Field("pendingFriendRequestListPosition", &friendsScreen::pendingFriendRequestListPosition)
        .Field("friendRequest_template", &friendsScreen::friendRequest_template)
        .Field("REQUESTSHARE", &friendsScreen::REQUESTSHARE);
}

void friendsScreen::Awake() {
    if (requestsButton)
        m_listening += requestsButton->onClick.Subscribe([this] {
            // A tap on the tab that is already open is ignored, so it neither re-sorts the list
            // nor throws away the scroll position.
            if (buttonStates == ButtonStates::Friends) {
                closeFriendsScreen();
                openRequestsScreen(false);
            }
        });
    if (friendsButton)
        m_listening += friendsButton->onClick.Subscribe([this] {
            if (buttonStates != ButtonStates::Friends) {
                closeRequestsScreen();
                openFriendsScreen();
            }
        });
    if (copyDeeplinkButton)
        m_listening += copyDeeplinkButton->onClick.Subscribe([this] { CopyLink(); });
    if (shareDeeplinkButton)
        m_listening += shareDeeplinkButton->onClick.Subscribe([this] { ShareLink(); });
}

// Whether the list is what the user sees on top: no friend's profile, settings panel, own profile,
// popup or inbox over it.
bool friendsScreen::IsTopmost() const {
    // Siblings later in the parent's child order count as lying above this screen. For example,
    // with children [profile, this, popup], an active popup makes the result false, while an
    // active profile at index 0 does not matter.
    const auto* menu = mainMenu::Instance();
    const auto* inbox = menu ? menu->PopupInbox() : nullptr;
    if (inbox && inbox->activeInHierarchy()) return false;
    const auto* parent = gameObject().parent();
    if (!parent) return true;
    bool above = false;
    for (size_t i = 0; i < parent->childCount(); ++i) {
        const auto* sibling = parent->GetChild(i);
        if (sibling == &gameObject()) {
            // From here on, siblings are above this one; those visited earlier are ignored.
            above = true;
        } else if (above && sibling->activeInHierarchy() &&
                   (sibling->GetComponent<friendProfileScreen>() ||
                    sibling->GetComponent<friendSettingsScreen>() ||
                    sibling->GetComponent<socialProfileScreen>() ||
                    sibling->GetComponent<popupInfoScreen>())) {
            return false;
        }
    }
    return true;
}

// Per-frame work: back key, tab highlight, loading panel and time texts. The back key is tested
// before IsTopmost, so the siblings are walked only in a frame with a key press.
void friendsScreen::Update() {
    // The back key on the Friends tab goes Home, as the bar's Home button does.
    if (AppServices::BackKeyPressedThisFrame(*this) && IsTopmost())
        if (auto* bar = HubSocialScreens::BottomBar()) bar->OnHomeButton();
    // Applied every frame from buttonStates, so code that switches tabs only has to set that field
    // and need not touch the buttons.
    const auto trigger = [](const Engine::Ref<Engine::Button>& tab, bool selected) {
        if (!tab) return;
        if (auto* animator = tab->GetComponent<Engine::Animator>())
            animator->SetTrigger(selected ? "Selected" : "Normal");
        if (auto* mark = tab->gameObject().Find("selected")) mark->SetActive(selected);
    };
    trigger(friendsButton, buttonStates == ButtonStates::Friends);
    trigger(requestsButton, buttonStates == ButtonStates::Requests);
    auto* manager = SocialManager::Instance();
    // Ends the loading state that ShowFriendsScreen began while the user was connecting; the flag
    // keeps this from running in the frames after.
    if (loadingEnabled && manager && manager->IsUserValidated()) {
        SetActive(loading, false);
        loadingEnabled = false;
    }
    // The time-ago texts move on while the requests are shown.
    m_timeRefresh -= Engine::Time::unscaledDeltaTime();
    if (m_timeRefresh <= 0 && requestsScreen && requestsScreen->activeInHierarchy()) {
        m_timeRefresh = kTimeRefreshSeconds;
        for (auto& entry : friendRequestsList)
            if (entry) entry->RefreshTimeAgo();
    }
}

// Shared by the link events, whose type only needs these four fields. Without a user profile the
// event keeps its initial values, and without a friend list only friend_count does.
template <class Event>
void friendsScreen::FillUserFields(Event& event) const {
    auto* manager = SocialManager::Instance();
    const auto* me = manager ? manager->GetUserProfile() : nullptr;
    if (!me) return;
    if (const auto* friends = me->GetFriends()) event.friend_count = friends->GetAddedFriends();
    event.installed_games_count =
        static_cast<std::int32_t>(me->GetGames()->GetInstalledGames().size());
    event.avatar_id = me->avatarId;
    event.username = me->username;
}

// --- views

void friendsScreen::ShowFriendsScreen(bool openFriends, bool showNewInbox) {
    auto* manager = SocialManager::Instance();
    // The panel goes up only if the user is still connecting at this moment; Update takes it down
    // once the user is validated.
    if (manager && manager->IsUserConnecting()) {
        SetActive(loading, true);
        loadingEnabled = true;
    }
    // The other view is closed before the wanted one opens, whichever was showing, so at most one
    // is active. The flag showNewInbox matters only for the requests view.
    if (openFriends) {
        closeRequestsScreen();
        openFriendsScreen();
    } else {
        closeFriendsScreen();
        openRequestsScreen(showNewInbox);
    }
    if (auto* profile = HubSocialScreens::Profile()) profile->CloseSocialProfile();
    gameObject().SetActive(true);
    if (auto* bar = HubSocialScreens::BottomBar()) bar->SetHighlightedButton(true);
}

// Closes both views without changing buttonStates. The caller may keep the friend's profile open
// by passing false; the settings panel and the user's own profile close in either case.
void friendsScreen::HideFriendsScreen(bool closeFriendProfile) {
    closeFriendsScreen();
    closeRequestsScreen();
    if (closeFriendProfile && friendProfile) friendProfile->CloseFriendProfile();
    if (friendSettings) friendSettings->CloseFriendSettings();
    if (auto* profile = HubSocialScreens::Profile()) profile->CloseSocialProfile();
    gameObject().SetActive(false);
}

// buttonStates must be set before NoFriendsScreenCheck, which does nothing on the other tab. The
// scroll reset comes last, once the entries are in their final order.
void friendsScreen::openFriendsScreen() {
    SetActive(friendScreen, true);
    buttonStates = ButtonStates::Friends;
    SortFriendsList();
    NoFriendsScreenCheck();
    ResetToTop(friendsSmartScrollRect.Get());
}

// The no-friends panel is switched separately from the list, so it has to be hidden here too, or
// it would stay up over the requests.
void friendsScreen::closeFriendsScreen() {
    SetActive(friendScreen, false);
    SetActive(noFriendsScreen, false);
}

void friendsScreen::openRequestsScreen(bool focus) {
    SetActive(requestsScreen, true);
    buttonStates = ButtonStates::Requests;
    SortFriendRequests();
    NoRequestsScreenCheck();
    if (!inboxSmartScrollRect) return;
    // Snapping needs the smart component's own scroll view; without one, a request to focus falls
    // back to the top like a normal opening.
    if (focus && inboxSmartScrollRect->myScrollRect)
        inboxSmartScrollRect->SnapToOffset();
    else
        ResetToTop(inboxSmartScrollRect.Get());
}

void friendsScreen::closeRequestsScreen() {
    SetActive(requestsScreen, false);
}

// --- friend list

void friendsScreen::InstanceFriends() {
    auto* manager = SocialManager::Instance();
    if (!manager || !manager->IsUserValidated()) return;
    // The list is rebuilt from nothing, unlike the requests, whose entries are reused. Nothing is
    // cleared until the user is validated.
    ResetFriends();
    auto* friends = manager->userProfileData->GetFriends();
    if (friends && friendProfile_template) {
        for (const auto& data : friends->Friends()) {
            // Records in another state, such as one not yet accepted or already removed, get no
            // entry.
            if (data->status != DataFriendProfile::Added) continue;
            auto* entry =
                Instantiate(runtime(), friendProfile_template.Get(), friendListPosition.Get());
            if (!entry) continue;
            entry->gameObject().SetName("FriendEntry_" + data->userProfile->userId);
            entry->SetData(data);
            entry->UpdateFriendProfile();
            // The entry listens before the profile's data is started below, so a refresh that
            // follows from it finds the listener in place.
            entry->Attach();
            data->userProfile->InitDBUserProfile();
            friendsList.emplace_back(entry);
        }
    }
    NoFriendsScreenCheck();
    SortFriendsList();
}

void friendsScreen::ResetFriends() {
    for (auto& entry : friendsList) {
        if (!entry) continue;
        // Detached explicitly before the destroy request, so that a profile refresh cannot reach
        // an entry that has been given up.
        entry->Detach();
        runtime().Destroy(&entry->gameObject());
    }
    friendsList.clear();
}

// Sorts by ascending presence rank, so Offline (1) comes before Away (2) and Online (3) takes the
// highest sibling index. Ranks 3, 1, 2 end up as 1, 2, 3. Destroyed entries are erased first
// because the comparison dereferences each one.
void friendsScreen::SortFriendsList() {
    std::erase_if(friendsList, [](const auto& e) { return !e; });
    std::sort(friendsList.begin(), friendsList.end(), [](const auto& a, const auto& b) {
        const auto ra = a->friendProfile ? PresenceRank(a->friendProfile->userProfile->userStatus)
                                         : std::nullopt;
        const auto rb = b->friendProfile ? PresenceRank(b->friendProfile->userProfile->userStatus)
                                         : std::nullopt;
        return ra && rb && *ra < *rb;
    });
    Reorder(friendsList);
}

void friendsScreen::NoFriendsScreenCheck() {
    auto* manager = SocialManager::Instance();
    // The tab test matters because InstanceFriends can run while the requests are open, and the
    // panel would then appear over them. A missing friend list counts as having no friends.
    if (buttonStates != ButtonStates::Friends || !manager || !manager->userProfileData) return;
    const auto* friends = manager->userProfileData->GetFriends();
    SetActive(noFriendsScreen, !friends || !friends->HasFriends());
}

// --- requests

void friendsScreen::InstanceFriendRequests() {
    auto* manager = SocialManager::Instance();
    if (!manager || !manager->IsUserValidated()) return;
    auto* inbox = manager->userProfileData->GetFriendRequestInbox();
    if (!inbox) return;
    // Keeps the entries whose user is still in the inbox and destroys the others. With entries for
    // A and C and an inbox of A and B, C is destroyed, A is reused and B gets a new entry below.
    std::erase_if(friendRequestsList, [&](auto& entry) {
        if (entry && entry->incomingRequest &&
            inbox->HasIncomingFriendRequest(entry->incomingRequest->userId))
            return false;
        if (entry) runtime().Destroy(&entry->gameObject());
        return true;
    });
    for (const auto& request : inbox->incomingFriendRequests) {
        const int status = request->status;
        if (status != DataFriendRequestInbox::Pending &&
            status != DataFriendRequestInbox::Accepted && status != DataFriendRequestInbox::Sent &&
            status != DataFriendRequestInbox::Eliminate)
            continue;
        FriendRequest* entry = nullptr;
        // Entries are matched by user id, so two records of one user share an entry and the later
        // one is what it shows. The erase above has removed null entries, which is why they are
        // not tested here.
        for (const auto& e : friendRequestsList)
            if (e->incomingRequest && e->incomingRequest->userId == request->userId)
                entry = e.Get();
        // Pending requests go under one parent; Sent, Accepted and Eliminate share the history
        // parent.
        auto* parent = status == DataFriendRequestInbox::Pending
                           ? pendingFriendRequestListPosition.Get()
                           : friendRequestListPosition.Get();
        if (!entry) {
            entry = Instantiate(runtime(), friendRequest_template.Get(), parent);
            if (!entry) continue;
            entry->gameObject().SetName("RequestEntry_" + request->userId);
            friendRequestsList.emplace_back(entry);
        } else if (parent && entry->gameObject().parent() != parent) {
            // An answered request, say from Pending to Accepted, moves its existing entry to the
            // history instead of being created again.
            entry->gameObject().SetParent(parent);
        }
        // Runs for reused entries as well, since a refreshed inbox may hold a new record object
        // for the same user.
        entry->SetupFriendRequest(request);
    }
    NoRequestsScreenCheck();
    SortFriendRequests();
}

void friendsScreen::ResetRequests() {
    for (auto& entry : friendRequestsList)
        if (entry) runtime().Destroy(&entry->gameObject());
    friendRequestsList.clear();
}

// Orders by the stored sentTime values in ascending order, without converting them, so the
// smallest comes first. Entries without a record are dropped from the list beforehand because the
// comparison reads their records. Pending and history entries share this one list and its running
// index.
void friendsScreen::SortFriendRequests() {
    std::erase_if(friendRequestsList, [](const auto& e) { return !e || !e->incomingRequest; });
    std::sort(friendRequestsList.begin(), friendRequestsList.end(),
              [](const auto& a, const auto& b) {
                  return a->incomingRequest->sentTime < b->incomingRequest->sentTime;
              });
    Reorder(friendRequestsList);
}

// The two placeholders are independent: one pending request and no history hides noPending and
// shows noInbox. A missing inbox shows both.
void friendsScreen::NoRequestsScreenCheck() {
    auto* manager = SocialManager::Instance();
    if (!manager || !manager->userProfileData) return;
    const auto* inbox = manager->userProfileData->GetFriendRequestInbox();
    SetActive(noPending, !inbox || inbox->GetIncomingPendingFriendRequests().empty());
    SetActive(noInbox, !inbox || inbox->GetIncomingInboxFriendRequests().empty());
}

void friendsScreen::UpdateRequestsBubble() {
    auto* manager = SocialManager::Instance();
    const auto* inbox = manager && manager->IsUserValidated()
                            ? manager->userProfileData->GetFriendRequestInbox()
                            : nullptr;
    // No inbox counts as zero, so the bubble also disappears when the user is not validated. With
    // three pending requests it shows 3.
    const auto pending = inbox ? inbox->GetIncomingPendingFriendRequests().size() : 0;
    SetText(fRequestBubblText, inbox ? std::to_string(pending) : "");
    SetActive(fRequestBubbleObject, pending > 0);
}

// --- invitation link

void friendsScreen::CopyLink() {
    auto* manager = SocialManager::Instance();
    if (!manager) return;
    SetActive(linkCopiedLabel, true);
    // A second tap restarts the second. With taps at 0 and 0.6, the first routine would hide the
    // label at 1.0; stopping it leaves the label up until about 1.6.
    if (m_hideCopied.Valid()) StopRoutine(m_hideCopied);
    // The screen is passed as a parameter instead of captured: the lambda object is a temporary
    // that is gone after this statement, while a coroutine's parameters are copied into its frame
    // and survive the wait.
    m_hideCopied = StartRoutine([](friendsScreen* self) -> Engine::Routine {
        auto second = Engine::WaitForSeconds(1);
        co_await second;
        SetActive(self->linkCopiedLabel, false);
    }(this));
    manager->CopyToClipboardAndroid(manager->GetFriendRequestDeepLink());
    friend_link_shared event;
    event.share_method = "link_copy";
    FillUserFields(event);
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(event);
}

void friendsScreen::ShareLink() {
    auto* manager = SocialManager::Instance();
    auto* os = runtime().Need<Engine::OsActions>();
    if (!manager || !os) return;
    // The user fields are filled before the share starts and the event is copied into the
    // callback, so it reports the user as they were at the tap, and the callback needs nothing
    // from this screen.
    friend_link_shared event;
    FillUserFields(event);
    Engine::ShareRequest request{"Vantor Studios",
                                 zirivaDadoSystem::GetTranslation(REQUESTSHARE.key),
                                 manager->GetFriendRequestDeepLink()};
    os->Share(std::move(request),
              [event](Engine::ShareResult result, const std::string& target) mutable {
                  Engine::Log::Debug("Share result: " + std::string(Engine::ToString(result)) +
                                     ", selected app: " + target);
                  // The chosen app's name becomes the method; when none is reported, the generic
                  // share_btn stands for the button itself. The lambda is mutable because it
                  // changes its own copy of the event.
                  event.share_method = target.empty() ? "share_btn" : target;
                  if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(event);
              });
}

}  // namespace Vantor
