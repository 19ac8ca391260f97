/*
 * Lets several instances share one store, so that streams and their armed disconnect writes
 * outlive the instance that held them. Each instance keeps a lease row alive from a background
 * thread, which also claims expired leases and runs the writes left behind. The stream callbacks
 * mirror live state into tables, and Resume rebuilds a stream on another instance from those rows.
 * The bus only carries notices and push requests, while ownership is decided by the instance_id
 * columns in the store.
 */
#include "emulator/Cluster.h"

#include "emulator/Crypto.h"

#include <chrono>

namespace Vantor::Emulator {

namespace {

// Time comes from the database, so leases compare correctly even when the clocks of the instances
// differ. clock_timestamp() keeps moving inside a transaction, unlike now().
constexpr const char* kNowMs = "(extract(epoch from clock_timestamp()) * 1000)::bigint";
// Three times the renewal interval, so an instance can miss about two renewals before others may
// declare it dead.
constexpr int kLeaseMs = 3000;
constexpr auto kRenewEvery = std::chrono::milliseconds(1000);
constexpr int kPushTimeoutMs = 1000;
// The change log keeps this many entries: enough for a stream to resume elsewhere after a
// reconnect, not so much that the table grows without end.
constexpr int64_t kLogEntriesKept = 200000;
// Ten minutes, counted from the moment the owner's lease was claimed.
constexpr int64_t kOrphanKeptMs = 10 * 60 * 1000;

const char* const kUserSubject = "vantor.user";
const char* const kPushSubject = "vantor.push";
const char* const kMovedSubject = "vantor.stream.moved";

// Replaces each NOW_MS, six characters long, with the clock expression. The search restarts at the
// replaced position, which ends only because the expression does not itself contain NOW_MS.
std::string Sql(const std::string& text) {
    std::string out = text;
    for (size_t at = out.find("NOW_MS"); at != std::string::npos; at = out.find("NOW_MS", at))
        out.replace(at, 6, kNowMs);
    return out;
}

std::string Dump(const nlohmann::json& value) {
    // Invalid UTF-8 is written as replacement characters; by default dump() would throw on it.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// The id is drawn anew for each object, so a restarted program does not take up its former row;
// that lease runs out and is claimed like any other.
Cluster::Cluster(Store& store, Bus& bus, Database& database, Streams& streams, Auth& auth)
    : m_store(store),
      m_bus(bus),
      m_database(database),
      m_streams(streams),
      m_auth(auth),
      m_id(Crypto::RandomToken(12)) {}

Cluster::~Cluster() {
    Stop();
}

// Returns an empty string on success. The row is inserted before the handlers and the thread
// exist, so a failure here leaves nothing to undo.
std::string Cluster::Start(const std::string& baseUrl, const std::string& adminKey) {
    m_url = baseUrl;
    m_adminKey = adminKey;
    if (m_store.Execute(Sql("INSERT INTO instances (id, url, admin_key, lease_until_ms) VALUES "
                            "(?, ?, ?, NOW_MS + ?)"),
                        {m_id, m_url, m_adminKey, int64_t{kLeaseMs}}) != 1) {
        return "cannot register this instance in the store";
    }
    m_auth.SetOnUserChanged([this](const std::string& uid) { m_bus.Publish(kUserSubject, uid); });
    m_bus.Subscribe(kUserSubject,
                    [this](const std::string& uid, const std::string&) { m_auth.Forget(uid); });
    m_bus.Subscribe(kPushSubject, [this](const std::string& data, const std::string& reply) {
        // Parsing without exceptions gives a discarded value for bad input, which is_object()
        // rejects. Without a reply subject nobody could learn of the delivery, so the request is
        // dropped.
        const auto request = nlohmann::json::parse(data, nullptr, false);
        if (!request.is_object() || reply.empty()) return;
        // An instance that could not deliver stays silent. That is what lets the requester take
        // the first answer as proof of delivery.
        if (m_streams.Push(request.value("token", ""), request.value("message", nlohmann::json())))
            m_bus.Publish(reply, "delivered");
    });
    m_bus.Subscribe(kMovedSubject, [this](const std::string& data, const std::string&) {
        const auto moved = nlohmann::json::parse(data, nullptr, false);
        // The announcement can also reach the instance that sent it, which must not close the
        // stream it has just adopted.
        if (!moved.is_object() || moved.value("to", "") == m_id) return;
        const auto stream = m_streams.Find(moved.value("streamId", ""));
        if (!stream) return;
        // The client went on elsewhere: this copy ends without running its armed writes.
        m_database.StreamMoved(stream->Id());
        m_streams.Remove(stream->Id());
        stream->Close();
    });
    m_thread = std::thread([this] { Run(); });
    return {};
}

void Cluster::Stop() {
    {
        std::lock_guard lock(m_mutex);
        // Covers a cluster that was never started as well as a second call, such as the
        // destructor's after an explicit Stop.
        if (m_stopping || !m_thread.joinable()) return;
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Only after the join: a RenewLease still running would find its row gone and insert it again.
    m_store.Execute("DELETE FROM instances WHERE id = ?", {m_id});
}

void Cluster::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // The mutex guards only the stop flag and is released during store work, so Stop can set
        // the flag while a round is under way.
        lock.unlock();
        RenewLease();
        ClaimExpiredLeases();
        // Entries a lost bus message left behind are fetched here at the latest.
        m_database.CatchUp();
        lock.lock();
        m_wake.wait_for(lock, kRenewEvery, [&] { return m_stopping; });
    }
}

void Cluster::RenewLease() {
    // Exactly 0 means the row is gone. A negative result, which other calls here treat as failure,
    // does not lead to a new registration.
    const auto renewed =
        m_store.Execute(Sql("UPDATE instances SET lease_until_ms = NOW_MS + ? WHERE id = ?"),
                        {int64_t{kLeaseMs}, m_id});
    if (renewed == 0) {
        // Declared dead while stalled (its armed writes ran elsewhere): back in the game.
        m_store.Execute(Sql("INSERT INTO instances (id, url, admin_key, lease_until_ms) VALUES "
                            "(?, ?, ?, NOW_MS + ?) ON CONFLICT DO NOTHING"),
                        {m_id, m_url, m_adminKey, int64_t{kLeaseMs}});
    }
}

void Cluster::ClaimExpiredLeases() {
    // Merely a list of candidates: the lease is tested again by the delete below, since its owner
    // may have renewed it or another instance claimed it meanwhile.
    const auto expired =
        m_store.Query(Sql("SELECT id FROM instances WHERE lease_until_ms < NOW_MS"));
    for (const auto& row : expired) {
        const std::string dead = AsText(row[0]);
        std::vector<SqlRow> writes;
        const bool claimed = m_store.Transaction([&] {
            // Only one instance's delete finds the row: that one runs the dead one's writes.
            if (m_store.Execute(
                    Sql("DELETE FROM instances WHERE id = ? AND lease_until_ms < NOW_MS"),
                    {dead}) != 1)
                return false;
            // Read before the update that follows, because afterwards these rows carry this
            // instance's id and could not be told from its own.
            writes = m_store.Query(
                "SELECT id, path, op, value FROM disconnect_ops WHERE instance_id = ? ORDER BY id",
                {dead});
            // Adopted: should this instance die before they ran, whoever claims it runs them.
            return m_store.Execute(
                       "UPDATE disconnect_ops SET instance_id = ? WHERE instance_id = ?",
                       {m_id, dead}) >= 0 &&
                   m_store.Execute(Sql("UPDATE streams SET instance_id = '', orphaned_ms = NOW_MS "
                                       "WHERE instance_id = ?"),
                                   {dead}) >= 0;
        });
        // Runs after the transaction, when the adopted rows already belong to this instance.
        if (claimed) RunClaimedWrites(writes);
    }
    // With a last number of 250000, entries up to 50000 go and the newest 200000 stay.
    m_store.Execute("DELETE FROM db_log WHERE seq <= (SELECT last FROM db_seq WHERE id = 1) - ?",
                    {kLogEntriesKept});
    // A dead instance's streams wait a while for their clients to resume them elsewhere.
    m_store.Transaction([&] {
        const std::string orphans =
            "SELECT stream_id FROM streams WHERE instance_id = '' AND "
            "orphaned_ms < NOW_MS - ?";
        // The streams rows go last, since the subquery that picks the orphans reads them; deleting
        // them first would leave their subscriptions and bindings behind.
        return m_store.Execute(Sql("DELETE FROM stream_subs WHERE stream_id IN (" + orphans + ")"),
                               {kOrphanKeptMs}) >= 0 &&
               m_store.Execute(
                   Sql("DELETE FROM push_bindings WHERE stream_id IN (" + orphans + ")"),
                   {kOrphanKeptMs}) >= 0 &&
               m_store.Execute(Sql("DELETE FROM streams WHERE stream_id IN (" + orphans + ")"),
                               {kOrphanKeptMs}) >= 0;
    });
}

void Cluster::RunClaimedWrites(const std::vector<SqlRow>& rows) {
    for (const auto& row : rows) {
        DisconnectOp op;
        op.path = ParsePath(AsText(row[1])).value_or(Path{});
        op.op = AsText(row[2]);
        op.value = nlohmann::json::parse(AsText(row[3]), nullptr, false);
        if (op.value.is_discarded()) op.value = nullptr;
        // Captured by value, so the callback does not depend on `rows` still existing. If the
        // write fails, its row stays in the table under this instance's id.
        const int64_t id = AsInt(row[0]);
        // In arming order; each row goes once its write is stored.
        m_database.Submit(Database::Expand(op), [this, id](const std::string& error) {
            if (error.empty()) m_store.Execute("DELETE FROM disconnect_ops WHERE id = ?", {id});
        });
    }
}

// An existing row for the id is taken over instead of failing the insert.
void Cluster::StreamOpened(const Stream& stream) {
    m_store.Execute(
        "INSERT INTO streams (stream_id, instance_id, uid) VALUES (?, ?, ?) ON CONFLICT "
        "(stream_id) DO UPDATE SET instance_id = excluded.instance_id, uid = excluded.uid",
        {stream.Id(), m_id, stream.User()});
}

void Cluster::StreamUser(const std::string& streamId, const std::string& uid) {
    m_store.Execute("UPDATE streams SET uid = ? WHERE stream_id = ?", {uid, streamId});
}

// `valueEvent` is stored for Resume, which compares it with the last event the client saw to
// decide whether the whole value must be sent again. Subscribing again under the same id replaces
// path and event.
void Cluster::Subscribed(const std::string& streamId, const std::string& subId, const Path& path,
                         int64_t valueEvent) {
    m_store.Execute(
        "INSERT INTO stream_subs (stream_id, sub_id, path, value_event) VALUES (?, ?, ?, ?) ON "
        "CONFLICT (stream_id, sub_id) DO UPDATE SET path = excluded.path, value_event = "
        "excluded.value_event",
        {streamId, subId, JoinPath(path), valueEvent});
}

void Cluster::Unsubscribed(const std::string& streamId, const std::string& subId) {
    m_store.Execute("DELETE FROM stream_subs WHERE stream_id = ? AND sub_id = ?",
                    {streamId, subId});
}

// Stored under both ids: the stream's for cancelling and resuming, the instance's for claiming
// after a death. Readers sort by the row id to get the arming order back.
void Cluster::Armed(const std::string& streamId, const DisconnectOp& op) {
    m_store.Execute(
        "INSERT INTO disconnect_ops (stream_id, instance_id, path, op, value) VALUES (?, ?, ?, ?, "
        "?)",
        {streamId, m_id, JoinPath(op.path), op.op, Dump(op.value)});
}

void Cluster::Cancelled(const std::string& streamId, const Path& path) {
    // The "C" collation compares bytes, which the range below depends on. For "/a/b" it takes
    // "/a/b/c" but leaves "/a/b-c", as '-' sorts before '/', and "/a/bc", as 'c' sorts after '0'.
    const std::string text = JoinPath(path);
    // Every path lies at or under the root, so the range comparison below is not needed.
    if (path.empty()) {
        m_store.Execute("DELETE FROM disconnect_ops WHERE stream_id = ?", {streamId});
        return;
    }
    // At or under the path: "/a/b" itself, or between "/a/b/" and "/a/b0" ('0' follows '/').
    m_store.Execute(
        "DELETE FROM disconnect_ops WHERE stream_id = ? AND (path = ? OR (path COLLATE \"C\" > ? "
        "AND path COLLATE \"C\" < ?))",
        {streamId, text, text + "/", text + "0"});
}

// A token points to one stream at a time, and the latest binding wins.
void Cluster::TokenBound(const std::string& token, const std::string& streamId) {
    m_store.Execute(
        "INSERT INTO push_bindings (token, stream_id) VALUES (?, ?) ON CONFLICT (token) DO UPDATE "
        "SET stream_id = excluded.stream_id",
        {token, streamId});
}

void Cluster::StreamEnded(const std::string& streamId) {
    m_store.Transaction([&] {
        // Only what this instance still holds: a stream resumed elsewhere stays the other's.
        const auto mine = m_store.Execute(
            "DELETE FROM streams WHERE stream_id = ? AND instance_id = ?", {streamId, m_id});
        // Finding no row of its own is a normal outcome, so it returns true and leaves the other
        // tables alone.
        if (mine != 1) return true;
        return m_store.Execute("DELETE FROM stream_subs WHERE stream_id = ?", {streamId}) >= 0 &&
               m_store.Execute("DELETE FROM push_bindings WHERE stream_id = ?", {streamId}) >= 0 &&
               m_store.Execute("DELETE FROM disconnect_ops WHERE stream_id = ? AND instance_id = ?",
                               {streamId, m_id}) >= 0;
    });
}

// Takes over a stream from an event id of the form streamId.number.seq: "abc.7.120" means event 7
// of stream abc, with the change log seen up to 120. Ownership moves in the store first, then the
// former holder is told, then the stream is rebuilt here. Null means it cannot be resumed.
std::shared_ptr<Stream> Cluster::Resume(const std::string& lastEventId, const std::string& uid,
                                        const std::string& helloPrefix) {
    const auto firstDot = lastEventId.find('.');
    const auto secondDot = lastEventId.find('.', firstDot + 1);
    if (firstDot == std::string::npos || secondDot == std::string::npos || firstDot == 0) {
        return nullptr;
    }
    const std::string streamId = lastEventId.substr(0, firstDot);
    int64_t number = 0;
    int64_t seq = 0;
    try {
        number = std::stoll(lastEventId.substr(firstDot + 1, secondDot - firstDot - 1));
        seq = std::stoll(lastEventId.substr(secondDot + 1));
    } catch (const std::exception&) {
        // stoll throws for text without digits and for numbers out of range; both count as an
        // unusable id.
        return nullptr;
    }
    if (number < 1 || seq < 0) return nullptr;
    const auto owner = m_store.Query("SELECT uid FROM streams WHERE stream_id = ?", {streamId});
    if (owner.empty()) return nullptr;
    const std::string streamUid = AsText(owner[0][0]);
    // A stream bound to a user resumes only for that user.
    if (!streamUid.empty() && streamUid != uid) return nullptr;
    // Without the log entries after `seq` the gap cannot be filled. Testing this before the
    // takeover leaves the stream's rows untouched on refusal.
    if (!m_database.EntriesAfter(seq)) return nullptr;

    std::map<std::string, Path> subscriptions;
    std::vector<std::string> fresh;
    std::vector<DisconnectOp> armed;
    std::vector<std::string> tokens;
    const bool taken = m_store.Transaction([&] {
        if (m_store.Execute("UPDATE streams SET instance_id = ? WHERE stream_id = ?",
                            {m_id, streamId}) != 1)
            return false;
        // With a last event of 7, a subscription whose value_event is 9 also goes into `fresh`,
        // while one with 5 only needs the changes since.
        for (const auto& row :
             m_store.Query("SELECT sub_id, path, value_event FROM stream_subs WHERE stream_id = ?",
                           {streamId})) {
            const auto path = ParsePath(AsText(row[1]));
            if (!path) continue;
            subscriptions[AsText(row[0])] = *path;
            // Subscribed after the client's last event: its whole value never arrived.
            if (AsInt(row[2]) > number) fresh.push_back(AsText(row[0]));
        }
        for (const auto& row : m_store.Query(
                 "SELECT path, op, value FROM disconnect_ops WHERE stream_id = ? ORDER BY id",
                 {streamId})) {
            DisconnectOp op;
            op.path = ParsePath(AsText(row[0])).value_or(Path{});
            op.op = AsText(row[1]);
            op.value = nlohmann::json::parse(AsText(row[2]), nullptr, false);
            if (op.value.is_discarded()) op.value = nullptr;
            armed.push_back(std::move(op));
        }
        for (const auto& row :
             m_store.Query("SELECT token FROM push_bindings WHERE stream_id = ?", {streamId}))
            tokens.push_back(AsText(row[0]));
        return m_store.Execute("UPDATE disconnect_ops SET instance_id = ? WHERE stream_id = ?",
                               {m_id, streamId}) >= 0;
    });
    if (!taken) return nullptr;
    // Sent after the transaction, so when the former holder ends its copy, StreamEnded finds no
    // row under its own id and removes nothing.
    m_bus.Publish(kMovedSubject, Dump({{"streamId", streamId}, {"to", m_id}}));
    auto stream = m_streams.Adopt(streamId);
    stream->SetUser(streamUid);
    stream->MakeResumable(seq, number);
    // Queued before the database resumes the subscriptions, so the hello comes ahead of the
    // changes replayed there.
    stream->EnqueueAt(
        std::make_shared<const std::string>(
            helloPrefix + *MakeFrame("hello", {{"streamId", streamId}, {"resumed", true}})),
        seq);
    for (auto& op : armed) m_database.ArmOnDisconnect(streamId, std::move(op));
    // Pushes for the app now come through here.
    for (const auto& token : tokens) m_streams.BindToken(token, streamId);
    m_database.Resume(stream, seq, subscriptions, fresh);
    return stream;
}

// Tries the streams held here first. Otherwise it asks over the bus and can block for up to a
// second; no answer in that time counts as not delivered.
bool Cluster::Push(const std::string& token, const nlohmann::json& message) {
    if (m_streams.Push(token, message)) return true;
    return m_bus
        .Request(kPushSubject, Dump({{"token", token}, {"message", message}}), kPushTimeoutMs)
        .has_value();
}

std::optional<std::pair<std::string, std::string>> LiveInstance(Store& store) {
    // The lease that ends last is the one renewed most recently, which makes its instance the
    // likeliest to be still running. An expired lease is not considered even when no other exists.
    const auto rows =
        store.Query(Sql("SELECT url, admin_key FROM instances WHERE lease_until_ms "
                        ">= NOW_MS ORDER BY lease_until_ms DESC LIMIT 1"));
    if (rows.empty()) return std::nullopt;
    return std::make_pair(AsText(rows[0][0]), AsText(rows[0][1]));
}

}  // namespace Vantor::Emulator
