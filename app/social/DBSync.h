#pragma once
// The two database wrappers: each keeps one social record in step with its node, reports when
// the first usable value arrived and writes the record back as one whole node.
//
// Threading: main thread only; the database client delivers its value changes there.
// Lifetime: a wrapper belongs to its record and stops listening when it goes.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/backend/Database.h"
#include "platform/engine/core/Task.h"

namespace Vantor {

class DataUserProfile;
class DataFriendRequestInbox;

class DBUserProfile {
  public:
    enum class State {
        Init = 0,
        RetrievingData = 1,
        RetrieveDataFailed = 2,
        WritingData = 3,
        WriteDataFailed = 4,
        Ready = 5
    };

    explicit DBUserProfile(DataUserProfile* user);
    ~DBUserProfile();
    DBUserProfile(const DBUserProfile&) = delete;
    DBUserProfile& operator=(const DBUserProfile&) = delete;

    bool IsDataReady() const { return dbState == State::Ready; }
    // The last value read held a profile (false before the first read and once it is removed).
    bool Exists() const { return m_exists; }
    // Another user's profile is read through its public children (the access rules keep the
    // address and the friend list to the owner), which the wrapper falls back to when the whole
    // node is refused.
    bool IsPublicView() const { return m_publicView; }
    static std::string GetUserPath(const std::string& playerGuid) { return "/users/" + playerGuid; }
    // Replaces the user's node with the whole record; the task ends with the write.
    static Engine::Task<void> SendUserProfileToDB(DataUserProfile& data);
    // The node's record as it is written (also what another client reads back).
    static Backend::Value ProfileToRecord(const DataUserProfile& data);

    // Reads the node's value into the record (what the database listener delivers).
    void HandleValueChanged(const Backend::ValueChangedArgs& args);

    State dbState = State::Init;
    std::string userId;
    DataUserProfile* data;

  private:
    void StartRetrievingData();
    void ListenToPublicChildren();

    std::weak_ptr<Backend::Database> m_database;
    std::optional<Backend::ListenerId> m_listener;
    std::vector<Backend::ListenerId> m_childListeners;
    Backend::Value m_publicValue = Backend::Value::object();
    std::set<std::string> m_childrenRead;
    bool m_publicView = false;
    bool m_exists = false;
};

class DBFriendRequestInbox {
  public:
    using State = DBUserProfile::State;

    explicit DBFriendRequestInbox(DataFriendRequestInbox* request);
    ~DBFriendRequestInbox();
    DBFriendRequestInbox(const DBFriendRequestInbox&) = delete;
    DBFriendRequestInbox& operator=(const DBFriendRequestInbox&) = delete;

    bool IsDataReady() const { return dbState == State::Ready; }
    static std::string GetRequestPath(const std::string& guid) { return "/requests/" + guid; }
    // The user's own inbox is replaced whole. Another user's inbox (one with an entry scope) is
    // written only at the entry keyed by the scope: the acting user's own entry there.
    // The user's own inbox sends only the entries that differ from what was last read (so a
    // request another user left meanwhile is not overwritten); before the first read, the whole.
    static Engine::Task<void> SendFriendRequestInboxToDB(DataFriendRequestInbox& inbox);
    // One atomic update of single entries: "/requests/<owner>/<key>/" → record (null removes).
    static Engine::Task<void> SendEntriesToDB(const std::weak_ptr<Backend::Database>& database,
                                              const Backend::Value& entries);
    static std::string GetEntryPath(const std::string& owner, const std::string& key) {
        return GetRequestPath(owner) + "/" + key + "/";
    }
    static Backend::Value EntryRecord(int status, const std::string& username,
                                      const std::string& avatarId, const std::string& sentTime);

    // Reads the node's value into the inbox (what the database listener delivers).
    void HandleValueChanged(const Backend::ValueChangedArgs& args);

    State dbState = State::Init;
    DataFriendRequestInbox* data;

  private:
    void StartRetrievingData();
    void ReadEntry(const std::string& key, const Backend::DataSnapshot& entry);

    std::weak_ptr<Backend::Database> m_database;
    std::optional<Backend::ListenerId> m_listener;
    // The entries as last read (own inbox), what a send is compared with.
    std::optional<Backend::Value> m_lastRead;
};

}  // namespace Vantor
