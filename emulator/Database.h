#pragma once
// The realtime database: the tree kept in memory and stored per path, subscriptions per stream,
// on-disconnect writes per stream.
//
// Writes are queued; the writer that finds nobody storing stores everything queued meanwhile in
// one transaction (a grouped commit) and only then changes the tree, answers the writers and sends
// the events, again until the queue is empty. Each leaf of the tree is one row, so a write stores
// what it changed, not the tree.
//
// Events: a subscription gets "value" (its whole value) when it starts, then "change" events
// naming the changed paths and their new values, in the order the writes were applied. An event
// is serialised once and its bytes shared by every stream that gets the same changes.
//
// Threading: thread-safe. One lock orders the tree's changes, subscriptions and the events they
// cause; events are queued on streams while it is held (streams never call back into the database).

#include "emulator/Store.h"
#include "emulator/Streams.h"
#include "emulator/Tree.h"

#include <condition_variable>
#include <functional>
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
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Reads the stored tree (moving a tree stored whole by an older version into rows per path);
    // empty on success, else why it failed.
    std::string Load();
    // Returns once everything queued is stored.
    void Stop();

    nlohmann::json Read(const Path& path);
    // Empty when the writes can be applied together: storable values, no path at or under another.
    static std::string Check(const std::vector<Write>& writes);
    using Done = std::function<void(const std::string& error)>;
    // Queues checked writes, applied together after everything queued before them; `done` (may be
    // empty) runs on the storing thread with "" once they are stored, else with the reason. The
    // caller may be the one that stores (it returns when the queue is empty).
    void Submit(std::vector<Write> writes, Done done);
    // Submit and wait for the outcome.
    std::string Apply(std::vector<Write> writes);

    void Subscribe(const std::shared_ptr<Stream>& stream, const std::string& subId,
                   const Path& path);
    void Unsubscribe(const std::string& streamId, const std::string& subId);
    void ArmOnDisconnect(const std::string& streamId, DisconnectOp op);
    void CancelOnDisconnect(const std::string& streamId, const Path& path);
    // Forgets the stream's subscriptions and queues its armed writes.
    void StreamClosed(const std::string& streamId);

    static std::vector<Write> Expand(const DisconnectOp& op);

  private:
    struct Pending {
        std::vector<Write> writes;
        Done done;
    };
    struct SubRef {
        std::weak_ptr<Stream> stream;
        std::string streamId;
        std::string subId;
    };
    struct Outgoing {
        std::shared_ptr<Stream> stream;
        FrameBody frame;
    };
    struct StoreOp;

    void CommitBatch(std::vector<Pending>& batch);
    // Applies the pendings to the tree and stores them in one transaction; on failure the tree is
    // left as it was and false returned.
    bool CommitLocked(std::vector<Pending*>& pendings);
    void ApplyOne(const std::vector<Write>& writes, std::vector<StoreOp>& ops,
                  std::vector<Write>& undo, std::vector<Outgoing>& outgoing);
    void PlanStore(const Path& path, const nlohmann::json& value, std::vector<StoreOp>& ops,
                   std::vector<Write>& undo) const;
    bool RunStoreOps(const std::vector<StoreOp>& ops);
    void RemoveSubscription(const std::string& streamId, const std::string& subId);

    Store& m_store;

    std::mutex m_mutex;
    Tree m_tree;
    std::map<Path, std::vector<SubRef>> m_byPath;
    std::map<std::string, std::map<std::string, Path>> m_byStream;  // streamId -> subId -> path
    std::map<std::string, std::vector<DisconnectOp>> m_onDisconnect;

    std::mutex m_queueMutex;
    std::condition_variable m_idle;
    std::vector<Pending> m_queue;
    bool m_committing = false;
};

}  // namespace Vantor::Emulator
