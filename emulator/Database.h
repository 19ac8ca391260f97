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
//
// On a shared store every process keeps its own copy of the tree. Writes are ordered by the
// store's change log: a batch takes the next number from the log's sequence row (whose lock
// orders the processes' batches) and stores its rows and its log entry in the same transaction.
// That transaction commits without waiting for the disk, so the lock is held only while the
// server runs it; in the same round trip a second transaction, committed with the wait, makes it
// durable. A committing thread of its own does this batch after batch, then answers the writers
// and sends the entries on the bus (a flusher thread takes over when the durable part failed).
// The applier thread applies entries to the copy in number order (this process's own, the
// others' from the bus, and what the log holds when an entry is late); a deliverer thread queues
// the events on the subscribers' streams behind it. Reads and new subscriptions first catch up with
// the log, so a write acknowledged anywhere is seen everywhere after it.

#include "emulator/Bus.h"
#include "emulator/Store.h"
#include "emulator/Streams.h"
#include "emulator/Tree.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vantor::Emulator {

using Write = std::pair<Path, nlohmann::json>;

struct DisconnectOp {
    Path path;
    std::string op;  // "set", "update" or "remove"
    nlohmann::json value;
};

// A subscription's change events computed from the writes alone (no earlier value at hand): what a
// stream that resumes after `seq` is owed. Empty when the writes touch none of `paths`.
nlohmann::json ChangesFor(const std::vector<Write>& writes, const std::vector<Path>& paths);

class Database {
  public:
    explicit Database(Store& store);
    // On a shared store (before Load): entries go out on `bus` (may be null: the others then learn
    // them at their next catch-up).
    void UseBus(Bus* bus);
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

    // Returns the number of the stream's "value" event (0 when the stream is closed).
    int64_t Subscribe(const std::shared_ptr<Stream>& stream, const std::string& subId,
                      const Path& path);
    // Brings the tree up to the shared store's last entry (nothing on a store of its own).
    void CatchUp();
    // The last log entry applied here (0 on a store of its own).
    int64_t AppliedSeq();
    // The change log's entries after `seq`, each a list of updates; nullopt when the log no
    // longer reaches back that far.
    std::optional<std::vector<std::pair<int64_t, std::vector<std::vector<Write>>>>> EntriesAfter(
        int64_t seq);
    // Takes over `stream` after `seq` as one that resumed with the given subscriptions (subId ->
    // path): the changes since are queued on it, then it gets the live ones.
    void Resume(const std::shared_ptr<Stream>& stream, int64_t seq,
                const std::map<std::string, Path>& subscriptions,
                const std::vector<std::string>& fresh);
    // Forgets the stream's subscriptions and armed writes without running them (another process
    // took the stream over).
    void StreamMoved(const std::string& streamId);
    void Unsubscribe(const std::string& streamId, const std::string& subId);
    void ArmOnDisconnect(const std::string& streamId, DisconnectOp op);
    void CancelOnDisconnect(const std::string& streamId, const Path& path);
    // Forgets the stream's subscriptions and queues its armed writes; `stored` (may be empty)
    // runs once they are stored.
    void StreamClosed(const std::string& streamId, std::function<void()> stored = {});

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
    // Events to queue, gathered per stream in the order they were made.
    class Outgoing {
      public:
        // `seq`: the log position the event leaves its stream at. The same frame twice in a row
        // for one stream (two of its subscriptions see the same change) is queued once.
        void Add(const std::shared_ptr<Stream>& stream, const FrameBody& frame, int64_t seq);
        // Queues them: one lock and one wake-up per stream. Empties this.
        void Deliver();
        // Adds `later`'s events after these.
        void Append(Outgoing&& later);

      private:
        struct PerStream {
            std::shared_ptr<Stream> stream;
            std::vector<std::pair<FrameBody, int64_t>> frames;
        };
        std::unordered_map<const Stream*, size_t> m_index;
        std::vector<PerStream> m_streams;
    };
    struct StoreOp;

    void CommitBatch(std::vector<Pending>& batch);
    // Applies the pendings to the tree and stores them in one transaction (a store of its own);
    // on failure the tree is left as it was and false returned.
    bool CommitLocked(std::vector<Pending*>& pendings);
    // Applies one update to the tree, noting the events it causes; `ops` and `undo` (null when
    // the update is stored already) get what storing it takes and what undoes it.
    void ApplyOne(const std::vector<Write>& writes, int64_t seq, std::vector<StoreOp>* ops,
                  std::vector<Write>* undo, Outgoing& outgoing);
    void PlanStore(const Path& path, const nlohmann::json& value, std::vector<StoreOp>& ops,
                   std::vector<Write>& undo) const;
    bool RunStoreOps(const std::vector<StoreOp>& ops);
    bool RunStoreOp(const StoreOp& op);
    // A shared store's statements for one update, whatever the copy of the tree holds.
    static void AddRowStatements(const std::vector<Write>& writes,
                                 std::vector<SqlStatement>& statements);
    void RemoveSubscription(const std::string& streamId, const std::string& subId);

    // The shared store's part. The committer stores queued batches; `StoreShared` sends one
    // (its entry text, for the bus, added to `entries`).
    void CommitLoop();
    void CommitShared(std::vector<Pending>& batch);
    // `durable` turns false unless the batch is known to be on disk.
    bool StoreShared(std::vector<Pending*>& pendings, std::vector<std::string>& entries,
                     bool& durable);
    // Entries waiting to be applied, by number; the applier applies them in order.
    void AddReady(int64_t seq, std::vector<std::vector<Write>> updates);
    void ApplyLoop();
    void DrainReadyLocked(Outgoing& outgoing);
    // The last log number in the store (nullopt when it cannot be read).
    std::optional<int64_t> LastSeq();
    bool CatchUpLocked(int64_t last);
    void ApplyEntryLocked(int64_t seq, const std::vector<std::vector<Write>>& updates,
                          Outgoing& outgoing);
    void SetAppliedLocked(int64_t seq);
    // With m_mutex held: the events go to their streams, in the order sent (on a shared store the
    // deliverer thread queues them, so that the applier goes on meanwhile).
    void SendLocked(Outgoing outgoing);
    // With m_mutex held: returns once every event sent is on its stream (before an event that
    // must follow them is queued directly).
    void SettleLocked();
    void DeliverLoop();
    void OnBusEntry(const std::string& text);
    bool ReloadLocked();

    Store& m_store;
    const bool m_shared;
    Bus* m_bus = nullptr;
    int64_t m_applied = 0;
    // On a shared store: this process's row in db_flush.
    const std::string m_origin;
    // Committed batches waiting for the disk, oldest first, and the thread that waits for it.
    struct Flushing {
        std::vector<std::string> entries;
        std::vector<std::string> errors;
        std::vector<Done> dones;
    };
    void Flush();
    std::mutex m_flushMutex;
    std::condition_variable m_flushWake;
    std::vector<Flushing> m_flushQueue;
    bool m_flushBusy = false;
    bool m_flushStopping = false;
    std::thread m_flusher;

    std::mutex m_mutex;
    Tree m_tree;
    std::map<Path, std::vector<SubRef>> m_byPath;
    std::map<std::string, std::map<std::string, Path>> m_byStream;  // streamId -> subId -> path
    std::map<std::string, std::vector<DisconnectOp>> m_onDisconnect;

    std::mutex m_queueMutex;
    std::condition_variable m_idle;
    std::condition_variable m_queued;  // the committer's wake-up (shared store)
    std::vector<Pending> m_queue;
    bool m_committing = false;
    bool m_commitStopping = false;
    std::thread m_committer;

    // Entries ready to apply (shared store); m_appliedSeen mirrors m_applied for those who do
    // not hold m_mutex.
    std::mutex m_readyMutex;
    std::condition_variable m_readyWake;
    std::map<int64_t, std::vector<std::vector<Write>>> m_ready;
    std::atomic<int64_t> m_appliedSeen{0};
    bool m_applyStopping = false;
    std::thread m_applier;

    // Events on their way to their streams (shared store), oldest first.
    std::mutex m_sendMutex;
    std::condition_variable m_sendWake;
    std::condition_variable m_settled;
    std::vector<Outgoing> m_sending;
    bool m_delivering = false;
    bool m_sendStopping = false;
    std::thread m_deliverer;
};

}  // namespace Vantor::Emulator
