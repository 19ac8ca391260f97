/*
 * Mirrors two kinds of social record, a user's profile and a user's friend-request inbox, from
 * database nodes into memory, and turns them back into values to write. Constructing a wrapper
 * registers a listener; a delivered value goes through HandleValueChanged, which fills the record,
 * sets the state to Ready and fires the record's signal last. Writes are static functions that
 * build a JSON value and send it as an update from the database root; the inbox one also compares
 * with what its wrapper last read. The database is held weakly, so without it listening is skipped
 * and a write ends in a NO_DATABASE error.
 */
#include "app/social/DBSync.h"

#include <nlohmann/json.hpp>

#include "app/social/SocialRecords.h"
#include "platform/engine/core/Log.h"

namespace Vantor {

namespace {

// A stored scalar as text: strings as they are, numbers and booleans in their JSON form.
std::string Text(const Backend::Value& value) {
    // dump() would put quotes around a string, so strings take their own way out. Null becomes
    // empty text instead of the word null; the number 3 becomes "3".
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

// Goes through text so that a status stored as the number 2 and one stored as the string "2" reach
// the same parser.
std::optional<int> Integer(const Backend::DataSnapshot& node, std::string_view key) {
    if (!node.HasChild(key)) return std::nullopt;
    return ParseStoredInt(Text(node.Child(key).GetValue()));
}

// nullopt means the child is absent, which differs from a stored empty text: the profile reader
// keeps its current value for the first and takes over the second.
std::optional<std::string> TextChild(const Backend::DataSnapshot& node, std::string_view key) {
    if (!node.HasChild(key)) return std::nullopt;
    return Text(node.Child(key).GetValue());
}

// Sends a one-entry update from the root whose key is the full path, so the node at that path is
// replaced as a whole while its siblings stay. A null value removes the node.
Engine::Task<void> WriteWhole(const std::weak_ptr<Backend::Database>& weak, const std::string& path,
                              Backend::Value value) {
    const auto db = weak.lock();
    if (!db) return Engine::Task<void>::FromError("NO_DATABASE: the database is not available");
    Backend::Value updates = Backend::Value::object();
    updates[path + "/"] = std::move(value);
    return db->RootReference().UpdateChildrenAsync(updates);
}

// SendFriendRequestInboxToDB compares this value with the stored one, so it has to have exactly
// the shape that is written; a differing field would make unchanged entries look changed.
Backend::Value RecordOf(const IncomingFriendRequest& entry) {
    return DBFriendRequestInbox::EntryRecord(entry.status, entry.username, entry.avatarId,
                                             entry.sentTime);
}

// What anyone signed in may read of another user's profile.
constexpr const char* kPublicProfileKeys[] = {"username",        "user_state", "user_status",
                                              "last_connection", "avatar_id",  "games"};

}  // namespace

// --- DBUserProfile

DBUserProfile::DBUserProfile(DataUserProfile* user)
    : userId(user->userId), data(user), m_database(user->Database()) {
    StartRetrievingData();
}

// The listener callbacks hold a bare `this`, so they must be gone before the members are. After
// the fall-back to public children both the whole-node listener and the child listeners are
// registered, hence the two steps.
DBUserProfile::~DBUserProfile() {
    const auto db = m_database.lock();
    if (!db) return;
    if (m_listener) db->Unlisten(*m_listener);
    for (const auto& id : m_childListeners) db->Unlisten(id);
}

void DBUserProfile::StartRetrievingData() {
    // Goes on only from Init or after a failed read, so a second listener is not added beside a
    // running one. Without a database the state stays as it was.
    if (dbState != State::Init && dbState != State::RetrieveDataFailed) return;
    const auto db = m_database.lock();
    if (!db) return;
    m_listener = db->GetReference(GetUserPath(userId))
                     .AddValueChanged([this](const Backend::ValueChangedArgs& args) {
                         // A refusal for another user's profile switches to reading child by
                         // child, once. For the user's own profile it is reported as an error
                         // instead. isOwnProfile is looked at when the refusal arrives, so it has
                         // to be set before the wrapper starts, as the set-up routine in
                         // SocialManager does.
                         if (args.error && args.error->code == "PERMISSION_DENIED" &&
                             !m_publicView && !data->isOwnProfile) {
                             ListenToPublicChildren();
                             return;
                         }
                         HandleValueChanged(args);
                     });
    dbState = State::RetrievingData;
}

// Builds one profile value out of six separately heard children. Each callback updates
// m_publicValue and notes its key; once all six have answered, every further change passes the
// whole assembled value to HandleValueChanged, as if the node itself had been read.
void DBUserProfile::ListenToPublicChildren() {
    const auto db = m_database.lock();
    if (!db) return;
    m_publicView = true;
    const auto path = GetUserPath(userId);
    for (const char* key : kPublicProfileKeys) {
        // The captured key points to a string literal, which lives as long as the program, so the
        // callback may keep the pointer.
        m_childListeners.push_back(
            db->GetReference(path + "/" + key)
                .AddValueChanged([this, key, path](const Backend::ValueChangedArgs& args) {
                    if (args.error) {
                        HandleValueChanged(args);
                        return;
                    }
                    // An absent child counts as an answer too: it leaves m_publicValue but still
                    // enters m_childrenRead, so a user without games is complete as well.
                    if (args.snapshot.Exists())
                        m_publicValue[key] = args.snapshot.GetValue();
                    else
                        m_publicValue.erase(key);
                    m_childrenRead.insert(key);
                    // m_childrenRead is a set, so a username that changes three times before the
                    // others arrive still counts as one of six.
                    if (m_childrenRead.size() < std::size(kPublicProfileKeys)) return;
                    // With no child present a null value is passed on, the form of a node that
                    // does not exist, so HandleValueChanged takes the profile as absent.
                    auto value = m_publicValue.empty()
                                     ? nullptr
                                     : std::make_shared<const Backend::Value>(m_publicValue);
                    Backend::ValueChangedArgs whole;
                    whole.snapshot = Backend::DataSnapshot(path, value);
                    HandleValueChanged(whole);
                }));
    }
}

// Fills the record first, then settles m_exists and the Ready state, and signals last, because the
// handlers of dbRefreshUserData may look at all of these. An error leaves the record as it was.
void DBUserProfile::HandleValueChanged(const Backend::ValueChangedArgs& args) {
    if (args.error) {
        Engine::Log::Warning(userId + " profile not readable: " + args.error->message);
        return;
    }
    const auto& node = args.snapshot;
    auto& user = *data;
    // A child missing from the node keeps the record's own value. This is what lets a public view,
    // which has no useremail, pass through the same code without blanking anything.
    user.Username(TextChild(node, "username").value_or(user.Username()));
    user.Useremail(TextChild(node, "useremail").value_or(user.Useremail()));
    user.UserState(TextChild(node, "user_state").value_or(user.UserState()));
    // A status that is not a whole number keeps the current one.
    const auto status = Integer(node, "user_status");
    user.Status(status ? zirivaDadoSystem::UserStatus(*status) : user.Status());
    user.LastConnection(TextChild(node, "last_connection").value_or(user.LastConnection()));
    user.AvatarId(TextChild(node, "avatar_id").value_or(user.AvatarId()));

    // Friends are only added here: one already in the list keeps its local status, and one missing
    // from the node is not taken out. A record without a friend list skips the step, so the list
    // has to exist before the first value arrives.
    if (auto* friends = user.GetFriends(); friends && node.HasChild("friends")) {
        for (const auto& child : node.Child("friends").Children()) {
            if (friends->IsInFriendList(child.Key())) continue;
            const auto friendStatus = Integer(child, "status");
            if (!friendStatus || (*friendStatus != DataFriendProfile::Added &&
                                  *friendStatus != DataFriendProfile::Blocked)) {
                Engine::Log::Warning(userId + ": friend " + child.Key() +
                                     " has no valid status and is skipped");
                continue;
            }
            friends->AddFriend(std::make_shared<DataFriendProfile>(
                child.Key(), DataFriendProfile::FriendStatus(*friendStatus),
                TextChild(child, "add_timestamp").value_or(""), m_database));
        }
    }
    if (auto* games = user.GetGames(); games && node.HasChild("games")) {
        for (const auto& child : node.Child("games").Children()) games->AddGame(child.Key());
    }
    // A profile that was there and is gone belongs to a deleted account: nobody is online there.
    const bool exists = node.Exists() && node.HasChildren();
    // m_exists still holds the answer of the previous value here, so only the change from present
    // to gone sets Offline. A user who never had a profile keeps the status already set.
    if (m_exists && !exists) user.Status(zirivaDadoSystem::UserStatus::Offline);
    m_exists = exists;
    dbState = State::Ready;
    user.dbRefreshUserData();
    Engine::Log::Debug(userId + " data retrieved");
}

// Enums are written as integers, which Integer() reads back; friends are keyed by user id and
// games by name. A list the record does not have is left out of the value, and since the write
// replaces the node, a stored list disappears with it.
Backend::Value DBUserProfile::ProfileToRecord(const DataUserProfile& data) {
    Backend::Value record = {{"username", data.username},
                             {"useremail", data.useremail},
                             {"user_state", data.userState},
                             {"user_status", static_cast<int>(data.userStatus)},
                             {"last_connection", data.lastConnection},
                             {"avatar_id", data.avatarId}};
    if (const auto* friends = data.GetFriends()) {
        Backend::Value list = Backend::Value::object();
        for (const auto& f : friends->Friends())
            list[f->userProfile->userId] = {{"username", f->userProfile->username},
                                            {"status", static_cast<int>(f->status)},
                                            {"add_timestamp", f->addTimestamp}};
        record["friends"] = std::move(list);
    }
    if (const auto* games = data.GetGames()) {
        Backend::Value list = Backend::Value::object();
        for (const auto& g : games->GetInstalledGames())
            list[g.gameName] = {{"game_status", static_cast<int>(g.gameStatus)},
                                {"time_played", g.timePlayed}};
        record["games"] = std::move(list);
    }
    return record;
}

Engine::Task<void> DBUserProfile::SendUserProfileToDB(DataUserProfile& data) {
    // The value is built before the flag is cleared and the write starts; a change made while the
    // write is under way is not part of it and can mark the record dirty again.
    auto record = ProfileToRecord(data);
    data.isLocalDirty = false;
    return WriteWhole(data.Database(), GetUserPath(data.userId), std::move(record));
}

// --- DBFriendRequestInbox

DBFriendRequestInbox::DBFriendRequestInbox(DataFriendRequestInbox* request)
    : data(request), m_database(request->Database()) {
    StartRetrievingData();
}

DBFriendRequestInbox::~DBFriendRequestInbox() {
    if (const auto db = m_database.lock(); db && m_listener) db->Unlisten(*m_listener);
}

void DBFriendRequestInbox::StartRetrievingData() {
    if (dbState != State::Init && dbState != State::RetrieveDataFailed) return;
    const auto db = m_database.lock();
    if (!db) return;
    auto path = GetRequestPath(data->GetUserInboxId());
    // Inbox u2 with scope u1 listens at /requests/u2/u1, one entry, instead of all of
    // /requests/u2. The path is fixed here, so the scope has to be set before the wrapper is
    // created.
    if (!data->GetEntryScope().empty()) path += "/" + data->GetEntryScope();
    m_listener = db->GetReference(path).AddValueChanged(
        [this](const Backend::ValueChangedArgs& args) { HandleValueChanged(args); });
    dbState = State::RetrievingData;
}

// The caller has just cleared the list, so this relies on GetIncomingFriendRequest making the
// entry for a new key. Absent texts become empty, since there is no earlier value to keep.
void DBFriendRequestInbox::ReadEntry(const std::string& key, const Backend::DataSnapshot& entry) {
    auto* request = data->GetIncomingFriendRequest(key);
    request->UpdateRequestStatus(Integer(entry, "status").value_or(DataFriendRequestInbox::Null),
                                 TextChild(entry, "username").value_or(""),
                                 TextChild(entry, "avatar_id").value_or(""),
                                 TextChild(entry, "sent_time").value_or(""));
    Engine::Log::Debug("Friend request from " + key);
}

void DBFriendRequestInbox::HandleValueChanged(const Backend::ValueChangedArgs& args) {
    if (args.error) {
        Engine::Log::Warning(data->GetUserInboxId() +
                             " inbox not readable: " + args.error->message);
        dbState = State::RetrieveDataFailed;
        return;
    }
    // The list is rebuilt from each value, so entries removed from the node vanish here too. A raw
    // pointer to an entry must therefore not be kept across a wait.
    data->incomingFriendRequests.clear();
    const auto& node = args.snapshot;
    // A missing node is remembered as an empty object, not as nothing: the inbox then counts as
    // read, and a later send goes entry by entry instead of replacing the whole.
    if (data->GetEntryScope().empty())
        m_lastRead = node.Exists() ? node.GetValue() : Backend::Value::object();
    if (!data->GetEntryScope().empty()) {
        // Under a scope the node itself is the entry, so its key comes from the scope; a removed
        // entry leaves the list empty.
        if (node.HasChildren()) ReadEntry(data->GetEntryScope(), node);
    } else {
        for (const auto& child : node.Children()) ReadEntry(child.Key(), child);
    }
    if (data->GetEntryScope().empty()) data->NoteEntriesRead();
    dbState = State::Ready;
    data->inboxDataReady();
    Engine::Log::Debug(data->GetUserInboxId() + " inbox data retrieved");
}

Engine::Task<void> DBFriendRequestInbox::SendFriendRequestInboxToDB(DataFriendRequestInbox& inbox) {
    const auto& scope = inbox.GetEntryScope();
    const auto path = DBFriendRequestInbox::GetRequestPath(inbox.GetUserInboxId());
    if (!scope.empty()) {
        Backend::Value entry = nullptr;  // no entry of ours: none in their inbox either
        for (const auto& e : inbox.incomingFriendRequests)
            if (e->userId == scope) entry = RecordOf(*e);
        return WriteWhole(inbox.Database(), path + "/" + scope, std::move(entry));
    }
    Backend::Value all = Backend::Value::object();
    for (const auto& e : inbox.incomingFriendRequests) all[e->userId] = RecordOf(*e);
    // Without a wrapper, before a first read or when the last value was not an object, there is
    // nothing to compare with, so the whole node is written.
    const auto* wrapper = inbox.GetDBFriendRequestInbox();
    if (!wrapper || !wrapper->m_lastRead || !wrapper->m_lastRead->is_object())
        return WriteWhole(inbox.Database(), path, std::move(all));
    const auto& lastRead = *wrapper->m_lastRead;
    // With a and b last read, and a altered, b gone and c new in the list, this collects the
    // records of a and c and a null for b.
    Backend::Value changed = Backend::Value::object();
    for (const auto& [key, record] : all.items()) {
        // The comparison covers value and type: a status stored as the text "1" differs from the
        // number 1, so that entry is written again in the form used here.
        const auto before = lastRead.find(key);
        if (before == lastRead.end() || *before != record)
            changed[GetEntryPath(inbox.GetUserInboxId(), key)] = record;
    }
    for (const auto& [key, record] : lastRead.items())
        if (!all.contains(key)) changed[GetEntryPath(inbox.GetUserInboxId(), key)] = nullptr;
    // Nothing differs: an already completed task is returned and the database is not asked.
    if (changed.empty()) return Engine::Task<void>::FromResult();
    return SendEntriesToDB(inbox.Database(), changed);
}

// The keys must match those ReadEntry looks for.
Backend::Value DBFriendRequestInbox::EntryRecord(int status, const std::string& username,
                                                 const std::string& avatarId,
                                                 const std::string& sentTime) {
    return {{"status", status},
            {"username", username},
            {"avatar_id", avatarId},
            {"sent_time", sentTime}};
}

// The keys of `entries` are full paths as GetEntryPath makes them, because the update is issued at
// the root. That is how one update can reach the inboxes of two users.
Engine::Task<void> DBFriendRequestInbox::SendEntriesToDB(
    const std::weak_ptr<Backend::Database>& database, const Backend::Value& entries) {
    const auto db = database.lock();
    if (!db) return Engine::Task<void>::FromError("NO_DATABASE: the database is not available");
    return db->RootReference().UpdateChildrenAsync(entries);
}

}  // namespace Vantor
