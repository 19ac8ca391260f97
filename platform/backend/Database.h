#pragma once
// The realtime database client: references by path, value-changed listeners, one-shot reads,
// multi-path updates, removal and on-disconnect writes.
//
// Threading: call from the main thread. Listeners are called on the main thread: first with the
// node's current value, then after every change, in the order the server sent them. A listener
// removed on the main thread is never called afterwards. Write and read tasks complete on the
// client thread.
// Paths: "/"-separated keys; leading and trailing "/" are ignored ("/users/abc/" is "users/abc").
// An empty segment, ".", ".." or a key holding one of ".#$[]" makes the reference invalid, and
// its operations fail with "INVALID_PATH: ...".
// Lifetime: references and snapshots are values; a reference outliving its app fails its
// operations with "APP_DELETED: ...".
// Listeners ride on the app's single event stream; after a reconnect they are subscribed again
// and a value equal to the last one delivered is not delivered twice.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/Value.h"
#include "platform/engine/core/Expected.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Backend {

// An immutable view of a node (possibly absent) and its children.
class DataSnapshot {
  public:
    DataSnapshot();  // an absent node at the root
    DataSnapshot(std::string path, std::shared_ptr<const Value> value);

    // The last path segment ("" at the root).
    std::string Key() const;
    const std::string& Path() const { return m_path; }
    bool Exists() const;
    // The node's value; null when the node does not exist.
    const Value& GetValue() const;
    bool HasChildren() const;
    std::size_t ChildrenCount() const;
    bool HasChild(std::string_view path) const;
    DataSnapshot Child(std::string_view path) const;
    // The children of an object node in key order (array nodes by index); empty otherwise.
    std::vector<DataSnapshot> Children() const;

  private:
    std::string m_path;
    std::shared_ptr<const Value> m_value;  // null when absent
};

struct DatabaseError {
    std::string code;  // e.g. "PERMISSION_DENIED"
    std::string message;
};

struct ValueChangedArgs {
    DataSnapshot snapshot;
    std::optional<DatabaseError> error;  // set once when the listener was refused; then it stops
};

using ValueChangedHandler = std::function<void(const ValueChangedArgs&)>;
// true each time the app's connection to the database is made (the first time and after every
// reconnect, once listeners are subscribed again), false each time it is lost.
using ConnectionHandler = std::function<void(bool connected)>;

struct ListenerId {
    std::uint64_t value = 0;
    bool operator==(const ListenerId&) const = default;
};

class Database;

// Writes the server performs when this app's connection drops.
class OnDisconnect {
  public:
    OnDisconnect(std::weak_ptr<Database> db, std::string path, std::string error);
    Engine::Task<void> SetValueAsync(const Value& value) const;
    Engine::Task<void> UpdateChildrenAsync(const Value& updates) const;
    Engine::Task<void> RemoveValueAsync() const;
    // Cancels everything armed at or under this path.
    Engine::Task<void> Cancel() const;

  private:
    std::weak_ptr<Database> m_db;
    std::string m_path;
    std::string m_error;
};

class DatabaseReference {
  public:
    DatabaseReference(std::weak_ptr<Database> db, std::string path);

    bool IsValid() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    // The normalised path ("" for the root).
    const std::string& Path() const { return m_path; }
    std::string Key() const;
    DatabaseReference Child(std::string_view path) const;
    DatabaseReference Parent() const;
    DatabaseReference Root() const;

    Engine::Task<DataSnapshot> GetValueAsync() const;
    // Replaces the node (null removes it).
    Engine::Task<void> SetValueAsync(const Value& value) const;
    // Multi-path update: each key is a path relative to this node; applied atomically.
    Engine::Task<void> UpdateChildrenAsync(const Value& updates) const;
    Engine::Task<void> RemoveValueAsync() const;

    ListenerId AddValueChanged(ValueChangedHandler handler) const;
    void RemoveValueChanged(ListenerId id) const;

    OnDisconnect GetOnDisconnect() const;

  private:
    std::weak_ptr<Database> m_db;
    std::string m_path;
    std::string m_error;
};

class Database : public std::enable_shared_from_this<Database> {
  public:
    virtual ~Database() = default;

    DatabaseReference RootReference() { return DatabaseReference(weak_from_this(), ""); }
    DatabaseReference GetReference(std::string_view path) {
        return DatabaseReference(weak_from_this(), std::string(path));
    }

    // Primitives behind the references; paths are already normalised.
    virtual Engine::Task<DataSnapshot> Get(const std::string& path) = 0;
    // `updates` maps normalised absolute paths to values (null removes).
    virtual Engine::Task<void> Update(const Value& updates) = 0;
    virtual Engine::Task<void> Remove(const std::string& path) = 0;
    virtual ListenerId Listen(const std::string& path, ValueChangedHandler handler) = 0;
    virtual void Unlisten(ListenerId id) = 0;
    // op is "set", "update" or "remove".
    virtual Engine::Task<void> ArmOnDisconnect(const std::string& path, std::string op,
                                               const Value* value) = 0;
    virtual Engine::Task<void> CancelOnDisconnect(const std::string& path) = 0;
    // Connection changes, on the main thread; a handler removed there is never called again.
    virtual ListenerId ListenConnection(ConnectionHandler /*handler*/) { return {}; }
    virtual void UnlistenConnection(ListenerId /*id*/) {}
};

// Normalises a path; "INVALID_PATH" with the reason when it is not valid.
Engine::Expected<std::string> NormalizeDatabasePath(std::string_view path);

}  // namespace Vantor::Backend
