/*
 * Runs the social side of the hub for the signed-in user: set-up, presence, friend requests,
 * log-out and account deletion, largely as coroutines. Set-up reads the user's node, attaches the
 * profile and inbox wrappers, writes the profile as Online and only then sets Connected. After
 * that, database changes come back through onUserProfileUpdated and onUserInboxUpdated, which
 * apply notices and redraw the screens. The friend routines wait for the other user's entry and
 * then write to the inboxes. userProfileData and initState are shared and can change at any
 * co_await, so the routines hold their own `me`. Offline, a kept copy stands in for the profile.
 */
#include "app/social/SocialManager.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/signin/popupInfoScreen.h"
#include "app/social/DBSync.h"
#include "app/social/HubSocialScreens.h"
#include "app/social/SocialCache.h"
#include "app/social/SocialScreens.h"
#include "app/social/socialProfileScreen.h"
#include "platform/backend/Database.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/OsActions.h"

namespace Vantor {

namespace {

// Set by Awake or found by Instance(), and cleared by OnDestroy when it still points to the object
// that goes.
SocialManager* g_instance = nullptr;

Engine::Wait Until(std::function<bool()> condition) {
    return Engine::WaitUntil(std::move(condition));
}

// Replaces each "{0}", three characters long, and goes on searching behind the inserted number:
// "{0} of {0}" with 5 gives "5 of 5". A format without the placeholder comes back unchanged.
std::string ReplacePlaceholder(std::string format, long long number) {
    const auto value = std::to_string(number);
    for (auto pos = format.find("{0}"); pos != std::string::npos; pos = format.find("{0}", pos)) {
        format.replace(pos, 3, value);
        pos += value.size();
    }
    return format;
}

// Callbacks are optional: the routines here are also started with nullptr for them.
void Call(const SocialManager::Action& action) {
    if (action) action();
}

// The current UTC time as the device culture's general date-and-time text.
std::string GeneralDateTime(std::chrono::system_clock::time_point now) {
    const auto t = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    // gmtime_r fills the local struct instead of one shared by the whole process. The text has 19
    // characters, so it fits in the buffer together with its terminator.
    gmtime_r(&t, &utc);
    char out[32];
    std::strftime(out, sizeof out, "%m/%d/%Y %H:%M:%S", &utc);
    return out;
}

}  // namespace

void SocialManager::Describe(Engine::FieldSet<SocialManager>& f) {
    f.Field("avatarIds", &SocialManager::avatarIds)
        .Field("avatarPictures", &SocialManager::avatarPictures)
        .Field("avatarPrices", &SocialManager::avatarPrices)
        .Field("LASTCONNECTION1", &SocialManager::LASTCONNECTION1)
        .Field("REQUESTSENT", &SocialManager::REQUESTSENT)
        .Field("MINS_AGO", &SocialManager::MINS_AGO)
        .Field("AGO_HOURS", &SocialManager::AGO_HOURS)
        .Field("AGO_DAYS", &SocialManager::AGO_DAYS)
        .Field("AGO_MONTHS", &SocialManager::AGO_MONTHS);
}

// Searches the scene when asked before Awake has run, and remembers what it finds. When nothing is
// found the result is null and the next call searches again.
SocialManager* SocialManager::Instance() {
    if (g_instance) return g_instance;
    if (auto* runtime = Engine::Runtime::Current())
        g_instance = runtime->FindObjectOfType<SocialManager>(true);
    return g_instance;
}

// The first instance wins. A later one marks itself as a duplicate before it asks to be destroyed,
// so its OnDestroy does not undo what belongs to the first.
void SocialManager::Awake() {
    if (g_instance && g_instance != this) {
        m_duplicate = true;
        runtime().Destroy(this);
        return;
    }
    g_instance = this;
    socialScriptable.avatars.clear();
    // The three lists run in parallel and avatarIds sets the length: with 5 ids and 3 pictures,
    // the avatars at index 3 and 4 keep the default picture path.
    for (size_t i = 0; i < avatarIds.size(); ++i) {
        Avatar avatar;
        avatar.id = avatarIds[i];
        if (i < avatarPictures.size()) avatar.sprite.path = avatarPictures[i];
        if (i < avatarPrices.size()) avatar.price = avatarPrices[i];
        socialScriptable.avatars.push_back(std::move(avatar));
    }
}

// Undoes what Start and the set-up registered. The login action is put back only if m_hookedLogin
// is set; otherwise the empty m_previousLoginAction would wipe out an action that was never
// replaced.
void SocialManager::OnDestroy() {
    if (m_duplicate) return;
    if (g_instance == this) g_instance = nullptr;
    // The app system outlives the hub: hand its login action back as it was before.
    if (auto* system = zirivaDadoSystem::Instance(); system && m_hookedLogin)
        system->onLoginAction = m_previousLoginAction;
    // The watch is removed from the database it was registered with, remembered weakly, and not
    // from whatever GetDatabase() gives now.
    if (const auto db = m_watchedDatabase.lock(); db && m_connectionWatch)
        db->UnlistenConnection(*m_connectionWatch);
    RemoveCallbacks();
}

void SocialManager::Start() {
    if (auto* account = Account()) account->UseCustomProfileButton(true);
    if (auto* system = zirivaDadoSystem::Instance()) {
        m_previousLoginAction = system->onLoginAction;
        m_hookedLogin = true;
        // The earlier action runs first, then the set-up. The lambda has its own copy of that
        // action and holds `this`, so OnDestroy must take it out again.
        system->onLoginAction = [this, previous = m_previousLoginAction] {
            if (previous) previous();
            CheckUserSocialLogIn();
        };
    }
    if (const auto db = GetDatabase()) {
        m_watchedDatabase = db;
        m_connectionWatch =
            db->ListenConnection([this](bool connected) { OnConnectionChanged(connected); });
    }
    // The hook covers only sign-ins from now on; a user who is signed in already is picked up by
    // this call.
    CheckUserSocialLogIn();
    RefreshProfileButton();
}

void SocialManager::OnConnectionChanged(bool connected) {
    // Taken before m_connected is overwritten: only the step from disconnected to connected
    // counts, and a repeated "connected" does nothing.
    const bool reconnected = connected && !m_connected;
    m_connected = connected;
    if (!reconnected) return;
    // A set-up that failed without a connection (a phone opened offline) runs again now, in place
    // of the kept copy shown meanwhile.
    if (m_showingKeptProfile) {
        // ShowKeptProfile had set Connected, which would make CheckUserSocialLogIn return at once.
        // Dropping the copy and the state lets the real set-up run.
        m_showingKeptProfile = false;
        userProfileData.reset();
        initState = InitState::Disconnected;
    }
    if (!userProfileData || initState == InitState::Invalid || initState == InitState::Failed) {
        CheckUserSocialLogIn();
        return;
    }
    Engine::Log::Debug("Social: connected to the database; presence sent again");
    ResendPresence();
}

// Sends m_presence, the status this phone last chose, and not the one in the record, which the
// database may have turned to Offline. A chosen Offline, as during log-out, is not sent again.
// IsUserValidated also guarantees that the profile is there.
void SocialManager::ResendPresence() {
    if (!IsUserValidated() || m_presence == zirivaDadoSystem::UserStatus::Offline) return;
    userProfileData->ChangeStatus(m_presence);
    SendProfile();
}

// An empty path means there is no data directory; KeepProfile and ShowKeptProfile then do nothing.
std::filesystem::path SocialManager::KeptProfileFile() const {
    const auto dir = AppServices::DataDir(runtime());
    return dir.empty() ? std::filesystem::path() : dir / "social_profile.json";
}

// Returns false when the phone is online, there is no user or file path, or no copy for that user
// can be loaded; the set-up then reports its failure as usual.
bool SocialManager::ShowKeptProfile() {
    auto* account = Account();
    const auto userId = account ? account->GetCurrentUserId() : std::string();
    if (AppServices::IsOnline(*this) || KeptProfileFile().empty() || userId.empty()) return false;
    auto kept = SocialCache::Load(KeptProfileFile(), userId, GetDatabase());
    if (!kept) return false;
    Engine::Log::Debug("Social: offline; showing the friends this phone kept");
    userProfileData = std::move(kept);
    defaultUserId = userId;
    // Connected lets the screens treat the copy like a real profile, while m_showingKeptProfile
    // makes SendProfile refuse, so that outdated data is not sent by it.
    m_showingKeptProfile = true;
    initState = InitState::Connected;
    RefreshProfileButton();
    if (auto* friends = HubSocialScreens::Friends()) {
        friends->InstanceFriends();
        friends->InstanceFriendRequests();
    }
    if (auto* bar = HubSocialScreens::BottomBar()) bar->UpdateFriendsBubble();
    return true;
}

// Every few seconds while connected: what the friends screen would need offline.
void SocialManager::KeepProfile() {
    // The shown copy is not saved over itself, and nothing is saved before the profile is
    // connected, when the friend list may still be incomplete.
    if (m_showingKeptProfile || !IsUserValidated() || KeptProfileFile().empty()) return;
    auto text = SocialCache::Describe(*userProfileData);
    // Describe gives the same text for the same data, so comparing texts is enough to avoid
    // needless writes.
    if (text == m_keptText) return;
    if (!SocialCache::Save(KeptProfileFile(), text)) {
        Engine::Log::Warning("Social: the profile is not kept on the phone");
        return;
    }
    // Remembered only after a successful save, so a failed one is tried again at the next turn.
    m_keptText = std::move(text);
}

void SocialManager::Update() {
    if (m_duplicate) return;
    const double now = Engine::Time::unscaledTime();
    // Lets KeepProfile run at most once every 2 seconds, measured on the unscaled clock.
    if (now < m_nextKeep) return;
    m_nextKeep = now + 2;
    KeepProfile();
}

// The pointer stays owned by the dependencies; it is null in a scene that has none.
SocialAccount* SocialManager::Account() const {
    const auto* deps = SocialDependencies::Of(runtime());
    return deps ? deps->account.get() : nullptr;
}

std::shared_ptr<Backend::Database> SocialManager::GetDatabase() const {
    const auto* deps = SocialDependencies::Of(runtime());
    return deps && deps->database ? deps->database() : nullptr;
}

// Needs three things at once: a profile, the Connected state and an account that is still
// validated. Callers rely on the first and use userProfileData without a further check.
bool SocialManager::IsUserValidated() const {
    const auto* account = Account();
    return userProfileData && initState == InitState::Connected && account &&
           account->IsUserValidated();
}

// Besides set-up, this covers a log-out being written (Connecting) and a deletion (Deleting), so
// CheckUserSocialLogIn does not start a second set-up in the middle of either.
bool SocialManager::IsUserConnecting() const {
    return initState == InitState::Initializing || initState == InitState::Connecting ||
           initState == InitState::Deleting;
}

std::string SocialManager::Translated(const Engine::Term& term) const {
    return term.key.empty() ? std::string() : zirivaDadoSystem::GetTranslation(term.key);
}

void SocialManager::RefreshProfileButton() const {
    HubSocialScreens::RefreshProfileButton();
}

// Takes back after a failed log-out what RemoveCallbacks dropped. The set-up adds the same two
// handlers itself, each before the wrapper that can fire it is created.
void SocialManager::AddCallbacks() {
    if (!userProfileData) return;
    m_profileRefreshes = userProfileData->dbRefreshUserData.Add([this] { onUserProfileUpdated(); });
    if (auto* inbox = userProfileData->GetFriendRequestInbox())
        m_inboxReadiness = inbox->inboxDataReady.Add([this] { onUserInboxUpdated(); });
}

void SocialManager::RemoveCallbacks() {
    m_profileRefreshes.Reset();
    m_inboxReadiness.Reset();
}

// Refusals come back as failed tasks and not as exceptions, so presence updates can ignore them.
Engine::Task<void> SocialManager::SendProfile() const {
    if (!userProfileData) return Engine::Task<void>::FromError("no profile");
    if (m_showingKeptProfile) return Engine::Task<void>::FromError("only the kept copy is shown");
    return DBUserProfile::SendUserProfileToDB(*userProfileData);
}

// Asks the server to write Offline itself when the connection drops, so a phone that loses its
// network or is switched off does not stay Online for its friends. The number and the text have
// the same form as in ProfileToRecord. The tasks are kept for IsOfflineMarkArmed.
void SocialManager::ArmOnDisconnect() {
    const auto db = GetDatabase();
    if (!db || !userProfileData) return;
    const auto path = DBUserProfile::GetUserPath(userProfileData->userId);
    m_offlineMarks = {
        db->GetReference(path + "/user_status/")
            .GetOnDisconnect()
            .SetValueAsync(Backend::Value(static_cast<int>(zirivaDadoSystem::UserStatus::Offline))),
        db->GetReference(path + "/user_state/")
            .GetOnDisconnect()
            .SetValueAsync(Backend::Value("Offline"))};
}

// True only when both writes were confirmed. The empty list is tested by itself because the loop
// over no marks would otherwise end in true.
bool SocialManager::IsOfflineMarkArmed() const {
    if (m_offlineMarks.empty()) return false;
    for (const auto& mark : m_offlineMarks)
        if (!mark.IsCompletedSuccessfully()) return false;
    return true;
}

// Uses the two paths of ArmOnDisconnect; a path changed in one has to change in the other. The
// user id comes from userProfileData, so this must run before the profile is reset.
void SocialManager::CancelOnDisconnect() const {
    const auto db = GetDatabase();
    if (!db || !userProfileData) return;
    const auto path = DBUserProfile::GetUserPath(userProfileData->userId);
    db->GetReference(path + "/user_status/").GetOnDisconnect().Cancel();
    db->GetReference(path + "/user_state/").GetOnDisconnect().Cancel();
}

template <class Event>
void SocialManager::FillUserFields(Event& event) const {
    // Fits an event type that has these four fields. Without a profile they keep their defaults,
    // and without a friend list friend_count does.
    if (!userProfileData) return;
    if (const auto* friends = userProfileData->GetFriends())
        event.friend_count = friends->GetAddedFriends();
    event.installed_games_count =
        static_cast<std::int32_t>(userProfileData->GetGames()->GetInstalledGames().size());
    event.avatar_id = userProfileData->avatarId;
    event.username = userProfileData->username;
}

void SocialManager::EmitSocialEvent(std::shared_ptr<analytics_event> event) const {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(event));
}

// Makes a fresh record of another user. The scope is set before the inbox wrapper exists, because
// the wrapper chooses its path on construction: with it, only the entry keyed by this user's id is
// read. The caller has to hold the result while it waits, since the wrapper stops listening when
// the record goes. withProfile is false where the entry alone is enough.
std::shared_ptr<DataUserProfile> SocialManager::OtherUser(const std::string& guid,
                                                          bool withProfile) const {
    auto other = std::make_shared<DataUserProfile>(guid, GetDatabase());
    other->InitFriendRequestInbox()->SetEntryScope(userProfileData ? userProfileData->userId : "");
    other->InitDBFriendRequestInbox();
    if (withProfile) other->InitDBUserProfile();
    return other;
}

// Turns a plain pointer into an owning one that a routine can hold across waits. It also matches
// by user id, because each inbox value rebuilds the list and the same request may by now be
// another object.
std::shared_ptr<IncomingFriendRequest> SocialManager::SharedRequest(
    const IncomingFriendRequest* entry) const {
    auto* inbox = userProfileData ? userProfileData->GetFriendRequestInbox() : nullptr;
    if (!inbox || !entry) return nullptr;
    for (const auto& e : inbox->incomingFriendRequests)
        if (e.get() == entry || e->userId == entry->userId) return e;
    return nullptr;
}

// Keeps one record per user id and hands it out at once, possibly before any data has arrived; the
// refresh handler redraws the requests then. The handler is added before the wrapper is created,
// so the first value is not missed. The returned pointer is owned by m_publicProfiles.
const DataUserProfile* SocialManager::PublicProfile(const std::string& userId) {
    if (userId.empty()) return nullptr;
    // operator[] makes an empty slot for a new id, and the reference lets the code below fill that
    // same slot.
    auto& profile = m_publicProfiles[userId];
    if (!profile) {
        profile = std::make_shared<DataUserProfile>(userId, GetDatabase());
        m_publicProfileRefreshes += profile->dbRefreshUserData.Add([] {
            if (auto* friendsView = HubSocialScreens::Friends())
                friendsView->InstanceFriendRequests();
        });
        profile->InitDBUserProfile();
    }
    return profile.get();
}

// Matches by identity only. Unlike the inbox, the friend list is not rebuilt when a value arrives,
// so its objects stay the same.
std::shared_ptr<DataFriendProfile> SocialManager::SharedFriend(
    const DataFriendProfile* entry) const {
    auto* friends = userProfileData ? userProfileData->GetFriends() : nullptr;
    if (!friends || !entry) return nullptr;
    for (const auto& f : friends->friends)
        if (f.get() == entry) return f;
    return nullptr;
}

// --- set-up

void SocialManager::CheckUserSocialLogIn() {
    // Can be called from Start, a login and a reconnection alike: a set-up that is finished or
    // still running is not started again.
    if (IsUserValidated() || IsUserConnecting()) return;
    if (!gameObject().activeInHierarchy()) return;
    StartRoutine(SetupUserProfileRoutine([this] { onCompleteProfileSetup(); },
                                         [this] { RefreshProfileButton(); },
                                         [this] { RefreshProfileButton(); }));
}

// Moves initState from Initializing (single read) to Connecting (wrappers attached, values
// awaited) and then to Connected, or to Failed if the final write fails. A failed first read gives
// Invalid, unless the kept copy can be shown. OnConnectionChanged takes up both Invalid and Failed
// again.
Engine::Routine SocialManager::SetupUserProfileRoutine(Action onComplete, Action onFailed,
                                                       Action onInitialized) {
    auto* account = Account();
    const auto db = GetDatabase();
    // Nothing to set up: the routine ends without a callback and leaves initState alone, so a
    // later trigger can try again.
    if (!account || !account->IsUserValidated() || !db) co_return;
    initState = InitState::Initializing;
    const auto userId = account->GetCurrentUserId();
    // A single read before any listener is attached: its failure can be handled here, and its
    // result tells whether the account is new.
    const auto read = db->GetReference(DBUserProfile::GetUserPath(userId)).GetValueAsync();
    co_await read;
    if (!read.IsCompletedSuccessfully()) {
        Engine::Log::Warning("Social profile of " + userId + " not read: " + read.Error());
        initState = InitState::Invalid;
        if (ShowKeptProfile()) co_return;
        Call(onFailed);
        co_return;
    }
    // Remembered from the first read, because the name and address of a new account are filled in
    // only after both wrappers have delivered.
    const bool isNew = !read.Result().Exists() || !read.Result().HasChildren();
    defaultUserId = userId;
    initState = InitState::Connecting;
    auto me = std::make_shared<DataUserProfile>(userId, db);
    userProfileData = me;
    // Flag, friend list and handler come before InitDBUserProfile: the wrapper looks at the flag
    // when access is refused, fills friends only into an existing list, and may deliver at any
    // time afterwards.
    me->isOwnProfile = true;
    me->InitFriendList();
    m_profileRefreshes = me->dbRefreshUserData.Add([this] { onUserProfileUpdated(); });
    auto* profileWrapper = me->InitDBUserProfile();
    Call(onInitialized);
    // The condition holds a plain pointer to the wrapper; `me`, kept by this routine, keeps the
    // wrapper alive during the wait.
    auto profileReady = Until([profileWrapper] { return profileWrapper->IsDataReady(); });
    co_await profileReady;

    m_inboxReadiness =
        me->InitFriendRequestInbox()->inboxDataReady.Add([this] { onUserInboxUpdated(); });
    auto* inboxWrapper = me->InitDBFriendRequestInbox();
    auto inboxReady = Until([inboxWrapper] { return inboxWrapper->IsDataReady(); });
    co_await inboxReady;

    if (isNew) {
        // Both bounds are included, so the names run from user0 to user99998. Two users may draw
        // the same name; records are keyed by user id, not by name.
        std::random_device seed;
        std::uniform_int_distribution<int> number(0, 99998);
        me->Username("user" + std::to_string(number(seed)));
        me->Useremail(account->GetUserEmail());
    }
    // Presence and newly installed games go into the record before the write, so a single write
    // stores them together with the name of a new user.
    m_presence = zirivaDadoSystem::UserStatus::Online;
    me->ChangeStatus(m_presence);
    if (const auto* deps = SocialDependencies::Of(runtime()); deps && deps->installedGames)
        me->GetGames()->CheckNewInstalledGames(deps->installedGames());
    const auto write = DBUserProfile::SendUserProfileToDB(*me);
    co_await write;
    // Until the write has succeeded IsUserValidated stays false, so inbox values that arrive
    // earlier are not applied; onCompleteProfileSetup catches up on them.
    if (write.IsCompletedSuccessfully()) {
        initState = InitState::Connected;
        Call(onComplete);
    } else {
        Engine::Log::Warning("Social profile of " + userId + " not written: " + write.Error());
        initState = InitState::Failed;
        Call(onFailed);
    }
}

void SocialManager::onCompleteProfileSetup() {
    // Comes after the profile has been stored and uses its user id for the paths.
    ArmOnDisconnect();
    RefreshProfileButton();
    if (auto* friends = HubSocialScreens::Friends()) {
        friends->InstanceFriends();
        friends->InstanceFriendRequests();
    }
    // Notices left while the app was closed arrived before the profile was connected.
    onUserInboxUpdated();
    // Runs last, so that an acceptance or block just applied is already in the friend list when an
    // invited id is checked against it.
    CheckDeepLinks();
}

// --- presence

void SocialManager::OnApplicationFocus(bool hasFocus) {
    if (!userProfileData) return;
    if (hasFocus) {
        // Both calls return at once while the user is not connected, so gaining focus during the
        // set-up applies nothing early.
        onUserInboxUpdated();
        CheckDeepLinks();
        m_presence = zirivaDadoSystem::UserStatus::Online;
        userProfileData->ChangeStatus(m_presence);
        SendProfile();
    } else {
        // A user who is Offline stays so: writing Away here would undo the status that a log-out
        // has just set.
        if (userProfileData->Status() == zirivaDadoSystem::UserStatus::Offline) return;
        m_presence = zirivaDadoSystem::UserStatus::Away;
        userProfileData->ChangeStatus(m_presence);
        SendProfile();
    }
}

// --- updates

void SocialManager::onUserProfileUpdated() {
    // The server ran this phone's on-disconnect writes for a connection that has since been
    // replaced: friends would see it Offline while it is here.
    if (m_connected && userProfileData &&
        userProfileData->Status() == zirivaDadoSystem::UserStatus::Offline)
        ResendPresence();
    // Each of the three screens may be missing from the scene and is asked for anew each time.
    if (auto* profile = HubSocialScreens::Profile()) profile->UpdateUserSocialProfile();
    if (auto* bar = HubSocialScreens::BottomBar()) bar->UpdateFriendsBubble();
    if (auto* friends = HubSocialScreens::Friends()) friends->InstanceFriends();
}

// Applies the notices in the inbox to the friend list, stores the profile if that changed
// anything, and redraws. The entries stay in the inbox, so this runs over the same ones again with
// each value and has to give the same result.
void SocialManager::onUserInboxUpdated() {
    if (!userProfileData || !IsUserValidated()) return;
    auto* wrapper = userProfileData->GetDBUserProfile();
    auto* inbox = userProfileData->GetFriendRequestInbox();
    // The profile must have been read first: against a friend list that is still empty, a removal
    // or block would find nobody to apply to.
    if (!wrapper || !wrapper->IsDataReady() || !userProfileData->GetFriends() || !inbox) return;
    // A copy of the list, holding shared ownership, so the loop does not depend on the inbox
    // staying unchanged while the friend list is being altered.
    const auto entries = inbox->incomingFriendRequests;
    bool changed = false;
    // The call stands to the left of ||, so it runs for every entry. The other way round, the
    // first change would skip all the notices after it.
    for (const auto& entry : entries) changed = CheckRecievedFriendRequest(*entry) || changed;
    auto* friendsView = HubSocialScreens::Friends();
    // Applying notices changes the friend list only; the inbox is not written back, since a
    // rewrite of the whole node from this copy could undo an entry another user just left.
    if (changed) {
        if (friendsView) friendsView->InstanceFriends();
        // Sent only after a real change; otherwise each value read could cause another write.
        SendProfile();
    }
    if (auto* bar = HubSocialScreens::BottomBar()) bar->UpdateFriendsBubble();
    if (friendsView) {
        friendsView->UpdateRequestsBubble();
        friendsView->InstanceFriendRequests();
    }
}

// Returns true only when the friend list was changed. Each case first checks whether its effect is
// there already, so an entry seen a second time gives false. Statuses other than Blocked,
// Eliminate and Accepted leave the friend list alone.
bool SocialManager::CheckRecievedFriendRequest(const IncomingFriendRequest& request) {
    auto* friends = userProfileData ? userProfileData->GetFriends() : nullptr;
    if (!friends) return false;
    switch (request.status) {
        case DataFriendRequestInbox::Blocked:
            // Only someone in the list can be turned into a blocked entry; a notice from a
            // stranger adds nobody.
            if (friends->IsInFriendList(request.userId) &&
                !friends->IsBlockedInFriendList(request.userId)) {
                friends->BlockFriend(request.userId);
                return true;
            }
            return false;
        case DataFriendRequestInbox::Eliminate:
            // A removal never lifts this user's own block.
            if (friends->IsInFriendList(request.userId) &&
                !friends->IsBlockedInFriendList(request.userId)) {
                friends->RemoveFriend(request.userId);
                return true;
            }
            return false;
        case DataFriendRequestInbox::Accepted: {
            // An acceptance answers a request this user sent; any other is not one.
            const auto* inbox = userProfileData->GetFriendRequestInbox();
            // The entry in this inbox may have been written by the other user, so the status alone
            // is not proof: without this test anyone could enter the friend list by leaving an
            // Accepted entry.
            if (!inbox || !inbox->IsAwaitingAnswer(request.userId)) return false;
            if (!friends->IsInFriendList(request.userId)) {
                friends->AddFriend(std::make_shared<DataFriendProfile>(
                    request.userId, DataFriendProfile::Added, GeneralDateTime(clockNow()),
                    GetDatabase()));
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

// --- friend operations

// Every friend operation writes the entries it changes in one update: the other user's entry
// and this user's own, together, so a request crossing another never leaves half of each.

int SocialManager::EntryStatus(const DataFriendRequestInbox* inbox, const std::string& id) {
    // Null stands for no inbox and -1 for an inbox without such an entry. The loop only looks;
    // GetIncomingFriendRequest is used elsewhere to make a missing entry, which a mere question
    // must not do.
    if (!inbox) return DataFriendRequestInbox::Null;
    for (const auto& e : inbox->incomingFriendRequests)
        if (e->userId == id) return e->status;
    return -1;
}

// Checks the id against this user's own data first, then against the other user's profile and
// entry, and only then writes. onNull is called for an id that cannot be asked (invalid, oneself,
// already listed, same account), onFail when the user is missing or the request is refused.
// onUserValidated comes once the checks are passed, before the writing.
Engine::Routine SocialManager::SendFriendRequestRoutine(std::string guid, Action onUserValidated,
                                                        Action onComplete, Action onFail,
                                                        Action onNull) {
    auto me = userProfileData;
    if (!me) co_return;
    auto* myInboxWrapper = me->InitDBFriendRequestInbox();
    auto ready = Until([myInboxWrapper] { return myInboxWrapper->IsDataReady(); });
    // The decisions below rest on this user's own entry for the id, so the inbox must have been
    // read before they are made.
    co_await ready;

    auto event = std::make_shared<send_friend_request>();
    FillUserFields(*event);
    // Ends the request with one event and one callback; an empty error text marks success.
    const auto end = [this, event](const char* error, const Action& callback) {
        event->error = error;
        EmitSocialEvent(event);
        Call(callback);
    };
    // A user id is one key: an id holding '/' would name a record inside someone's profile.
    if (guid.empty() || guid.find('/') != std::string::npos || guid == me->userId ||
        me->InitFriendList()->IsInFriendList(guid)) {
        // A block either way (theirs arrives as a blocked entry in this user's list): say so
        // rather than leave an empty requests view.
        if (!guid.empty() && me->GetFriends()->IsBlockedInFriendList(guid))
            ShowRequestNotice("FRIEND_REQUEST_BLOCKED");
        // Empty ids, ids with a slash, the user's own id and people already in the list, blocked
        // ones included, all end here under one error.
        end("invalid_username", onNull);
        co_return;
    }
    auto* myInbox = me->InitFriendRequestInbox();
    // They asked first: the answer is an acceptance, not a second request.
    if (EntryStatus(myInbox, guid) == DataFriendRequestInbox::Pending) {
        Call(onUserValidated);
        // The request is handed over with shared ownership, because the inbox may rebuild its list
        // while the acceptance waits.
        co_await AcceptFriendRequestRoutine(SharedRequest(myInbox->GetIncomingFriendRequest(guid)),
                                            nullptr);
        end("", onComplete);
        co_return;
    }
    auto other = OtherUser(guid, true);
    // The condition captures the shared pointer, so the other user's record and its two wrappers
    // live at least as long as the wait.
    auto bothReady = Until([other] {
        return other->GetDBUserProfile()->IsDataReady() &&
               other->GetFriendRequestInbox()->GetDBFriendRequestInbox()->IsDataReady();
    });
    co_await bothReady;
    // Being ready does not mean that the user exists: a missing node is delivered as a value too
    // and sets Ready.
    if (!other->GetDBUserProfile()->Exists()) {
        end("get_user_failure", onFail);
        co_return;
    }
    if (other->Status() == zirivaDadoSystem::UserStatus::Invalid) {
        end("request_sent_failure", onFail);
        co_return;
    }
    auto* account = Account();
    // Without an account the answer is an empty value, which fails the is_object test below, so
    // the request goes on.
    const auto same = account ? account->SameAccount(guid)
                              : Engine::Task<Backend::Value>::FromResult(Backend::Value());
    co_await same;
    // The backend's answer only stops a request when it is clearly true. is_object has to come
    // before value(), which throws on anything that is not an object.
    if (same.IsCompletedSuccessfully() && same.Result().is_object() &&
        same.Result().value("sameAccount", false)) {
        end("same_user_request", onNull);
        co_return;
    }
    // They blocked this user: the server refuses the request, and the person is told so.
    if (EntryStatus(myInbox, guid) == DataFriendRequestInbox::Blocked) {
        ShowRequestNotice("FRIEND_REQUEST_BLOCKED");
        end("request_sent_failure", onFail);
        co_return;
    }
    Call(onUserValidated);
    // Their own record of a request to this user: they asked too, so this is an acceptance.
    if (EntryStatus(other->GetFriendRequestInbox(), me->userId) == DataFriendRequestInbox::Sent) {
        // Their inbox entry for this user says Sent, so accepting settles both requests at once
        // and no second one is written.
        co_await AcceptFromRoutine(other, guid, nullptr);
        end("", onComplete);
        co_return;
    }
    if (onRequestWriting) onRequestWriting(guid);
    const auto now = ConvertDateTimeToString(clockNow());
    // Noted before the write, since their answer may come in while the write is still awaited.
    myInbox->NoteRequestSent(guid);
    Backend::Value entries = Backend::Value::object();
    // The two entries mirror each other. When u1 asks u2, /requests/u2/u1/ gets Pending with the
    // name of u1, and /requests/u1/u2/ gets Sent with the name of u2. Each side thus sees the
    // other person's name.
    entries[DBFriendRequestInbox::GetEntryPath(guid, me->userId)] =
        DBFriendRequestInbox::EntryRecord(DataFriendRequestInbox::Pending, me->Username(),
                                          me->AvatarId(), now);
    entries[DBFriendRequestInbox::GetEntryPath(me->userId, guid)] =
        DBFriendRequestInbox::EntryRecord(DataFriendRequestInbox::Sent, other->Username(),
                                          other->AvatarId(), now);
    const auto write = DBFriendRequestInbox::SendEntriesToDB(me->Database(), entries);
    co_await write;
    if (!write.IsCompletedSuccessfully()) {
        // Refused when their request crossed this one (ask and be asked: friends), or when the
        // rules see no consent for it.
        const auto db = GetDatabase();
        // Read again, because the copy in `other` was taken before the write and the crossing
        // request may have been stored since.
        const auto theirs =
            db ? db->GetReference(DBFriendRequestInbox::GetEntryPath(guid, me->userId))
                     .GetValueAsync()
               : Engine::Task<Backend::DataSnapshot>::FromError("no database");
        co_await theirs;
        // A failed read, a missing status or one that cannot be parsed all count as not crossed:
        // the empty optional does not equal Sent.
        const bool crossed = theirs.IsCompletedSuccessfully() &&
                             theirs.Result().HasChild("status") &&
                             ParseStoredInt(theirs.Result().Child("status").GetValue().dump()) ==
                                 DataFriendRequestInbox::Sent;
        if (crossed) {
            co_await AcceptFromRoutine(other, guid, nullptr);
            end("", onComplete);
        } else {
            Engine::Log::Warning("Friend request to " + guid + " refused: " + write.Error());
            end("request_sent_failure", onFail);
        }
        co_return;
    }
    auto* mine = myInbox->GetIncomingFriendRequest(guid);
    // The listener may have brought their acceptance while the write was awaited; the entry must
    // not fall back from Accepted to Sent.
    if (mine->status != DataFriendRequestInbox::Accepted) {
        mine->UpdateRequestStatus(DataFriendRequestInbox::Sent, other->Username(),
                                  other->AvatarId(), now);
        mine->SetAsNew();
    }
    end("", onComplete);
}

// The way in for a request shown in the inbox: it checks and reports, while AcceptFromRoutine does
// the writing. Anything but a Pending request ends at once, so a second tap on an answered one
// does nothing and calls no callback.
Engine::Routine SocialManager::AcceptFriendRequestRoutine(
    std::shared_ptr<IncomingFriendRequest> request, Action onComplete) {
    auto me = userProfileData;
    if (!me || !request || request->status != DataFriendRequestInbox::Pending) co_return;
    auto event = std::make_shared<answer_friend_request>();
    event->result = "accept";
    FillUserFields(*event);
    const auto db = GetDatabase();
    // Only the success of this read matters; its value is not used. It makes sure that the asking
    // user's name can be reached before anything is written.
    const auto read =
        db ? db->GetReference(DBUserProfile::GetUserPath(request->userId) + "/username")
                 .GetValueAsync()
           : Engine::Task<Backend::DataSnapshot>::FromError("no database");
    co_await read;
    if (!read.IsCompletedSuccessfully()) {
        event->error = "error_getting_request_user";
        EmitSocialEvent(event);
        co_return;
    }
    auto other = OtherUser(request->userId, true);
    auto* otherInbox = other->GetFriendRequestInbox()->GetDBFriendRequestInbox();
    // Waits for the inbox entry only. The profile may still be empty then, in which case
    // AcceptFromRoutine takes the name and avatar from the request.
    auto ready = Until([otherInbox] { return otherInbox->IsDataReady(); });
    co_await ready;
    co_await AcceptFromRoutine(other, request->userId, nullptr);
    // AcceptFromRoutine returns no result, so success is read from the friend list, which it
    // extends only after its write was stored.
    if (!me->InitFriendList()->IsInFriendList(request->userId)) {
        event->error = "error_sending_accept_request";
        EmitSocialEvent(event);
        co_return;
    }
    EmitSocialEvent(event);
    Call(onComplete);
}

// Writes Accepted into both inboxes in one update and changes the local records only after that
// has succeeded, so a refusal leaves both sides as they were. Used both for an answered request
// and for two requests that crossed.
Engine::Routine SocialManager::AcceptFromRoutine(std::shared_ptr<DataUserProfile> other,
                                                 std::string guid, Action onComplete) {
    auto me = userProfileData;
    if (!me || !other) co_return;
    const auto db = GetDatabase();
    const auto now = ConvertDateTimeToString(clockNow());
    auto* myInbox = me->InitFriendRequestInbox();
    std::string entryName, entryAvatar;
    // Asked first, so that looking for a name does not leave a new, empty entry in the inbox.
    if (myInbox->HasIncomingFriendRequest(guid)) {
        const auto* mine = myInbox->GetIncomingFriendRequest(guid);
        entryName = mine->username;
        entryAvatar = mine->avatarId;
    }
    // The names kept come from the profile; an entry's text is only what its writer put there.
    const auto otherName = other->Username().empty() ? entryName : other->Username();
    const auto otherAvatar = other->AvatarId().empty() ? entryAvatar : other->AvatarId();
    Backend::Value entries = Backend::Value::object();
    entries[DBFriendRequestInbox::GetEntryPath(me->userId, guid)] =
        DBFriendRequestInbox::EntryRecord(DataFriendRequestInbox::Accepted, otherName, otherAvatar,
                                          now);
    entries[DBFriendRequestInbox::GetEntryPath(guid, me->userId)] =
        DBFriendRequestInbox::EntryRecord(DataFriendRequestInbox::Accepted, me->Username(),
                                          me->AvatarId(), now);
    const auto write = DBFriendRequestInbox::SendEntriesToDB(me->Database(), entries);
    co_await write;
    // Refused when there was nothing to accept (the request was withdrawn): nothing changes.
    if (!write.IsCompletedSuccessfully()) {
        Engine::Log::Warning("Acceptance of " + guid + " not stored: " + write.Error());
        co_return;
    }
    if (userProfileData != me) co_return;  // signed out meanwhile
    // Looked up again and not taken from the pointer used above, since a value that arrived during
    // the wait may have rebuilt the list.
    me->InitFriendRequestInbox()->GetIncomingFriendRequest(guid)->UpdateRequestStatus(
        DataFriendRequestInbox::Accepted, otherName, otherAvatar, now);
    other->GetFriendRequestInbox()
        ->GetIncomingFriendRequest(me->userId)
        ->UpdateRequestStatus(DataFriendRequestInbox::Accepted, me->Username(), me->AvatarId(),
                              now);
    me->InitFriendList()->AddFriend(
        std::make_shared<DataFriendProfile>(guid, DataFriendProfile::Added, now, db));
    DBUserProfile::SendUserProfileToDB(*me);
    if (auto* friendsView = HubSocialScreens::Friends()) {
        friendsView->InstanceFriends();
        friendsView->InstanceFriendRequests();
    }
    Call(onComplete);
}

// Takes the request out of this user's own inbox only. The Sent entry of the person who asked
// stays, and ExplainSentRequestRoutine later reads the missing counterpart as a refusal.
Engine::Routine SocialManager::DeclineFriendRequestRoutine(
    std::shared_ptr<IncomingFriendRequest> request, Action onComplete) {
    auto me = userProfileData;
    if (!me || !request || request->status != DataFriendRequestInbox::Pending) co_return;
    auto event = std::make_shared<answer_friend_request>();
    event->result = "reject";
    FillUserFields(*event);
    auto* inbox = me->InitFriendRequestInbox();
    for (const auto& e : inbox->incomingFriendRequests)
        if (e->userId == request->userId) {
            // Found by user id, as the object in the list may be a newer one than the request
            // passed in. The break is needed because the removal changes the list being looped
            // over.
            inbox->RemoveIncomingFriendRequests(e.get());
            break;
        }
    Backend::Value entries = Backend::Value::object();
    // Null removes the entry from the database.
    entries[DBFriendRequestInbox::GetEntryPath(me->userId, request->userId)] = nullptr;
    const auto write = DBFriendRequestInbox::SendEntriesToDB(me->Database(), entries);
    co_await write;
    if (write.IsCompletedSuccessfully()) {
        EmitSocialEvent(event);
        if (auto* friendsView = HubSocialScreens::Friends()) friendsView->InstanceFriendRequests();
        Call(onComplete);
    } else {
        event->error = "error_sending_decline_request";
        EmitSocialEvent(event);
    }
}

// Ends a friendship on both sides: Eliminate goes into both inboxes, and the friend's app drops
// this user when it reads its own. Completion and failure depend on the profile write alone; the
// two inbox updates are not waited for.
Engine::Routine SocialManager::RemoveFriendRoutine(std::shared_ptr<DataFriendProfile> friendProfile,
                                                   Action onComplete, Action onFail) {
    auto me = userProfileData;
    if (!me || !friendProfile) co_return;
    auto event = std::make_shared<delete_friend>();
    FillUserFields(*event);
    const auto friendId = friendProfile->userProfile->userId;
    auto other = OtherUser(friendId, false);
    auto* otherInbox = other->GetFriendRequestInbox()->GetDBFriendRequestInbox();
    auto ready = Until([otherInbox] { return otherInbox->IsDataReady(); });
    co_await ready;

    const auto now = ConvertDateTimeToString(clockNow());
    // The local entry and list change before anything is sent. When the Eliminate entry comes back
    // through the listener, CheckRecievedFriendRequest finds no such friend any more and changes
    // nothing.
    me->InitFriendRequestInbox()->GetIncomingFriendRequest(friendId)->UpdateRequestStatus(
        DataFriendRequestInbox::Eliminate, friendProfile->userProfile->username,
        friendProfile->userProfile->avatarId, now);
    me->InitFriendList()->RemoveFriend(friendId);
    // This user's own entry first: the friend's may be refused (a friendship the friend ended
    // already), which must not keep the removal from this user's side.
    Backend::Value mine = Backend::Value::object();
    mine[DBFriendRequestInbox::GetEntryPath(me->userId, friendId)] =
        DBFriendRequestInbox::EntryRecord(DataFriendRequestInbox::Eliminate,
                                          friendProfile->userProfile->username,
                                          friendProfile->userProfile->avatarId, now);
    Backend::Value theirs = Backend::Value::object();
    theirs[DBFriendRequestInbox::GetEntryPath(friendId, me->userId)] =
        DBFriendRequestInbox::EntryRecord(DataFriendRequestInbox::Eliminate, me->Username(),
                                          me->AvatarId(), now);
    // Two updates and not one, because an update of several entries is accepted or refused as a
    // whole.
    DBFriendRequestInbox::SendEntriesToDB(me->Database(), mine);
    DBFriendRequestInbox::SendEntriesToDB(me->Database(), theirs);
    const auto write = DBUserProfile::SendUserProfileToDB(*me);
    if (auto* friendsView = HubSocialScreens::Friends()) {
        friendsView->InstanceFriends();
        friendsView->InstanceFriendRequests();
    }
    co_await write;
    if (write.IsCompletedSuccessfully()) {
        EmitSocialEvent(event);
        Call(onComplete);
    } else {
        event->error = "error_updating_userprofile";
        EmitSocialEvent(event);
        Call(onFail);
    }
}

// Keeps the friend in this user's list, marked as blocked, and leaves a Blocked entry in the
// friend's inbox. onComplete follows once the writes are started, without waiting for their
// results.
Engine::Routine SocialManager::BlockFriendRoutine(std::shared_ptr<DataFriendProfile> friendProfile,
                                                  Action onComplete) {
    auto me = userProfileData;
    if (!me || !friendProfile) co_return;
    const auto friendId = friendProfile->userProfile->userId;
    auto other = OtherUser(friendId, false);
    auto* otherInbox = other->GetFriendRequestInbox()->GetDBFriendRequestInbox();
    auto ready = Until([otherInbox] { return otherInbox->IsDataReady(); });
    co_await ready;
    me->InitFriendList()->BlockFriend(friendId);
    // The profile first: once it holds the block, the friend can no longer write here.
    DBUserProfile::SendUserProfileToDB(*me);
    // Only the friend's inbox gets an entry. Their app turns it into a block in their own list if
    // this user is in it, and SendFriendRequestRoutine there stops at it.
    Backend::Value theirs = Backend::Value::object();
    theirs[DBFriendRequestInbox::GetEntryPath(friendId, me->userId)] =
        DBFriendRequestInbox::EntryRecord(DataFriendRequestInbox::Blocked, me->Username(),
                                          me->AvatarId(), ConvertDateTimeToString(clockNow()));
    DBFriendRequestInbox::SendEntriesToDB(me->Database(), theirs);
    if (auto* friendsView = HubSocialScreens::Friends()) friendsView->InstanceFriends();
    Call(onComplete);
}

// --- account

Engine::Routine SocialManager::DeleteAccountRoutine(Action onComplete, Action onFail) {
    auto me = userProfileData;
    auto* account = Account();
    if (!me || !account) co_return;
    // Deleting counts as connecting, so a login or reconnection cannot start a set-up while the
    // data is being removed.
    initState = InitState::Deleting;
    // Without the handlers, the values that arrive during the removal neither redraw screens nor
    // send presence again.
    RemoveCallbacks();
    auto* friends = me->InitFriendList();
    // A copy, since each routine started below takes its friend out of the original list.
    const auto copy = friends->friends;
    for (const auto& entry : copy) StartRoutine(RemoveFriendRoutine(entry, nullptr, nullptr));
    // RemoveFriendRoutine shortens the local list just before it sends, so an empty list means
    // that the routines have reached their writes, not that those have been stored. Without
    // friends the condition holds at once.
    auto emptied = Until([friends] { return friends->friends.empty(); });
    co_await emptied;
    const auto db = GetDatabase();
    const auto userId = account->GetCurrentUserId();
    if (db) {
        // The presence writes armed for a dropped connection would bring the profile back as
        // soon as the signed-out app's stream ends: they go first.
        const auto path = DBUserProfile::GetUserPath(userId);
        const auto statusCancelled =
            db->GetReference(path + "/user_status/").GetOnDisconnect().Cancel();
        co_await statusCancelled;
        const auto stateCancelled =
            db->GetReference(path + "/user_state/").GetOnDisconnect().Cancel();
        co_await stateCancelled;
        // Inbox and profile are removed one after the other while the user is still signed in; the
        // account itself goes afterwards.
        const auto inboxGone =
            db->GetReference(DBFriendRequestInbox::GetRequestPath(userId)).RemoveValueAsync();
        co_await inboxGone;
        const auto profileGone =
            db->GetReference(DBUserProfile::GetUserPath(userId)).RemoveValueAsync();
        co_await profileGone;
    }
    // Has to stand before the reset below, because the paths are made from userProfileData.
    CancelOnDisconnect();
    userProfileData.reset();
    const auto deleted = account->DeleteCurrentUser();
    co_await deleted;
    // The task may complete and still report false, so both are needed for success.
    const bool result = deleted.IsCompletedSuccessfully() && deleted.Result();
    Engine::Log::Debug(std::string("delete user ") + (result ? "True" : "False"));
    auto event = std::make_shared<deleting_user_popup>();
    event->is_succesful = result ? 1 : 0;
    event->is_canceled_by_user = 0;
    EmitSocialEvent(event);
    // Signs out whether or not the deletion succeeded, since the stored profile and inbox have
    // been dealt with by then; `result` only chooses the callback and what the event says.
    account->SignOut(false, false, "social_delete");
    account->LogoutMaster();
    account->ShowSignUp();
    initState = InitState::Disconnected;
    Call(result ? onComplete : onFail);
}

// Writes Offline first and signs out only if that was stored; otherwise friends would go on seeing
// the user Online. On failure the user stays signed in with handlers and state put back.
Engine::Routine SocialManager::LogoutAccountRoutine(Action onComplete, Action onFail) {
    auto me = userProfileData;
    auto* account = Account();
    if (!me || !account) co_return;
    initState = InitState::Connecting;
    RemoveCallbacks();
    // m_presence changes too, not only the record, so a reconnection during the write does not
    // send Online again through ResendPresence.
    m_presence = zirivaDadoSystem::UserStatus::Offline;
    me->ChangeStatus(m_presence);
    const auto write = DBUserProfile::SendUserProfileToDB(*me);
    co_await write;
    if (write.IsCompletedSuccessfully()) {
        // Only after the write: if it fails, the armed writes must still be there for a dropped
        // connection. And before the reset, which takes away the user id they are found by.
        CancelOnDisconnect();
        initState = InitState::Disconnected;
        userProfileData.reset();
        account->SignOut(false, false, "social_logout");
        account->LogoutMaster();
        account->ShowLogin();
        Call(onComplete);
    } else {
        AddCallbacks();
        // The record normally still says Offline from above. As the user stays signed in, Online
        // is taken as the chosen presence, and ResendPresence can send it again.
        m_presence = me->Status() == zirivaDadoSystem::UserStatus::Offline
                         ? zirivaDadoSystem::UserStatus::Online
                         : me->Status();
        initState = InitState::Connected;
        Call(onFail);
    }
}

// --- invitation links

void SocialManager::CheckDeepLinks() {
    auto* account = Account();
    // While the user is not connected the ids stay in the queue; the end of the set-up and the
    // next gain of focus call this again.
    if (!account || !IsUserValidated() || IsUserConnecting()) return;
    auto& query = account->GetFriendRequestsQuery();
    if (query.empty()) return;
    // `query` refers to the account's own list, so it is copied and emptied before the routines
    // start. A second call in the meantime finds nothing and sends no request twice.
    const auto ids = query;
    query.clear();
    auto* inbox = userProfileData->InitFriendRequestInbox();
    const auto openRequests = [] {
        if (auto* friendsView = HubSocialScreens::Friends())
            friendsView->ShowFriendsScreen(false, true);
    };
    const auto notSent = [this, openRequests] {
        openRequests();
        ShowRequestNotice("FRIEND_REQUEST_NOT_SENT");
    };
    for (const auto& id : ids) {
        // Asked already: not again, but the person learns where that request stands.
        if (EntryStatus(inbox, id) == DataFriendRequestInbox::Sent) {
            StartRoutine(ExplainSentRequestRoutine(id));
            continue;
        }
        // Each id gets its own routine, and they run side by side; one that waits for a slow read
        // does not hold up the others.
        StartRoutine(SendFriendRequestRoutine(
            id, openRequests, [this] { onUserInboxUpdated(); }, notSent, openRequests));
    }
}

// Tells the user how an earlier request stands by reading the counterpart in the other inbox. No
// profile is needed, so only the entry is listened to.
Engine::Routine SocialManager::ExplainSentRequestRoutine(std::string guid) {
    if (!userProfileData) co_return;
    auto other = OtherUser(guid, false);
    auto* theirInbox = other->GetFriendRequestInbox()->GetDBFriendRequestInbox();
    auto ready = Until([theirInbox] { return theirInbox->IsDataReady(); });
    co_await ready;
    if (auto* friendsView = HubSocialScreens::Friends())
        friendsView->ShowFriendsScreen(false, true);
    // A request they declined is no longer in their inbox (or says so).
    const int theirs = EntryStatus(other->GetFriendRequestInbox(), userProfileData->userId);
    // Only Pending means still waiting. Any other status, or -1 because the entry has been
    // removed, is shown as declined.
    ShowRequestNotice(theirs == DataFriendRequestInbox::Pending ? "FRIEND_REQUEST_WAITING"
                                                                : "FRIEND_REQUEST_DECLINED");
}

// textKey is a translation key, not the text itself. The popup of the friends screen settings is
// passed on if there is one, otherwise null; when no popup results, the notice is only logged.
void SocialManager::ShowRequestNotice(const std::string& textKey) const {
    Engine::Log::Debug("Friend request notice: " + textKey);
    auto* friendsView = HubSocialScreens::Friends();
    auto* settings = friendsView ? friendsView->friendSettings.Get() : nullptr;
    auto* popup = SocialPopup(settings ? settings->popup.Get() : nullptr);
    if (!popup) return;
    popup->Show(
        zirivaDadoSystem::GetTranslation("FRIEND_REQUEST_NOTICE_TITLE"),
        zirivaDadoSystem::GetTranslation(textKey),
        zirivaDadoSystem::GetTranslation("FRIEND_REQUEST_NOTICE_OK"), "",
        [popup] { popup->gameObject().SetActive(false); }, nullptr);
}

// Carries the inviter's id in utm_content. Before a profile exists the id from the last set-up is
// used. Values are percent-encoded, so that an & inside one cannot begin a new parameter: "a&b"
// becomes "a%26b".
std::string SocialManager::GetFriendRequestDeepLink() const {
    const auto& invite = AppServices::Of(*this).appSettings.invitation;
    const auto userId = userProfileData ? userProfileData->userId : defaultUserId;
    return invite.page +
           "?utm_campaign=inviteFriend&utm_content=" + Engine::Url::PercentEncode(userId) +
           "&gamePromoted=vnplus&googleStoreAppId=" +
           Engine::Url::PercentEncode(invite.googleStoreAppId) +
           "&appleStoreAppId=" + Engine::Url::PercentEncode(invite.appleStoreAppId) +
           "&applePackageName=" + Engine::Url::PercentEncode(invite.applePackageName) +
           "&dynamicLinkId=" + Engine::Url::PercentEncode(invite.dynamicLinkId) +
           "&webPC=" + Engine::Url::PercentEncode(invite.webPC);
}

void SocialManager::CopyToClipboardAndroid(const std::string& text) const {
    if (auto* os = Engine::Runtime::NeedProvided<Engine::OsActions>()) os->SetClipboardText(text);
}

// --- time

std::string SocialManager::ConvertDateTimeToString(std::chrono::system_clock::time_point fecha) {
    // The qualified name is needed: without it the call would find this member again and never
    // end.
    return Vantor::ConvertDateTimeToString(fecha);
}

std::optional<std::chrono::system_clock::time_point> SocialManager::ConvertStringToDateTime(
    std::string_view fechaString) {
    return Vantor::ConvertStringToDateTime(fechaString);
}

std::string SocialManager::GetTimePassed(
    std::optional<std::chrono::system_clock::time_point> pastTime) const {
    // A time that could not be parsed gives empty text, so a label stays blank instead of showing
    // a false age.
    if (!pastTime) return {};
    const std::chrono::duration<double> span = clockNow() - *pastTime;
    Engine::Log::Debug("Time difference: " + std::to_string(span.count() / 60.0));
    // The order has to be minutes, hours, days, months, because TimePassedText picks the formats
    // by index.
    return TimePassedText(span, {Translated(MINS_AGO), Translated(AGO_HOURS), Translated(AGO_DAYS),
                                 Translated(AGO_MONTHS)});
}

// Picks the largest unit that suits the span and puts whole units into its format: up to one hour
// in minutes, below 99 hours in hours, below 99 days in days, then in months.
std::string SocialManager::TimePassedText(std::chrono::duration<double> span,
                                          const std::array<std::string, 4>& formats) {
    // A time stamp ahead of this device's clock (another phone's clock runs fast) is "now".
    const double minutes = std::max(0.0, span.count()) / 60.0;
    const double hours = minutes / 60.0;
    const double daysPassed = hours / 24.0;
    // Cuts off instead of rounding, so only completed units count: 90 minutes are 1.5 hours and
    // show as 1.
    const auto whole = [](double v) { return static_cast<long long>(std::trunc(v)); };
    // Exactly one hour still shows as 60 minutes; 61 minutes give 1 hour.
    if (hours <= 1) return ReplacePlaceholder(formats[0], whole(minutes));
    if (hours < 99) return ReplacePlaceholder(formats[1], whole(hours));
    // 98 hours still show as hours, while 100 hours are 4.17 days and show as 4.
    if (daysPassed < 99) return ReplacePlaceholder(formats[2], whole(daysPassed));
    // 30.44 is the average length of a month in days: 99 days give 3.25, shown as 3.
    return ReplacePlaceholder(formats[3], whole(daysPassed / 30.44));
}

}  // namespace Vantor
