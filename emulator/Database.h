#pragma once
// The realtime database: the tree kept in memory and in the store, subscriptions per stream,
// on-disconnect writes per stream.
//
// Threading: thread-safe; one lock orders every write and the value events it causes, so each
// subscriber sees changes in the order they were applied. Events are queued on streams while that
// lock is held (Streams never call back into the database).

#include "emulator/Store.h"
#include "emulator/Streams.h"
#include "emulator/Tree.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Vantor::Emulator {

using Write = std::pair<Path, nlohmann::json>;

struct DisconnectOp {
    Path path;
    std::string op;  // "set", "update" or "remove"
    nlohmann::json value;
};

class Database {
  public:
    explicit Database(Store& store);

    void Load();
    nlohmann::json Read(const Path& path);
    // Applies every write or none; empty on success, else the reason.
    std::string Apply(const std::vector<Write>& writes);

    void Subscribe(const std::shared_ptr<Stream>& stream, const std::string& subId,
                   const Path& path);
    void Unsubscribe(const std::string& streamId, const std::string& subId);
    void ArmOnDisconnect(const std::string& streamId, DisconnectOp op);
    void CancelOnDisconnect(const std::string& streamId, const Path& path);
    // Runs the stream's armed writes and forgets its subscriptions.
    void StreamClosed(const std::string& streamId);

    static std::vector<Write> Expand(const DisconnectOp& op);

  private:
    std::string ApplyLocked(const std::vector<Write>& writes);

    struct Subscription {
        std::weak_ptr<Stream> stream;
        std::string subId;
        Path path;
    };

    Store& m_store;
    std::mutex m_mutex;
    Tree m_tree;
    // streamId -> subId -> subscription
    std::map<std::string, std::map<std::string, Subscription>> m_subscriptions;
    std::map<std::string, std::vector<DisconnectOp>> m_onDisconnect;
};

}  // namespace Vantor::Emulator
