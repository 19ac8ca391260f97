#pragma once
// The social records: a user's profile, friend list, friend-request inbox and installed games,
// with the small queries the screens and the social manager ask of them.
//
// Threading: main thread only. Lifetime: a profile owns its inbox, friend list, games and database
// wrapper; a wrapper points back at the record it serves and lives exactly as long.
// Every record that can reach the database is given the database it talks to (possibly none, in
// which case its wrapper never becomes ready).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/ui/Image.h"

namespace Vantor::Backend {
class Database;
}

namespace Vantor {

class DBUserProfile;
class DBFriendRequestInbox;
class DataUserProfile;

using UserDataReady = std::function<void()>;
using InboxDataReady = std::function<void()>;

// Callbacks run in the order added, each until its subscription goes (usually a member of the
// listener, so a listener that goes stops listening).
template <class Callback>
class CallbackList {
  public:
    [[nodiscard]] Engine::Subscription Add(Callback callback) {
        return m_event.Add(std::move(callback));
    }
    bool Empty() const { return m_event.Empty(); }
    void operator()() const { m_event.Invoke(); }  // a callback may change the list

  private:
    Engine::Event<> m_event;
};

class IncomingFriendRequest {
  public:
    explicit IncomingFriendRequest(std::string userId);

    std::string userId;
    std::string username;
    std::string avatarId;
    std::string sentTime;
    int status = 0;  // DataFriendRequestInbox::RequestStatus
    bool isNew = false;

    void SetAsNew() { isNew = true; }
    void SetAsNotNew() { isNew = false; }
    void UpdateRequestStatus(int newStatus, std::string name, std::string avatar, std::string time);
};

class DataFriendRequestInbox {
  public:
    enum RequestStatus {
        Pending = 0,
        Accepted = 1,
        Sent = 2,
        Rejected = 3,
        Eliminate = 4,
        Blocked = 5,
        Null = 6
    };

    DataFriendRequestInbox(std::string inboxUserId, std::weak_ptr<Backend::Database> database);
    ~DataFriendRequestInbox();

    DBFriendRequestInbox* GetDBFriendRequestInbox() const { return dBFriendRequestInbox.get(); }
    std::vector<std::shared_ptr<IncomingFriendRequest>>& GetIncomingFriendRequests() {
        return incomingFriendRequests;
    }
    const std::string& GetUserInboxId() const { return userInboxId; }
    // Another user's inbox is seen only through the one entry keyed by `viewerId` (the access
    // rules give a user that entry and nothing else of somebody else's inbox). Set before the
    // database wrapper is created.
    void SetEntryScope(std::string viewerId) { entryScope = std::move(viewerId); }
    const std::string& GetEntryScope() const { return entryScope; }
    const std::weak_ptr<Backend::Database>& Database() const { return m_database; }

    DBFriendRequestInbox* InitDBFriendRequestInbox();
    void RemoveIncomingFriendRequests(const IncomingFriendRequest* incoming);
    bool HasIncomingFriendRequest(std::string_view incomingId) const;
    IncomingFriendRequest* GetIncomingFriendRequest(const std::string& incomingId);
    std::vector<IncomingFriendRequest*> GetIncomingPendingFriendRequests() const;
    std::vector<IncomingFriendRequest*> GetIncomingInboxFriendRequests() const;

    // Whether this user asked `id` and has not had the answer yet: only then does an acceptance
    // from `id` make a friend. Learnt from the entries as they are read: an entry seen as Sent
    // starts the wait; the first read is taken whole (the server lets an acceptance be left only
    // over a Sent entry), later reads trust an acceptance only after a Sent.
    bool IsAwaitingAnswer(std::string_view id) const { return awaitingAnswer.contains(id); }
    void NoteEntriesRead();
    void NoteRequestSent(const std::string& id) { awaitingAnswer.insert(id); }

    std::unique_ptr<DBFriendRequestInbox> dBFriendRequestInbox;
    std::string userInboxId;
    std::vector<std::shared_ptr<IncomingFriendRequest>> incomingFriendRequests;
    CallbackList<InboxDataReady> inboxDataReady;

  private:
    std::string entryScope;
    std::weak_ptr<Backend::Database> m_database;
    std::set<std::string, std::less<>> awaitingAnswer;
    bool m_entriesRead = false;
};

class DataFriendProfile {
  public:
    enum FriendStatus { Added = 0, Blocked = 1 };

    DataFriendProfile(const std::string& guid, FriendStatus myStatus, std::string timestamp,
                      std::weak_ptr<Backend::Database> database);

    std::shared_ptr<DataUserProfile> userProfile;
    FriendStatus status;
    std::string addTimestamp;
};

class DataFriends {
  public:
    explicit DataFriends(DataUserProfile* owner) : userProfile(owner) {}

    const std::vector<std::shared_ptr<DataFriendProfile>>& Friends() const { return friends; }
    void AddFriend(std::shared_ptr<DataFriendProfile> profile);
    void BlockFriend(const std::string& friendId);
    void RemoveFriend(const std::string& friendId);
    bool IsInFriendList(std::string_view userId) const;
    bool IsBlockedInFriendList(std::string_view userId) const;
    DataFriendProfile* GetProfileByID(std::string_view userId) const;
    bool HasFriends() const { return !friends.empty(); }
    bool HasAddedFriends() const;
    bool HasOnlineFriends() const;
    int GetOnlineFriends() const;
    int GetAddedFriends() const;

    DataUserProfile* userProfile;
    std::vector<std::shared_ptr<DataFriendProfile>> friends;
};

class DataGames {
  public:
    enum GameStatus { Installed = 0, Uninstalled = 1, Unactive = 2 };
    struct Game {
        explicit Game(std::string name) : gameName(std::move(name)) {}
        GameStatus gameStatus = Installed;
        std::string gameName;
        int timePlayed = 0;
    };

    bool AddGame(const std::string& id);
    bool CheckNewInstalledGames(const std::vector<std::string>& installedGames);
    std::vector<Game> GetInstalledGames() const;

    std::vector<Game> games;
};

class DataUserProfile {
  public:
    DataUserProfile(std::string guid, std::weak_ptr<Backend::Database> database);
    ~DataUserProfile();
    DataUserProfile(const DataUserProfile&) = delete;
    DataUserProfile& operator=(const DataUserProfile&) = delete;

    const std::string& UserId() const { return userId; }
    void UserId(std::string v) { Set(userId, std::move(v)); }
    const std::string& Username() const { return username; }
    void Username(std::string v) { Set(username, std::move(v)); }
    const std::string& Useremail() const { return useremail; }
    void Useremail(std::string v) { Set(useremail, std::move(v)); }
    const std::string& UserState() const { return userState; }
    void UserState(std::string v) { Set(userState, std::move(v)); }
    zirivaDadoSystem::UserStatus Status() const { return userStatus; }
    void Status(zirivaDadoSystem::UserStatus v) {
        userStatus = v;
        isLocalDirty = true;
    }
    const std::string& LastConnection() const { return lastConnection; }
    void LastConnection(std::string v) { Set(lastConnection, std::move(v)); }
    const std::string& AvatarId() const { return avatarId; }
    void AvatarId(std::string v) { Set(avatarId, std::move(v)); }

    DataFriendRequestInbox* GetFriendRequestInbox() const { return friendRequestInbox.get(); }
    DataFriends* GetFriends() const { return friends.get(); }
    DataGames* GetGames() const { return games.get(); }
    DBUserProfile* GetDBUserProfile() const { return dbUserProfile.get(); }
    const std::weak_ptr<Backend::Database>& Database() const { return m_database; }

    DataFriendRequestInbox* InitFriendRequestInbox();
    DBFriendRequestInbox* InitDBFriendRequestInbox();
    DBUserProfile* InitDBUserProfile();
    DataFriends* InitFriendList();
    void ChangeStatus(zirivaDadoSystem::UserStatus status);

    std::string userId;
    std::string username;
    std::string useremail;
    std::string userState;
    zirivaDadoSystem::UserStatus userStatus = zirivaDadoSystem::UserStatus::Invalid;
    std::string lastConnection;
    std::string avatarId;
    std::unique_ptr<DataFriendRequestInbox> friendRequestInbox;
    std::unique_ptr<DataFriends> friends;
    std::unique_ptr<DataGames> games;
    std::unique_ptr<DBUserProfile> dbUserProfile;
    CallbackList<UserDataReady> dbRefreshUserData;
    bool isLocalDirty = false;
    // The signed-in user's own profile: always read whole, never through the public children
    // (a partial read written back would drop the friend list).
    bool isOwnProfile = false;

  private:
    void Set(std::string& field, std::string value) {
        field = std::move(value);
        isLocalDirty = true;
    }
    std::weak_ptr<Backend::Database> m_database;
};

// The avatar catalogue.
struct Avatar {
    std::string id;
    Engine::Sprite sprite;
    int price = 0;
};

class SocialScriptable {
  public:
    std::vector<Avatar> avatars;
    std::string userNames;

    // The avatar with that id, else the first one; null when the catalogue is empty.
    const Avatar* GetAvatarById(std::string_view id) const;
};

// Short game id → the game's internal name in the catalogue ("" for the hub itself).
const std::map<std::string, std::string, std::less<>>& VozedoNamesDictionary();

// Time stamps of the social side: UTC, "yyyy-MM-ddTHH:mm:ss.fffffffZ".
std::string ConvertDateTimeToString(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> ConvertStringToDateTime(std::string_view text);
// A stored integer: a JSON number or its text; nullopt when it is neither a 32-bit integer.
std::optional<int> ParseStoredInt(const std::string& text);

}  // namespace Vantor
