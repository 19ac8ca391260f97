#pragma once
// The hub scene's owner of the signed-in user's social state: loads or creates the profile and
// the friend-request inbox, keeps presence in step with focus, applies the notices other users
// leave in the inbox and runs the friend operations the social screens ask for.
//
// Threading: main thread only. Every operation is a routine that re-checks its waits once per
// frame; the caller hosts it. Records handed to a routine are shared, so an inbox refresh that
// replaces them while the routine waits does not leave it holding a dead entry.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/social/SocialDependencies.h"
#include "app/social/SocialRecords.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Routine.h"

namespace Vantor::Backend {
class Database;
}

namespace Vantor {

class analytics_event;

class SocialManager : public Engine::Component {
  public:
    using Action = std::function<void()>;
    enum class InitState {
        Invalid = 0,
        Initializing = 1,
        Connecting = 2,
        Connected = 3,
        Disconnected = 4,
        Deleting = 5,
        Failed = 6
    };

    static void Describe(Engine::FieldSet<SocialManager>& f);
    static SocialManager* Instance();

    // --- set in the scene
    // The avatar catalogue: ids, content-relative pictures and prices, one row per index.
    std::vector<std::string> avatarIds;
    std::vector<std::string> avatarPictures;
    std::vector<int> avatarPrices;
    Engine::Term LASTCONNECTION1, REQUESTSENT, MINS_AGO, AGO_HOURS, AGO_DAYS, AGO_MONTHS;

    // --- state
    // Now, for time-ago texts and time stamps (tests set their own).
    std::function<std::chrono::system_clock::time_point()> clockNow =
        std::chrono::system_clock::now;
    // Called just before a friend request is written, with the other user's id (tests place a
    // crossing request from the other phone there).
    std::function<void(const std::string&)> onRequestWriting;
    SocialScriptable socialScriptable;
    std::string defaultUserId = "defaultUser";
    std::shared_ptr<DataUserProfile> userProfileData;
    InitState initState = InitState::Disconnected;

    // --- queries
    DataUserProfile* GetUserProfile() const { return userProfileData.get(); }
    const SocialScriptable& GetSocialScriptable() const { return socialScriptable; }
    std::shared_ptr<Backend::Database> GetDatabase() const;
    bool IsUserValidated() const;
    bool IsUserConnecting() const;
    // The server holds this connection's on-disconnect writes (presence Offline when it drops).
    bool IsOfflineMarkArmed() const;
    bool CheckRecievedFriendRequest(const IncomingFriendRequest& request);
    std::string Translated(const Engine::Term& term) const;

    // --- routines
    Engine::Routine SetupUserProfileRoutine(Action onComplete, Action onFailed,
                                            Action onInitialized);
    Engine::Routine SendFriendRequestRoutine(std::string guid, Action onUserValidated,
                                             Action onComplete, Action onFail, Action onNull);
    Engine::Routine AcceptFriendRequestRoutine(std::shared_ptr<IncomingFriendRequest> request,
                                               Action onComplete);
    Engine::Routine DeclineFriendRequestRoutine(std::shared_ptr<IncomingFriendRequest> request,
                                                Action onComplete);
    Engine::Routine RemoveFriendRoutine(std::shared_ptr<DataFriendProfile> friendProfile,
                                        Action onComplete, Action onFail);
    Engine::Routine BlockFriendRoutine(std::shared_ptr<DataFriendProfile> friendProfile,
                                       Action onComplete);
    Engine::Routine DeleteAccountRoutine(Action onComplete, Action onFail);
    Engine::Routine LogoutAccountRoutine(Action onComplete, Action onFail);

    // Accepts `guid` (whose profile and inbox entry `other` holds), as the answer to their
    // request or to requests that crossed: both entries Accepted in one update, `guid` added.
    Engine::Routine AcceptFromRoutine(std::shared_ptr<DataUserProfile> other, std::string guid,
                                      Action onComplete);
    // The status of the entry for `id` (-1 when there is none).
    static int EntryStatus(const DataFriendRequestInbox* inbox, const std::string& id);
    // Opened again, an invitation already answered by a request: say whether it still waits or
    // was declined.
    Engine::Routine ExplainSentRequestRoutine(std::string guid);
    // Tells the person what became of a friend request they tried (a localised text key).
    void ShowRequestNotice(const std::string& textKey) const;

    // --- callbacks and other operations
    void CheckUserSocialLogIn();
    void onUserInboxUpdated();
    void onUserProfileUpdated();
    void CheckDeepLinks();
    std::string GetFriendRequestDeepLink() const;
    void CopyToClipboardAndroid(const std::string& text) const;
    static std::string ConvertDateTimeToString(std::chrono::system_clock::time_point fecha);
    static std::optional<std::chrono::system_clock::time_point> ConvertStringToDateTime(
        std::string_view fechaString);
    std::string GetTimePassed(std::optional<std::chrono::system_clock::time_point> pastTime) const;
    // The time-ago text for a span, from the minutes, hours, days and months formats ("{0}").
    static std::string TimePassedText(std::chrono::duration<double> span,
                                      const std::array<std::string, 4>& formats);
    // The entry shared by the user's inbox for that id (null when none).
    std::shared_ptr<IncomingFriendRequest> SharedRequest(const IncomingFriendRequest* entry) const;
    std::shared_ptr<DataFriendProfile> SharedFriend(const DataFriendProfile* entry) const;
    // Another user's profile as anybody may read it, followed from first use on: the name and
    // avatar a request shows. The request list is refreshed when one changes.
    const DataUserProfile* PublicProfile(const std::string& userId);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool hasFocus) override;
    // A phone that sends the app to the background pauses it; presence follows as with focus.
    void OnApplicationPause(bool paused) override { OnApplicationFocus(!paused); }

  private:
    SocialAccount* Account() const;
    void onCompleteProfileSetup();
    void RefreshProfileButton() const;
    void AddCallbacks();
    void RemoveCallbacks();
    void ArmOnDisconnect();
    // Presence as this phone means it, written again whenever the database lost it: after every
    // reconnect (the server ran the on-disconnect writes when the connection dropped) and when
    // the own profile comes back Offline while this phone is connected.
    void ResendPresence();
    void OnConnectionChanged(bool connected);
    // Offline, the profile this phone kept is shown (never written back); the real one is set up
    // when the connection returns.
    bool ShowKeptProfile();
    void KeepProfile();
    std::filesystem::path KeptProfileFile() const;
    void CancelOnDisconnect() const;
    Engine::Task<void> SendProfile() const;
    // The four user fields every friend event carries.
    template <class Event>
    void FillUserFields(Event& event) const;
    void EmitSocialEvent(std::shared_ptr<analytics_event> event) const;
    std::shared_ptr<DataUserProfile> OtherUser(const std::string& guid, bool withProfile) const;

    std::map<std::string, std::shared_ptr<DataUserProfile>> m_publicProfiles;
    Engine::Subscriptions m_publicProfileRefreshes;  // one for each of m_publicProfiles
    // The user's own profile and request inbox, while this manager follows them.
    Engine::Subscription m_profileRefreshes, m_inboxReadiness;
    bool m_duplicate = false;
    bool m_hookedLogin = false;
    zirivaDadoSystem::UserStatus m_presence = zirivaDadoSystem::UserStatus::Online;
    bool m_connected = false;
    bool m_showingKeptProfile = false;
    std::vector<Engine::Task<void>> m_offlineMarks;  // the armed on-disconnect writes
    std::string m_keptText;
    double m_nextKeep = 0;
    std::optional<Backend::ListenerId> m_connectionWatch;
    std::weak_ptr<Backend::Database> m_watchedDatabase;
    std::function<void()> m_previousLoginAction;
};

}  // namespace Vantor
