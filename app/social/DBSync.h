#pragma once
// The two database wrappers: each keeps one social record in step with its node, reports when
// the first usable value arrived and writes the record back as one whole node.
//
// Threading: main thread only; the database client delivers its value changes there.
// Lifetime: a wrapper belongs to its record and stops listening when it goes.

#include <memory>
#include <string>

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

    std::weak_ptr<Backend::Database> m_database;
    std::optional<Backend::ListenerId> m_listener;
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
    static Engine::Task<void> SendFriendRequestInboxToDB(DataFriendRequestInbox& inbox);

    // Reads the node's value into the inbox (what the database listener delivers).
    void HandleValueChanged(const Backend::ValueChangedArgs& args);

    State dbState = State::Init;
    DataFriendRequestInbox* data;

  private:
    void StartRetrievingData();
    void ReadEntry(const std::string& key, const Backend::DataSnapshot& entry);

    std::weak_ptr<Backend::Database> m_database;
    std::optional<Backend::ListenerId> m_listener;
};

}  // namespace Vantor
