/*
 * Keeps a copy of the value tree in memory in step with stored rows, one per leaf, and tells
 * subscribed streams what changed. With a store of its own, the writer that finds nobody storing
 * changes the tree, stores the batch and undoes the tree if that fails. With a shared store the
 * order is reversed: the committer stores rows and a numbered log entry, the applier brings
 * entries into the tree strictly by number, and the deliverer hands the frames to the streams.
 * m_mutex guards the tree, the subscriptions and the armed writes. The ready and send queues have
 * their own mutexes, which may be taken while m_mutex is held but not the other way round.
 */
#include "emulator/Database.h"

#include "emulator/Crypto.h"

#include <algorithm>
#include <future>
#include <set>

namespace Vantor::Emulator {

namespace {

const char* const kSaveFailed = "the database could not be saved";

// `length` must not exceed the path's own; 0 gives the root.
Path Prefix(const Path& path, size_t length) {
    return Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
}

// Every row stored under "/a/b" has a path in ("/a/b/", "/a/b0"): '0' follows '/'.
std::pair<std::string, std::string> RowsUnder(const Path& path) {
    // For "/a/b" the row "/a/b/c" lies inside the range, while "/a/b" itself sorts before it and
    // "/a/bc" after it, so neither is touched.
    const std::string text = JoinPath(path);
    return {text + "/", text + "0"};
}

const char* const kLogSubject = "vantor.db";

nlohmann::json UpdateToJson(const std::vector<Write>& writes) {
    nlohmann::json update = nlohmann::json::array();
    for (const auto& [path, value] : writes) update.push_back({path, value});
    return update;
}

// Three levels: updates, their writes, and each write as its path segments and value.
// [[[["a","b"],1]]] is one update that puts 1 at /a/b. One malformed part rejects the whole entry,
// so that it is not applied by halves; text that failed to parse is no array and is rejected the
// same way.
std::optional<std::vector<std::vector<Write>>> UpdatesFromJson(const nlohmann::json& json) {
    if (!json.is_array()) return std::nullopt;
    std::vector<std::vector<Write>> updates;
    for (const auto& update : json) {
        if (!update.is_array()) return std::nullopt;
        std::vector<Write> writes;
        for (const auto& write : update) {
            if (!write.is_array() || write.size() != 2 || !write[0].is_array()) return std::nullopt;
            Path path;
            for (const auto& segment : write[0]) {
                if (!segment.is_string()) return std::nullopt;
                path.push_back(segment.get<std::string>());
            }
            writes.emplace_back(std::move(path), write[1]);
        }
        updates.push_back(std::move(writes));
    }
    return updates;
}

// The part of `value` (the new value at `at`) found at `path` below it; null when absent.
nlohmann::json ValueBelow(const nlohmann::json& value, const Path& at, const Path& path) {
    const nlohmann::json* node = &value;
    // Starts at at.size() because `value` already stands at `at`: with /a and /a/b/c it looks up
    // b, then c. `at` must be a prefix of `path`.
    for (size_t i = at.size(); i < path.size(); ++i) {
        if (!node->is_object()) return nullptr;
        const auto it = node->find(path[i]);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return *node;
}

// A text[] literal for PostgreSQL: every element quoted, quotes and backslashes escaped.
std::string ArrayLiteral(const std::vector<const std::string*>& items) {
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.push_back(',');
        // The quotes also keep commas, braces and a bare NULL inside an element from being read as
        // array syntax.
        out.push_back('"');
        for (const char c : *items[i]) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out.push_back('}');
    return out;
}

}  // namespace

// Builds a replayed change from the writes alone, without the tree. A write of {"b":1,"c":2} at /a
// is told to a subscription at the root as /a with the whole object, and to one at /a/b as /a/b
// with 1. Unlike ApplyOne it has no old values to compare with, so a write that changed nothing is
// told too.
nlohmann::json ChangesFor(const std::vector<Write>& writes, const std::vector<Path>& paths) {
    nlohmann::json changes = nlohmann::json::array();
    std::vector<Path> named;
    auto add = [&](const Path& path, nlohmann::json value) {
        // Two subscriptions above the same written path would otherwise name it twice in one
        // event.
        if (std::find(named.begin(), named.end(), path) != named.end()) return;
        named.push_back(path);
        changes.push_back({{"path", JoinPath(path)}, {"value", std::move(value)}});
    };
    for (const auto& [path, value] : writes) {
        const auto normalised = NormaliseValue(value);
        for (const auto& subscribed : paths) {
            if (IsPrefix(subscribed, path)) {
                add(path, normalised);
            } else if (IsPrefix(path, subscribed)) {
                add(subscribed, NormaliseValue(ValueBelow(normalised, path, subscribed)));
            }
        }
    }
    return changes;
}

// One step of bringing the stored rows in line with a write. DeleteUnder leaves the row at `path`
// itself alone; `value` is the leaf as JSON text and is used by Put only.
struct Database::StoreOp {
    enum class Kind { DeleteAll, DeleteRow, DeleteUnder, Put };
    Kind kind;
    std::string path;
    std::string value;
};

// The four threads exist for a shared store only; otherwise the writers do the storing and
// delivering on their own threads. m_origin names this object's row in db_flush.
Database::Database(Store& store)
    : m_store(store), m_shared(store.IsShared()), m_origin(Crypto::RandomToken(12)) {
    if (m_shared) {
        m_flusher = std::thread([this] { Flush(); });
        m_committer = std::thread([this] { CommitLoop(); });
        m_applier = std::thread([this] { ApplyLoop(); });
        m_deliverer = std::thread([this] { DeliverLoop(); });
    }
}

void Database::UseBus(Bus* bus) {
    m_bus = bus;
    if (m_bus && m_shared) {
        m_bus->Subscribe(kLogSubject,
                         [this](const std::string& data, const std::string&) { OnBusEntry(data); });
    }
}

// The threads end in the order the work flows: the committer before the applier and the flusher it
// feeds, the applier before the deliverer. Each stop flag is set under the mutex its thread waits
// with, so the wake-up cannot fall between that thread's check and its wait.
Database::~Database() {
    Stop();
    if (m_committer.joinable()) {
        {
            std::lock_guard lock(m_queueMutex);
            m_commitStopping = true;
        }
        m_queued.notify_all();
        m_committer.join();
    }
    if (m_applier.joinable()) {
        {
            std::lock_guard lock(m_readyMutex);
            m_applyStopping = true;
        }
        m_readyWake.notify_all();
        m_applier.join();
    }
    if (m_deliverer.joinable()) {
        {
            std::lock_guard lock(m_sendMutex);
            m_sendStopping = true;
        }
        m_sendWake.notify_all();
        m_deliverer.join();
    }
    if (m_flusher.joinable()) {
        {
            std::lock_guard lock(m_flushMutex);
            m_flushStopping = true;
        }
        m_flushWake.notify_all();
        m_flusher.join();
    }
}

std::string Database::Load() {
    std::lock_guard lock(m_mutex);
    // A tree an older version stored whole moves into rows per path, once.
    const auto whole = m_store.Query("SELECT json FROM tree WHERE id = 1");
    if (!whole.empty()) {
        // Rows already there win: the whole tree is then dropped without being copied over them.
        const bool haveRows = !m_store.Query("SELECT path FROM nodes LIMIT 1").empty();
        auto root = nlohmann::json::parse(AsText(whole[0][0]), nullptr, false);
        std::vector<StoreOp> ops;
        if (!haveRows && !root.is_discarded()) {
            ForEachLeaf({}, NormaliseValue(std::move(root)),
                        [&](const Path& path, const nlohmann::json& leaf) {
                            ops.push_back({StoreOp::Kind::Put, JoinPath(path), leaf.dump()});
                        });
        }
        // The new rows and the removal of the old tree commit together, so an interrupted move
        // leaves the old tree in place for the next start.
        const bool moved = m_store.Transaction([&] {
            return RunStoreOps(ops) && m_store.Execute("DELETE FROM tree WHERE id = 1") >= 0;
        });
        if (!moved) return "cannot move the stored tree into rows per path";
    }
    return ReloadLocked() ? std::string() : "cannot read the stored tree";
}

// Reads into a separate tree and swaps it in only when the whole read succeeded, so a failure
// leaves the old copy and its number as they were. Called with m_mutex held.
bool Database::ReloadLocked() {
    Tree tree;
    int64_t applied = 0;
    auto read = [&] {
        if (m_shared) {
            // Holding the sequence row shared keeps writers out while the rows are read.
            const auto seq = m_store.Query("SELECT last FROM db_seq WHERE id = 1 FOR SHARE");
            if (seq.empty()) return false;
            applied = AsInt(seq[0][0]);
        }
        for (const auto& row : m_store.Query("SELECT path, value FROM nodes")) {
            const auto path = ParsePath(AsText(row[0]));
            auto value = nlohmann::json::parse(AsText(row[1]), nullptr, false);
            if (!path || path->empty() || value.is_discarded()) continue;  // never written so
            tree.Set(*path, std::move(value));
        }
        return true;
    };
    if (!(m_shared ? m_store.Transaction(read) : read())) return false;
    m_tree = std::move(tree);
    SetAppliedLocked(applied);
    return true;
}

// m_applied belongs to m_mutex; m_appliedSeen repeats it for code that does not hold that mutex,
// such as OnBusEntry and the applier's wait. The two must change together, hence this one place.
void Database::SetAppliedLocked(int64_t seq) {
    m_applied = seq;
    m_appliedSeen = seq;
}

// The highest number given out so far by any instance. Callers that get nothing skip catching up
// and go on with the copy as it stands.
std::optional<int64_t> Database::LastSeq() {
    const auto rows = m_store.Query("SELECT last FROM db_seq WHERE id = 1");
    if (rows.empty()) return std::nullopt;
    return AsInt(rows[0][0]);
}

// Waits for work and ends no thread. The commit queue comes first because a finishing batch may
// still hand a job to the flusher; checked the other way round, the flush queue could look empty a
// moment too early. A write submitted meanwhile lengthens the wait.
void Database::Stop() {
    {
        std::unique_lock lock(m_queueMutex);
        m_idle.wait(lock, [&] { return !m_committing && m_queue.empty(); });
    }
    std::unique_lock lock(m_flushMutex);
    m_flushWake.wait(lock, [&] { return m_flushQueue.empty() && !m_flushBusy; });
}

// Asking for the last number first lets a reader see what other instances committed before the
// call, even when the bus has not brought it yet.
nlohmann::json Database::Read(const Path& path) {
    // The last number is read before the copy is locked: the applier goes on meanwhile.
    const auto last = m_shared ? LastSeq() : std::nullopt;
    std::lock_guard lock(m_mutex);
    if (last) CatchUpLocked(*last);
    return m_tree.Get(path);
}

void Database::CatchUp() {
    if (!m_shared) return;
    const auto last = LastSeq();
    std::lock_guard lock(m_mutex);
    if (last) CatchUpLocked(*last);
}

int64_t Database::AppliedSeq() {
    std::lock_guard lock(m_mutex);
    return m_applied;
}

// Brings the copy at least up to `last` where the log allows it. With 5 applied, 6 ready and
// `last` 8, the drain applies 6 and the log supplies 7 and 8. Called with m_mutex held; false when
// an entry cannot be read or the reload fails.
bool Database::CatchUpLocked(int64_t last) {
    if (last <= m_applied) return true;
    Outgoing outgoing;
    // What the applier has not got to yet first; the log has the rest.
    DrainReadyLocked(outgoing);
    if (last <= m_applied) {
        SendLocked(std::move(outgoing));
        return true;
    }
    const auto rows =
        m_store.Query("SELECT seq, updates FROM db_log WHERE seq > ? ORDER BY seq", {m_applied});
    // The first row must be the very next number. With 5 applied and a log that starts at 12,
    // entries 6 to 11 are gone, and going on from 12 would silently lose their changes.
    if (rows.empty() || AsInt(rows[0][0]) != m_applied + 1) {
        // Frames gathered so far go out and are waited for, because the whole values below are
        // queued on the streams directly and could otherwise overtake them.
        SendLocked(std::move(outgoing));
        SettleLocked();
        // The log no longer reaches back to this copy: start again from the stored rows and give
        // every subscription its whole value.
        if (!ReloadLocked()) return false;
        for (const auto& [streamId, subs] : m_byStream) {
            for (const auto& [subId, path] : subs) {
                // Several streams can subscribe to one path, so the entry is picked by both ids;
                // it also holds the weak pointer through which a stream that is gone is passed
                // over.
                for (const auto& ref : m_byPath[path]) {
                    if (ref.streamId != streamId || ref.subId != subId) continue;
                    if (auto stream = ref.stream.lock()) {
                        stream->EnqueueAt(MakeFrame("value", {{"subId", subId},
                                                              {"path", JoinPath(path)},
                                                              {"value", m_tree.Get(path)}}),
                                          m_applied);
                    }
                }
            }
        }
        return true;
    }
    bool ok = true;
    for (const auto& row : rows) {
        const int64_t seq = AsInt(row[0]);
        // Stops at a hole in the numbers, since what lies beyond it must not be applied first.
        if (seq != m_applied + 1) break;
        auto updates = UpdatesFromJson(nlohmann::json::parse(AsText(row[1]), nullptr, false));
        if (!updates) {
            ok = false;
            break;
        }
        ApplyEntryLocked(seq, *updates, outgoing);
    }
    SendLocked(std::move(outgoing));
    m_readyWake.notify_all();  // what waited for these may follow now
    return ok;
}

void Database::ApplyEntryLocked(int64_t seq, const std::vector<std::vector<Write>>& updates,
                                Outgoing& outgoing) {
    // Stored already: the copy only follows.
    SetAppliedLocked(seq);
    // Without ops and undo ApplyOne only changes the tree and collects frames. All updates of an
    // entry carry its one number.
    for (const auto& writes : updates) ApplyOne(writes, seq, nullptr, nullptr, outgoing);
}

void Database::OnBusEntry(const std::string& text) {
    const auto entry = nlohmann::json::parse(text, nullptr, false);
    if (!entry.is_object() || !entry.contains("seq") || !entry["seq"].is_number_integer()) return;
    const int64_t seq = entry["seq"].get<int64_t>();
    // Only spares the parsing; AddReady checks again under its lock.
    if (seq <= m_appliedSeen) return;  // already applied (caught up from the log meanwhile)
    // An entry that cannot be read is left out: the applier finds the gap and reads the log.
    if (auto updates = UpdatesFromJson(entry.value("updates", nlohmann::json())))
        AddReady(seq, std::move(*updates));
}

// Entries arrive from the bus, the committer and the log in any order, and the map sorts them by
// number. A second copy of a waiting entry is ignored. One that is applied just after the check
// can still get in; DrainReadyLocked throws it out.
void Database::AddReady(int64_t seq, std::vector<std::vector<Write>> updates) {
    {
        std::lock_guard lock(m_readyMutex);
        if (seq <= m_appliedSeen) return;
        m_ready.try_emplace(seq, std::move(updates));
    }
    m_readyWake.notify_all();
}

// Waits with m_readyMutex and lets go of it before taking m_mutex: DrainReadyLocked takes the two
// in the opposite order, and holding both here could deadlock.
void Database::ApplyLoop() {
    // How long a missing entry may keep the ones after it waiting before the log is read: the bus
    // brings entries from different processes in any order, usually a moment apart.
    constexpr auto kGapWait = std::chrono::milliseconds(10);
    std::unique_lock lock(m_readyMutex);
    // Stale entries count as in order too, so that they get drained instead of blocking the front.
    // With 5 applied, 4 or 6 in front lets the loop go on, while 8 makes it wait for 6.
    auto inOrder = [&] { return !m_ready.empty() && m_ready.begin()->first <= m_appliedSeen + 1; };
    while (!m_applyStopping) {
        if (m_ready.empty()) {
            m_readyWake.wait(lock);
            continue;
        }
        if (!inOrder() &&
            !m_readyWake.wait_for(lock, kGapWait, [&] { return m_applyStopping || inOrder(); })) {
            // The log is asked for what comes before the first waiting entry: with 5 applied and 8
            // waiting, up to 7.
            const int64_t before = m_ready.begin()->first - 1;
            lock.unlock();
            {
                std::lock_guard tree(m_mutex);
                CatchUpLocked(before);
            }
            lock.lock();
            // Still missing (the store cannot be read): wait again rather than spin.
            if (!inOrder()) m_readyWake.wait_for(lock, kGapWait);
            continue;
        }
        if (m_applyStopping) break;
        lock.unlock();
        {
            std::lock_guard tree(m_mutex);
            Outgoing outgoing;
            DrainReadyLocked(outgoing);
            SendLocked(std::move(outgoing));
        }
        lock.lock();
    }
}

// Applies the unbroken run that follows m_applied. With 5 applied and 4, 6, 7 and 9 ready, 4 is
// dropped, 6 and 7 are applied and 9 stays. m_readyMutex is released during each apply, so entries
// can be added meanwhile. Called with m_mutex held.
void Database::DrainReadyLocked(Outgoing& outgoing) {
    for (;;) {
        std::vector<std::vector<Write>> updates;
        int64_t seq = 0;
        {
            std::lock_guard lock(m_readyMutex);
            while (!m_ready.empty() && m_ready.begin()->first <= m_applied)
                m_ready.erase(m_ready.begin());
            if (m_ready.empty() || m_ready.begin()->first != m_applied + 1) return;
            auto node = m_ready.extract(m_ready.begin());
            seq = node.key();
            updates = std::move(node.mapped());
        }
        ApplyEntryLocked(seq, updates, outgoing);
    }
}

// The entries above `seq`, or nothing when the log has a hole there or an entry cannot be read.
// For 5, a log holding 5, 6 and 7 gives 6 and 7, while one that starts at 6 gives nothing.
std::optional<std::vector<std::pair<int64_t, std::vector<std::vector<Write>>>>>
Database::EntriesAfter(int64_t seq) {
    std::vector<std::pair<int64_t, std::vector<std::vector<Write>>>> entries;
    const auto rows =
        m_store.Query("SELECT seq, updates FROM db_log WHERE seq >= ? ORDER BY seq", {seq});
    // The entry `seq` itself proves the log reaches back far enough.
    if (seq > 0 && (rows.empty() || AsInt(rows[0][0]) != seq)) return std::nullopt;
    for (const auto& row : rows) {
        if (AsInt(row[0]) == seq) continue;
        auto updates = UpdatesFromJson(nlohmann::json::parse(AsText(row[1]), nullptr, false));
        if (!updates) return std::nullopt;
        entries.emplace_back(AsInt(row[0]), std::move(*updates));
    }
    return entries;
}

// Empty when the writes may form one update. Overlapping paths are refused because the result
// would depend on the order of the writes, while AddRowStatements does all deletes before all
// puts.
std::string Database::Check(const std::vector<Write>& writes) {
    for (const auto& write : writes) {
        if (!IsStorableValue(write.second)) return "a key in the value is not a valid path";
    }
    // Sorted, a path at or under another comes right after it or after one that shares it.
    std::vector<const Path*> paths;
    paths.reserve(writes.size());
    for (const auto& write : writes) paths.push_back(&write.first);
    std::sort(paths.begin(), paths.end(), [](const Path* a, const Path* b) { return *a < *b; });
    for (size_t i = 1; i < paths.size(); ++i) {
        // Whatever sorts between a path and one below it lies below it as well, so comparing
        // neighbours is enough: in /a, /a/b, /a/c, /d the first pair already shows the overlap.
        if (IsPrefix(*paths[i - 1], *paths[i])) {
            return "paths " + JoinPath(*paths[i - 1]) + " and " + JoinPath(*paths[i]) + " overlap";
        }
    }
    return {};
}

// `done` gets an empty text on success and runs with neither the queue's nor the tree's mutex
// held, often on another thread than the caller's: the committer or flusher with a shared store,
// else whichever writer is storing. With an unshared store the call may also return before its own
// write is stored, when another writer has taken it on.
void Database::Submit(std::vector<Write> writes, Done done) {
    std::unique_lock lock(m_queueMutex);
    m_queue.push_back({std::move(writes), std::move(done)});
    if (m_shared) {
        // The committer stores it with whatever else is queued when it gets to it.
        lock.unlock();
        m_queued.notify_one();
        return;
    }
    // The first writer to find nobody storing stores, for itself and for everyone who queues
    // meanwhile: one transaction per round, and no hand-off to another thread.
    if (m_committing) return;
    m_committing = true;
    // What queues during a round makes up the next one: if B and C arrive while A is being stored,
    // A's thread stores both in one second transaction.
    while (!m_queue.empty()) {
        auto batch = std::move(m_queue);
        m_queue.clear();
        lock.unlock();
        CommitBatch(batch);
        lock.lock();
    }
    m_committing = false;
    m_idle.notify_all();
}

// Waits for the outcome. It must not be called from a `done` callback, which runs on the thread
// that does the storing and would then wait for itself, nor with m_mutex held. The promise is
// shared because a std::function has to be copyable.
std::string Database::Apply(std::vector<Write> writes) {
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto future = outcome->get_future();
    Submit(std::move(writes), [outcome](const std::string& error) { outcome->set_value(error); });
    return future.get();
}

void Database::CommitBatch(std::vector<Pending>& batch) {
    std::vector<std::string> errors(batch.size());
    {
        std::lock_guard lock(m_mutex);
        std::vector<Pending*> all;
        for (auto& pending : batch) all.push_back(&pending);
        // A failed attempt has put the tree back, so the single attempts start from the same
        // state. If the second of three updates is refused, the first and third still go in and
        // only errors[1] is set.
        if (!CommitLocked(all)) {
            // One at a time, so that one write the store refuses does not fail the others.
            for (size_t i = 0; i < batch.size(); ++i) {
                std::vector<Pending*> one{&batch[i]};
                if (!CommitLocked(one)) errors[i] = kSaveFailed;
            }
        }
    }
    for (size_t i = 0; i < batch.size(); ++i)
        if (batch[i].done) batch[i].done(errors[i]);
}

void Database::CommitLoop() {
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        m_queued.wait(lock, [&] { return m_commitStopping || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping, nothing left
        auto batch = std::move(m_queue);
        m_queue.clear();
        // Set before the queue's mutex is released; otherwise Stop could see an empty queue while
        // this batch is still in hand.
        m_committing = true;
        lock.unlock();
        CommitShared(batch);
        lock.lock();
        m_committing = false;
        if (m_queue.empty()) m_idle.notify_all();
    }
}

void Database::CommitShared(std::vector<Pending>& batch) {
    std::vector<std::string> errors(batch.size());
    std::vector<std::string> entries;
    std::vector<Pending*> all;
    for (auto& pending : batch) all.push_back(&pending);
    bool durable = true;
    // A failed StoreShared leaves the writes in their pendings, which is what allows trying them
    // again singly. `entries` collects just those that were stored, and `durable` turns false as
    // soon as one stored entry missed its flush.
    if (!StoreShared(all, entries, durable)) {
        // One at a time, so that one write the store refuses does not fail the others.
        for (size_t i = 0; i < batch.size(); ++i) {
            std::vector<Pending*> one{&batch[i]};
            if (!StoreShared(one, entries, durable)) errors[i] = kSaveFailed;
        }
    }
    if (durable) {
        // On disk already: the others hear of the entries, the writers of the outcome.
        if (m_bus)
            for (const auto& entry : entries) m_bus->Publish(kLogSubject, entry);
        for (size_t i = 0; i < batch.size(); ++i)
            if (batch[i].done) batch[i].done(errors[i]);
        return;
    }
    // Not known to be on disk (the flush in the round trip failed): the flusher answers the
    // writers once it is.
    Flushing job;
    job.entries = std::move(entries);
    job.errors = std::move(errors);
    for (auto& pending : batch) job.dones.push_back(std::move(pending.done));
    {
        std::lock_guard lock(m_flushMutex);
        m_flushQueue.push_back(std::move(job));
    }
    m_flushWake.notify_all();
}

void Database::Flush() {
    std::unique_lock lock(m_flushMutex);
    for (;;) {
        m_flushWake.wait(lock, [&] { return m_flushStopping || !m_flushQueue.empty(); });
        if (m_flushQueue.empty()) return;  // stopping, nothing left
        auto jobs = std::move(m_flushQueue);
        m_flushQueue.clear();
        // Lets Stop tell an empty queue from finished work.
        m_flushBusy = true;
        lock.unlock();
        // This instance's own row, committed with the wait, makes everything before it durable
        // (PostgreSQL shares the flush among the instances that commit at the same time). Only
        // then are the writers answered and the other instances told.
        const bool durable =
            m_store.Execute(
                "INSERT INTO db_flush (origin, n) VALUES (?, 1) ON CONFLICT (origin) "
                "DO UPDATE SET n = db_flush.n + 1",
                {m_origin}) == 1;
        for (auto& job : jobs) {
            if (m_bus && durable)
                for (const auto& entry : job.entries) m_bus->Publish(kLogSubject, entry);
            for (size_t i = 0; i < job.dones.size(); ++i) {
                // An update the store had refused keeps its own error; the rest of the job fails
                // with it when the flush does.
                if (!durable && job.errors[i].empty()) job.errors[i] = kSaveFailed;
                if (job.dones[i]) job.dones[i](job.errors[i]);
            }
        }
        lock.lock();
        m_flushBusy = false;
        m_flushWake.notify_all();
    }
}

// Changes the tree before storing, because each update's row operations are planned from the tree
// as the updates before it left it. Frames go out only after the transaction succeeded, so a
// subscriber is not told a value that was then undone. Called with m_mutex held, for an unshared
// store.
bool Database::CommitLocked(std::vector<Pending*>& pendings) {
    std::vector<StoreOp> ops;
    std::vector<Write> undo;
    Outgoing outgoing;
    for (auto* pending : pendings) ApplyOne(pending->writes, m_applied, &ops, &undo, outgoing);
    if (!m_store.Transaction([&] { return RunStoreOps(ops); })) {
        // Backwards, since each record holds the value just before its own write. Two writes of 1
        // and 2 to an empty /a record null and 1; undone in reverse they end at null, forwards
        // they would end at 1.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) m_tree.Set(it->first, it->second);
        return false;
    }
    outgoing.Deliver();
    return true;
}

// Stores the updates as a single log entry plus their rows, without touching the tree: the result
// reaches it through AddReady like any other instance's entry. On success the writes are moved out
// of the pendings and the entry's bus text is added to `entries`. On failure the pendings keep
// their writes.
bool Database::StoreShared(std::vector<Pending*>& pendings, std::vector<std::string>& entries,
                           bool& durable) {
    nlohmann::json updates = nlohmann::json::array();
    for (const auto* pending : pendings) updates.push_back(UpdateToJson(pending->writes));
    // The same text goes into the log and onto the bus. Bytes that are not valid UTF-8 are
    // replaced, where a plain dump would throw.
    const std::string updatesText =
        updates.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // One round trip. The sequence row's lock orders every process's batches; it is held only
    // while the server runs these statements (they do not depend on this copy of the tree, and
    // the commit does not wait for the disk: the flusher does).
    std::vector<SqlStatement> statements;
    // The last argument limits the setting to this transaction, so the db_flush row written after
    // it still commits with its normal wait.
    statements.push_back({"SELECT set_config('synchronous_commit', 'off', true)", {}});
    // Updating the sequence row locks it until the commit, so numbers become visible in order:
    // whoever can see entry 8 in the log can also find 7, unless it has since been removed.
    statements.push_back(
        {"WITH next AS (UPDATE db_seq SET last = last + 1 WHERE id = 1 RETURNING last) "
         "INSERT INTO db_log (seq, updates, created_ms) SELECT last, ?, "
         "(extract(epoch from clock_timestamp()) * 1000)::bigint FROM next RETURNING seq",
         {updatesText}});
    // Updates that touch no common path are stored together: three statements for the batch.
    std::vector<Write> merged;
    bool apart = true;
    for (const auto* pending : pendings) {
        for (const auto& write : pending->writes) {
            // Merged updates have all their deletes before all their puts, which is wrong once
            // paths touch. If one update puts 1 at /a/b and the next puts 5 at /a, merging would
            // leave rows for both; stored one after the other, only /a remains.
            for (const auto& earlier : merged)
                if (IsPrefix(earlier.first, write.first) || IsPrefix(write.first, earlier.first))
                    apart = false;
        }
        if (!apart) break;
        merged.insert(merged.end(), pending->writes.begin(), pending->writes.end());
    }
    if (apart) {
        AddRowStatements(merged, statements);
    } else {
        for (const auto* pending : pendings) AddRowStatements(pending->writes, statements);
    }
    // Once committed, and outside the lock, in the same round trip: this process's flush row,
    // committed with the wait for the disk, which makes the batch (and everything before it)
    // durable; and the entries this copy has not heard of, so that those before this batch are
    // applied without waiting for the bus.
    int64_t known = m_appliedSeen;
    {
        std::lock_guard lock(m_readyMutex);
        // Moves `known` over the entries already waiting without a hole: with 5 applied and 6, 7
        // and 9 ready it becomes 7, and the log is asked for what comes after 7.
        for (auto it = m_ready.upper_bound(known); it != m_ready.end() && it->first == known + 1;
             ++it)
            ++known;
    }
    // The log query has to stay last, because its rows are taken from the back of the results
    // below.
    const std::vector<SqlStatement> after{
        {"INSERT INTO db_flush (origin, n) VALUES (?, 1) ON CONFLICT (origin) DO UPDATE SET n = "
         "db_flush.n + 1",
         {m_origin}},
        {"SELECT seq, updates FROM db_log WHERE seq > ? ORDER BY seq", {known}}};
    std::optional<std::vector<std::vector<SqlRow>>> others;
    const auto results = m_store.Batch(statements, after, others);
    if (!results || (*results)[1].empty()) return false;
    // Index 1 is the log insert, the second statement above; another statement put before it would
    // shift the index.
    const int64_t seq = AsInt((*results)[1][0][0]);
    if (others) {
        for (const auto& row : others->back()) {
            const int64_t number = AsInt(row[0]);
            // This batch is already committed when the log is read, so it shows up there too; it
            // is added below from memory instead of being parsed again.
            if (number == seq || number <= m_appliedSeen) continue;
            {
                std::lock_guard lock(m_readyMutex);
                if (m_ready.contains(number)) continue;
            }
            if (auto earlier =
                    UpdatesFromJson(nlohmann::json::parse(AsText(row[1]), nullptr, false)))
                AddReady(number, std::move(*earlier));
        }
    }
    // Moved only now that the store has taken them.
    std::vector<std::vector<Write>> own;
    own.reserve(pendings.size());
    for (auto* pending : pendings) own.push_back(std::move(pending->writes));
    AddReady(seq, std::move(own));
    entries.push_back("{\"seq\":" + std::to_string(seq) + ",\"updates\":" + updatesText + "}");
    // Without results for the later statements the batch is stored but its flush is unconfirmed,
    // which leaves it to the flusher.
    durable = durable && others.has_value();
    return true;
}

// Appends the statements that bring the rows in line with the writes without knowing what was
// stored. For {"c":1} at /a/b it deletes the rows /a and /a/b and those under /a/b, then puts
// /a/b/c. Since the deletes for all the writes come before the puts, no write may lie at or under
// another.
void Database::AddRowStatements(const std::vector<Write>& writes,
                                std::vector<SqlStatement>& statements) {
    // Whatever the tree held: rows at and under each written path go, and so do rows at the
    // paths above it (a leaf there becomes an object); then the value's leaves are put.
    std::vector<const std::string*> at;
    std::vector<std::string> atPaths;
    std::vector<std::string> from;
    std::vector<std::string> to;
    std::vector<std::string> leafPaths;
    std::vector<std::string> leafValues;
    bool root = false;
    for (const auto& [path, value] : writes) {
        if (path.empty()) root = true;
        // Every ancestor is listed, from the first segment down to the path itself, because any of
        // them may hold a leaf.
        for (size_t length = 1; length <= path.size(); ++length)
            atPaths.push_back(JoinPath(Prefix(path, length)));
        if (!path.empty()) {
            const auto [lower, upper] = RowsUnder(path);
            from.push_back(lower);
            to.push_back(upper);
        }
        ForEachLeaf(path, NormaliseValue(value), [&](const Path& leaf, const nlohmann::json& v) {
            leafPaths.push_back(JoinPath(leaf));
            leafValues.push_back(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        });
    }
    auto literal = [](const std::vector<std::string>& items) {
        std::vector<const std::string*> pointers;
        for (const auto& item : items) pointers.push_back(&item);
        return ArrayLiteral(pointers);
    };
    // A write at the root replaces everything, so one plain delete stands in for both others.
    if (root) {
        statements.push_back({"DELETE FROM nodes", {}});
    } else {
        // Paths travel as one array parameter each, so the number of statements does not grow with
        // the number of writes.
        statements.push_back({"DELETE FROM nodes WHERE path = ANY(?::text[])", {literal(atPaths)}});
        statements.push_back(
            {"DELETE FROM nodes n USING unnest(?::text[], ?::text[]) AS r(lo, hi) "
             "WHERE n.path > r.lo AND n.path < r.hi",
             {literal(from), literal(to)}});
    }
    if (!leafPaths.empty()) {
        // unnest pairs the two arrays by position: leafPaths and leafValues must stay equally long
        // and in the same order.
        statements.push_back(
            {"INSERT INTO nodes (path, value) SELECT * FROM unnest(?::text[], "
             "?::text[]) ON CONFLICT (path) DO UPDATE SET value = excluded.value",
             {literal(leafPaths), literal(leafValues)}});
    }
}

// Collects frames per stream, in the order they were added, so that Deliver can hand each stream
// its whole list in one call. The index is keyed by the raw pointer, which stays valid because
// m_streams holds the stream itself.
void Database::Outgoing::Add(const std::shared_ptr<Stream>& stream, const FrameBody& frame,
                             int64_t seq) {
    const auto [at, fresh] = m_index.try_emplace(stream.get(), m_streams.size());
    if (fresh) m_streams.push_back({stream, {}});
    auto& frames = m_streams[at->second].frames;
    // A stream subscribed to both /a and /a/b is hit twice by one write to /a/b/c; it gets the
    // frame once.
    if (!frames.empty() && frames.back().first == frame) return;
    frames.emplace_back(frame, seq);
}

// `later` must be the newer collection: its frames go behind those already here, which keeps each
// stream's events in order. It is left empty.
void Database::Outgoing::Append(Outgoing&& later) {
    for (auto& [stream, frames] : later.m_streams) {
        const auto [at, fresh] = m_index.try_emplace(stream.get(), m_streams.size());
        if (fresh) {
            m_streams.push_back({std::move(stream), std::move(frames)});
            continue;
        }
        auto& mine = m_streams[at->second].frames;
        mine.insert(mine.end(), std::make_move_iterator(frames.begin()),
                    std::make_move_iterator(frames.end()));
    }
    later.m_streams.clear();
    later.m_index.clear();
}

// With a shared store the frames are only queued here, so that feeding many streams does not hold
// up the tree. Queuing under m_mutex makes the queue's order that of the applied entries.
void Database::SendLocked(Outgoing outgoing) {
    if (!m_shared) return outgoing.Deliver();
    {
        std::lock_guard lock(m_sendMutex);
        m_sending.push_back(std::move(outgoing));
    }
    m_sendWake.notify_one();
}

// Returns once the deliverer has nothing queued or in hand, so a frame the caller then puts on a
// stream directly comes after the earlier events. No new frames can be queued meanwhile, as the
// caller holds m_mutex. For the same reason nothing that delivery leads to may need m_mutex, or
// both sides would wait forever.
void Database::SettleLocked() {
    if (!m_shared) return;
    std::unique_lock lock(m_sendMutex);
    m_settled.wait(lock, [&] { return m_sending.empty() && !m_delivering; });
}

void Database::DeliverLoop() {
    std::unique_lock lock(m_sendMutex);
    for (;;) {
        m_sendWake.wait(lock, [&] { return m_sendStopping || !m_sending.empty(); });
        if (m_sending.empty()) return;  // stopping, nothing left
        auto sending = std::move(m_sending);
        m_sending.clear();
        // Set in the same locked stretch that empties the queue, so SettleLocked cannot take
        // frames in hand for frames delivered.
        m_delivering = true;
        lock.unlock();
        // What piled up meanwhile goes out together: one write per stream for all of it.
        Outgoing all = std::move(sending.front());
        for (size_t i = 1; i < sending.size(); ++i) all.Append(std::move(sending[i]));
        all.Deliver();
        lock.lock();
        m_delivering = false;
        m_settled.notify_all();
    }
}

void Database::Outgoing::Deliver() {
    for (const auto& [stream, frames] : m_streams) stream->EnqueueAll(frames);
    m_streams.clear();
    m_index.clear();
}

// Works in three passes: note who watches the written paths and the values there now, make all the
// writes, then compare and build frames for what really changed. `ops` and `undo` are given
// together, when the rows still have to be stored, or are both null. Called with m_mutex held.
void Database::ApplyOne(const std::vector<Write>& writes, int64_t seq, std::vector<StoreOp>* ops,
                        std::vector<Write>* undo, Outgoing& outgoing) {
    // The paths whose values the subscribers of these writes are told: a changed path at or under
    // a subscription, or the subscription's own path when the change lies above it.
    std::vector<Path> items;
    std::vector<nlohmann::json> before;
    struct Hit {
        std::shared_ptr<Stream> stream;
        size_t item;
    };
    std::vector<Hit> hits;
    auto note = [&](const SubRef& sub, const Path& item) {
        auto stream = sub.stream.lock();
        if (!stream) return;
        size_t index = 0;
        while (index < items.size() && items[index] != item) ++index;
        if (index == items.size()) {
            items.push_back(item);
            // Copied now because the writes below replace it; an absent value counts as null.
            const auto* old = m_tree.Find(item);
            before.push_back(old ? *old : nlohmann::json());
        }
        hits.push_back({std::move(stream), index});
    };
    Path prefix;
    for (const auto& [path, value] : writes) {
        prefix.clear();
        // Looks for subscriptions at and above the path: for /a/b at the root, /a and /a/b. Each
        // is told the written path, not its own.
        for (size_t length = 0; length <= path.size(); ++length) {
            if (length > 0) prefix.push_back(path[length - 1]);
            const auto subs = m_byPath.find(prefix);
            if (subs == m_byPath.end()) continue;
            for (const auto& sub : subs->second) note(sub, path);
        }
        // Then those below it, which follow it directly in the sorted map. For a write at /a with
        // subscriptions at /a/b, /a/c and /d, the first two are noted under their own paths and /d
        // ends the walk.
        for (auto it = m_byPath.upper_bound(path);
             it != m_byPath.end() && IsPrefix(path, it->first); ++it) {
            for (const auto& sub : it->second) note(sub, it->first);
        }
    }

    for (const auto& [path, value] : writes) {
        auto normalised = NormaliseValue(value);
        // Must come before Set, since it reads the old value from the tree.
        if (ops) PlanStore(path, normalised, *ops, *undo);
        m_tree.Set(path, std::move(normalised));
    }
    if (items.empty()) return;

    std::vector<nlohmann::json> after;
    std::vector<bool> changed;
    for (size_t i = 0; i < items.size(); ++i) {
        // Read after all the writes, so an item shows the update's final result; writing 5 over 5
        // leaves it unchanged and tells nobody.
        after.push_back(m_tree.Get(items[i]));
        changed.push_back(after[i] != before[i]);
    }
    if (items.size() == 1) {
        // The usual case, one changed path: every stream that sees it gets the same bytes.
        if (!changed[0]) return;
        const auto frame = MakeFrame(
            "change", {{"changes", nlohmann::json::array(
                                       {{{"path", JoinPath(items[0])}, {"value", after[0]}}})}});
        for (const auto& hit : hits) outgoing.Add(hit.stream, frame, seq);
        return;
    }
    // Per stream the changed items it sees; streams that see the same get the same bytes.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.stream != b.stream ? a.stream < b.stream : a.item < b.item;
    });
    std::vector<std::pair<std::vector<size_t>, FrameBody>> frames;
    for (size_t i = 0; i < hits.size();) {
        std::vector<size_t> seen;
        size_t j = i;
        for (; j < hits.size() && hits[j].stream == hits[i].stream; ++j) {
            const size_t item = hits[j].item;
            // Hits on items 0, 0, 1 and 2, of which 1 is unchanged, leave 0 and 2.
            if (changed[item] && (seen.empty() || seen.back() != item)) seen.push_back(item);
        }
        if (!seen.empty()) {
            auto frame = std::find_if(frames.begin(), frames.end(),
                                      [&](const auto& entry) { return entry.first == seen; });
            if (frame == frames.end()) {
                nlohmann::json list = nlohmann::json::array();
                for (const size_t item : seen)
                    list.push_back({{"path", JoinPath(items[item])}, {"value", after[item]}});
                frames.emplace_back(seen, MakeFrame("change", {{"changes", std::move(list)}}));
                frame = std::prev(frames.end());
            }
            outgoing.Add(hits[i].stream, frame->second, seq);
        }
        i = j;
    }
}

// Works out from the tree, before the write, which rows go and which are put, and records what
// CommitLocked needs to reverse it. Only leaves have rows, so replacing an object means deleting
// the rows under it, and replacing one leaf by another needs no delete because Put overwrites.
void Database::PlanStore(const Path& path, const nlohmann::json& value, std::vector<StoreOp>& ops,
                         std::vector<Write>& undo) const {
    using Kind = StoreOp::Kind;
    if (path.empty()) {
        undo.emplace_back(path, m_tree.Root());
        ops.push_back({Kind::DeleteAll, {}, {}});
    } else {
        // A leaf above the path becomes an object: its row goes, and undoing restores it.
        const nlohmann::json* node = &m_tree.Root();
        // Kept as the length of the leaf's path, so 0 means there is none. The walk stops short of
        // the last segment; the value at the path itself is handled further down.
        size_t leafAbove = 0;
        for (size_t depth = 0; depth + 1 < path.size(); ++depth) {
            const auto it = node->find(path[depth]);
            if (it == node->end()) break;
            node = &*it;
            if (!node->is_object()) {
                leafAbove = depth + 1;
                break;
            }
        }
        if (leafAbove > 0) {
            // If /a holds 5 and 1 is written to /a/b, the row /a is deleted, /a/b is put, and the
            // undo record is /a with 5: setting that back also removes the object that took its
            // place.
            const Path leafPath = Prefix(path, leafAbove);
            undo.emplace_back(leafPath, *node);
            ops.push_back({Kind::DeleteRow, JoinPath(leafPath), {}});
        } else {
            const auto* old = m_tree.Find(path);
            undo.emplace_back(path, old ? *old : nlohmann::json());
            if (old && old->is_object()) {
                ops.push_back({Kind::DeleteUnder, JoinPath(path), {}});
            } else if (old && (value.is_null() || value.is_object())) {
                // The old leaf's row goes only when no leaf is put at the same path.
                ops.push_back({Kind::DeleteRow, JoinPath(path), {}});
            }
        }
    }
    ForEachLeaf(path, value, [&](const Path& leafPath, const nlohmann::json& leaf) {
        ops.push_back({Kind::Put, JoinPath(leafPath), leaf.dump()});
    });
}

// Runs in order, as the deletes of a write are planned before its puts. It stops at the first
// failure and belongs inside a transaction, which gets the false as its outcome.
bool Database::RunStoreOps(const std::vector<StoreOp>& ops) {
    for (const auto& op : ops) {
        if (!RunStoreOp(op)) return false;
    }
    return true;
}

bool Database::RunStoreOp(const StoreOp& op) {
    using Kind = StoreOp::Kind;
    {
        int64_t changed = 0;
        switch (op.kind) {
            case Kind::DeleteAll:
                changed = m_store.Execute("DELETE FROM nodes");
                break;
            case Kind::DeleteRow:
                changed = m_store.Execute("DELETE FROM nodes WHERE path = ?", {op.path});
                break;
            case Kind::DeleteUnder: {
                const auto [from, to] = RowsUnder(*ParsePath(op.path));
                changed =
                    m_store.Execute("DELETE FROM nodes WHERE path > ? AND path < ?", {from, to});
                break;
            }
            case Kind::Put:
                changed = m_store.Execute(
                    "INSERT INTO nodes (path, value) VALUES (?, ?) ON CONFLICT(path) DO UPDATE "
                    "SET value = excluded.value",
                    {op.path, op.value});
                break;
        }
        // Only a negative count is a failure; a delete that finds no row gives 0 and is fine.
        if (changed < 0) return false;
    }
    return true;
}

// Registers the subscription and queues its whole value under one hold of m_mutex, so no change
// can fall between that value and the first live event. An id the stream already uses is replaced,
// even when the path differs. The value carries m_applied as its position, from which a later
// resume can go on.
int64_t Database::Subscribe(const std::shared_ptr<Stream>& stream, const std::string& subId,
                            const Path& path) {
    const auto last = m_shared ? LastSeq() : std::nullopt;
    std::lock_guard lock(m_mutex);
    if (last) CatchUpLocked(*last);
    RemoveSubscription(stream->Id(), subId);
    m_byPath[path].push_back({stream, stream->Id(), subId});
    m_byStream[stream->Id()][subId] = path;
    SettleLocked();  // the events before its value first
    return stream->EnqueueAt(
        MakeFrame("value",
                  {{"subId", subId}, {"path", JoinPath(path)}, {"value", m_tree.Get(path)}}),
        m_applied);
}

// Gives a stream taken over from elsewhere the changes after `seq`, then subscribes it here. The
// ids in `fresh` get their whole current value in place of a replay.
void Database::Resume(const std::shared_ptr<Stream>& stream, int64_t seq,
                      const std::map<std::string, Path>& subscriptions,
                      const std::vector<std::string>& fresh) {
    const auto last = LastSeq();
    std::lock_guard lock(m_mutex);
    if (last) CatchUpLocked(*last);
    SettleLocked();
    // What the stream missed, entry by entry, up to this copy's position; then it is subscribed
    // here, under the same lock, so that the live events follow without a gap.
    std::vector<Path> seen;
    // Fresh subscriptions stay out of the replay because their whole value already contains those
    // changes. If all are fresh, the log is not read.
    for (const auto& [subId, path] : subscriptions)
        if (std::find(fresh.begin(), fresh.end(), subId) == fresh.end()) seen.push_back(path);
    if (!seen.empty()) {
        const auto entries = EntriesAfter(seq);
        if (!entries) return;
        for (const auto& [entrySeq, updates] : *entries) {
            // Entries committed since the catch-up may already be in the log. With the copy at 9
            // and the log at 11, 10 and 11 are left to arrive as live events; sent here as well
            // they would come twice.
            if (entrySeq > m_applied) break;
            for (const auto& writes : updates) {
                auto changes = ChangesFor(writes, seen);
                if (!changes.empty())
                    stream->EnqueueAt(MakeFrame("change", {{"changes", std::move(changes)}}),
                                      entrySeq, false);
            }
        }
    }
    for (const auto& [subId, path] : subscriptions) {
        m_byPath[path].push_back({stream, stream->Id(), subId});
        m_byStream[stream->Id()][subId] = path;
        if (std::find(fresh.begin(), fresh.end(), subId) != fresh.end()) {
            stream->EnqueueAt(MakeFrame("value", {{"subId", subId},
                                                  {"path", JoinPath(path)},
                                                  {"value", m_tree.Get(path)}}),
                              m_applied, false);
        }
    }
    stream->Wake();
}

// Unlike StreamClosed this drops the armed writes without running them: the stream lives on
// elsewhere, and running them would report a disconnect that did not happen.
void Database::StreamMoved(const std::string& streamId) {
    std::lock_guard lock(m_mutex);
    if (const auto subs = m_byStream.find(streamId); subs != m_byStream.end()) {
        // The ids are copied first because RemoveSubscription erases from the map being walked,
        // and with the last one the stream's own entry.
        std::vector<std::string> ids;
        for (const auto& [subId, path] : subs->second) ids.push_back(subId);
        for (const auto& subId : ids) RemoveSubscription(streamId, subId);
    }
    m_onDisconnect.erase(streamId);
}

// Keeps m_byStream and m_byPath telling the same story and drops lists that become empty. Unknown
// ids do nothing. Called with m_mutex held.
void Database::RemoveSubscription(const std::string& streamId, const std::string& subId) {
    const auto stream = m_byStream.find(streamId);
    if (stream == m_byStream.end()) return;
    const auto sub = stream->second.find(subId);
    if (sub == stream->second.end()) return;
    // Looked up before the erase below, which destroys the path that sub->second holds.
    const auto byPath = m_byPath.find(sub->second);
    if (byPath != m_byPath.end()) {
        std::erase_if(byPath->second, [&](const SubRef& ref) {
            return ref.streamId == streamId && ref.subId == subId;
        });
        if (byPath->second.empty()) m_byPath.erase(byPath);
    }
    stream->second.erase(sub);
    if (stream->second.empty()) m_byStream.erase(stream);
}

void Database::Unsubscribe(const std::string& streamId, const std::string& subId) {
    std::lock_guard lock(m_mutex);
    RemoveSubscription(streamId, subId);
}

void Database::ArmOnDisconnect(const std::string& streamId, DisconnectOp op) {
    std::lock_guard lock(m_mutex);
    m_onDisconnect[streamId].push_back(std::move(op));
}

// Drops what was armed below the path as well: cancelling /a also cancels /a/b. Only the path an
// operation was armed at counts, so cancelling /a/b leaves an operation armed at /a whole, even
// one that writes to b.
void Database::CancelOnDisconnect(const std::string& streamId, const Path& path) {
    std::lock_guard lock(m_mutex);
    const auto it = m_onDisconnect.find(streamId);
    if (it == m_onDisconnect.end()) return;
    std::erase_if(it->second, [&](const DisconnectOp& op) { return IsPrefix(path, op.path); });
}

// Anything but "remove" and "set" is treated as an update, with one write per child, so that
// siblings it does not name are kept. {"b":1,"c":2} at /a becomes 1 at /a/b and 2 at /a/c. A key
// is taken as a single segment and not split.
std::vector<Write> Database::Expand(const DisconnectOp& op) {
    if (op.op == "remove") return {{op.path, nullptr}};
    if (op.op == "set") return {{op.path, op.value}};
    std::vector<Write> writes;
    for (const auto& [key, child] : op.value.items()) {
        Path path = op.path;
        path.push_back(key);
        writes.emplace_back(std::move(path), child);
    }
    return writes;
}

// Takes the stream's state out under m_mutex, then submits after releasing it, because Submit may
// store on this very thread and needs that mutex. `stored` runs exactly once: at once when nothing
// was armed, otherwise with the outcome of the last write.
void Database::StreamClosed(const std::string& streamId, std::function<void()> stored) {
    std::vector<DisconnectOp> ops;
    {
        std::lock_guard lock(m_mutex);
        if (const auto subs = m_byStream.find(streamId); subs != m_byStream.end()) {
            std::vector<std::string> ids;
            for (const auto& [subId, path] : subs->second) ids.push_back(subId);
            for (const auto& subId : ids) RemoveSubscription(streamId, subId);
        }
        const auto it = m_onDisconnect.find(streamId);
        if (it != m_onDisconnect.end()) {
            // Taken out and erased in one go, so a second call for the same stream finds nothing
            // left to run.
            ops = std::move(it->second);
            m_onDisconnect.erase(it);
        }
    }
    if (ops.empty()) {
        if (stored) stored();
        return;
    }
    // Armed writes run in the order they were armed; a later one wins over an earlier one.
    for (size_t i = 0; i < ops.size(); ++i) {
        Done done;
        // Only the last operation carries the callback: submissions are stored in the order they
        // are queued, so by then the earlier ones have had their turn.
        if (i + 1 == ops.size() && stored) done = [stored](const std::string&) { stored(); };
        Submit(Expand(ops[i]), std::move(done));
    }
}

}  // namespace Vantor::Emulator
