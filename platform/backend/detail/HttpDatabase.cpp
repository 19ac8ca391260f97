/*
 * Reads and writes a tree of JSON values over HTTP and keeps listeners up to date from the event
 * stream. Reads and writes are single requests, whereas a listener is subscribed on the current
 * stream, gets a full value through OnValue and then has changes applied to its own copy by
 * OnChange. Subscriptions and armed disconnect operations belong to one stream, so OnConnected
 * sends them again for each new one. That state is touched in work posted to the core and in its
 * callbacks; the alive flags and connection watches are shared with callers under m_aliveMutex.
 * Handlers are called through PostMain and check their alive flag just before they run.
 */
#include "platform/backend/detail/Clients.h"
#include "platform/engine/core/Log.h"

#include <algorithm>

namespace Vantor::Backend::detail {

namespace {

using Engine::Task;
using Engine::TaskSource;

// Escapes each part between slashes by itself, so the slashes remain separators: "rooms/12/name"
// is escaped as three components and joined again. An empty path gives an empty result, and a
// leading slash is dropped because nothing precedes it in the output.
std::string EscapePath(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (!out.empty()) out.push_back('/');
        out += EscapeComponent(std::string_view(path).substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// The slash test keeps to whole segments: "rooms/1/name" is under "rooms/1", but "rooms/12" is
// not. An empty base is the root and covers every path.
bool AtOrUnder(const std::string& path, const std::string& base) {
    return base.empty() || path == base ||
           (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
            path[base.size()] == '/');
}

// Empty parts are skipped, so "/a//b/" and "a/b" both give a and b and compare as equal paths.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// Also true for equal paths, and for an empty prefix, which stands for the root.
bool StartsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Sets `value` at `rel` under `root` the way the server's tree does: null removes, and objects
// left empty vanish (an empty root becomes null).
void SetAt(Json& root, const std::vector<std::string>& rel, size_t from, const Json& value) {
    if (from == rel.size()) {
        root = value;
        return;
    }
    if (value.is_null()) {
        // Holds the nodes from the root down to the parent of the removed key, so that emptied
        // parents can be removed afterwards. If a step is missing or is not an object, there is
        // nothing to remove.
        std::vector<Json*> chain{&root};
        for (size_t i = from; i + 1 < rel.size(); ++i) {
            Json* node = chain.back();
            if (!node->is_object()) return;
            const auto it = node->find(rel[i]);
            if (it == node->end()) return;
            chain.push_back(&*it);
        }
        if (!chain.back()->is_object()) return;
        chain.back()->erase(rel.back());
        // chain[i] sits in its parent under rel[from + i - 1]. With root {"b":{"c":1}}, rel a, b,
        // c and from 1, erasing "c" empties chain[1], so rel[1], "b", is erased from the root,
        // which then becomes null.
        for (size_t i = chain.size() - 1; i > 0 && chain[i]->empty(); --i)
            chain[i - 1]->erase(rel[from + i - 1]);
        if (root.is_object() && root.empty()) root = nullptr;
        return;
    }
    Json* node = &root;
    for (size_t i = from; i < rel.size(); ++i) {
        // A plain value in the way is replaced by an object, and missing keys are created on the
        // way down.
        if (!node->is_object()) *node = Json::object();
        node = &(*node)[rel[i]];
    }
    *node = value;
}

// A null value becomes a null pointer, which is how a snapshot is given no data.
std::shared_ptr<const Value> Shared(Json value) {
    if (value.is_null()) return nullptr;
    return std::make_shared<const Value>(std::move(value));
}

}  // namespace

HttpDatabase::HttpDatabase(std::shared_ptr<Core> core) : m_core(std::move(core)) {
    EventStream::Listener listener;
    listener.connected = [this](const std::string&) { OnConnected(); };
    listener.disconnected = [this] { OnDisconnected(); };
    listener.event = [this](const std::string& event, const Json& data) {
        if (event == "value") OnValue(data);
        if (event == "change") OnChange(data);
    };
    // Registration is posted so that it happens where the stream's callbacks and the state below
    // are used, not on the constructing thread.
    m_core->Post([this, listener] { m_core->Stream().AddListener(listener); });
    m_core->Post([this] {
        m_core->AddUserHook([this](const std::string& uid) {
            // Only a sign-out matters here; a non-empty user leaves the armed operations alone.
            if (!uid.empty()) return;
            // The signed-out connection is dropped and the server runs what was armed.
            for (auto& armed : m_armed) {
                if (armed->pending) armed->pending->SetResult();
            }
            m_armed.clear();
        });
        // Callers still waiting for an arm to be confirmed get a cancelled task instead of one
        // that stays open.
        m_core->AddShutdownHook([this] {
            for (auto& armed : m_armed) {
                if (armed->pending) armed->pending->SetCancelled();
            }
            m_armed.clear();
        });
    });
}

// A single read that does not touch the listeners' copies. Unlike Write it sets no lane, so it is
// not queued behind pending writes.
Task<DataSnapshot> HttpDatabase::Get(const std::string& path) {
    TaskSource<DataSnapshot> source;
    ApiRequest request;
    request.path = "/db/" + EscapePath(path);
    request.auth = AuthMode::Optional;
    m_core->Call(std::move(request), [source, path](ApiResult result) {
        CompleteWith(source, result, "value", "the database answer",
                     [&](Json value) { return DataSnapshot(path, Shared(std::move(value))); });
    });
    return source.GetTask();
}

void HttpDatabase::Write(ApiRequest request, TaskSource<void> source) {
    // One lane shared by the writes sent through here: they go out one at a time in the order of
    // the calls, so a later value cannot be overtaken by an earlier one.
    request.lane = "db";
    request.auth = AuthMode::Optional;
    m_core->Call(std::move(request), [source](ApiResult result) {
        // Tested before the general failure, so that a shutdown shows as a cancelled task and not
        // as an error.
        if (result.cancelled) {
            source.SetCancelled();
        } else if (!result.ok) {
            source.SetError(result.Failure());
        } else {
            source.SetResult();
        }
    });
}

// The whole set of updates travels in one PATCH to the root of the database, so the caller gets
// one result for all of it.
Task<void> HttpDatabase::Update(const Value& updates) {
    TaskSource<void> source;
    ApiRequest request;
    request.method = "PATCH";
    request.path = "/db";
    request.body = Json{{"updates", updates}};
    Write(std::move(request), source);
    return source.GetTask();
}

Task<void> HttpDatabase::Remove(const std::string& path) {
    TaskSource<void> source;
    ApiRequest request;
    request.method = "DELETE";
    request.path = "/db/" + EscapePath(path);
    Write(std::move(request), source);
    return source.GetTask();
}

// Handler calls may still wait in the main queue. Their closures own the handler and the flag, so
// after this they run, find false and do nothing.
HttpDatabase::~HttpDatabase() {
    const std::lock_guard lock(m_aliveMutex);
    for (const auto& [id, alive] : m_aliveById) alive->store(false);
    for (const auto& [id, watch] : m_connectionWatches) watch.alive->store(false);
}

// Returns the id at once and registers the listener later in posted work. If the stream is not
// connected by then, OnConnected subscribes it along with the others.
ListenerId HttpDatabase::Listen(const std::string& path, ValueChangedHandler handler) {
    const std::uint64_t id = m_nextId++;
    auto alive = std::make_shared<std::atomic<bool>>(true);
    {
        const std::lock_guard lock(m_aliveMutex);
        // Stored before the work is posted, so that an Unlisten right after this call already
        // finds the flag.
        m_aliveById[id] = alive;
    }
    auto shared = std::make_shared<ValueChangedHandler>(std::move(handler));
    m_core->Post([this, id, path, shared, alive] {
        Sub sub;
        sub.path = path;
        // The name the server uses for this subscription in its events: id 7 becomes "l7", and
        // m_bySubId leads back from it.
        sub.subId = "l" + std::to_string(id);
        sub.handler = shared;
        sub.alive = alive;
        m_bySubId[sub.subId] = id;
        m_subs[id] = std::move(sub);
        m_core->Stream().Ensure();
        if (m_core->Stream().IsConnected()) Subscribe(id);
    });
    return ListenerId{id};
}

// Works in two steps: the flag silences the handler immediately, even for values already queued,
// and the posted part then forgets the subscription and tells the server. A second call with the
// same id finds no flag and returns.
void HttpDatabase::Unlisten(ListenerId listener) {
    const std::uint64_t id = listener.value;
    {
        const std::lock_guard lock(m_aliveMutex);
        const auto it = m_aliveById.find(id);
        if (it == m_aliveById.end()) return;
        it->second->store(false);
        m_aliveById.erase(it);
    }
    m_core->Post([this, id] {
        const auto it = m_subs.find(id);
        if (it == m_subs.end()) return;
        // Copied because the entry is erased before its subId is used for the request.
        const Sub sub = it->second;
        m_bySubId.erase(sub.subId);
        m_subs.erase(it);
        // A subscription still being answered is unsubscribed when its answer comes.
        if (!sub.subscribed || !m_core->Stream().IsConnected()) return;
        SendUnsubscribe(sub.subId);
    });
}

void HttpDatabase::SendUnsubscribe(const std::string& subId) {
    ApiRequest request;
    request.method = "POST";
    request.path = "/stream/" + EscapeComponent(m_core->Stream().Id()) + "/unsubscribe";
    request.body = Json{{"subId", subId}};
    // Subscribe, unsubscribe and disconnect requests share this lane, so the server receives them
    // in the order in which they were made.
    request.lane = "stream";
    request.auth = AuthMode::Optional;
    m_core->Call(std::move(request), [](ApiResult) {});
}

// Asks the server to send the listener's values on the current stream. The reset flags record that
// nothing is confirmed there yet; the last value is kept.
void HttpDatabase::Subscribe(std::uint64_t id) {
    const auto it = m_subs.find(id);
    if (it == m_subs.end()) return;
    it->second.subscribed = false;
    it->second.current = false;
    const std::string streamId = m_core->Stream().Id();
    ApiRequest request;
    request.method = "POST";
    request.path = "/stream/" + EscapeComponent(streamId) + "/subscribe";
    request.body = Json{{"subId", it->second.subId}, {"path", it->second.path}};
    request.lane = "stream";
    request.auth = AuthMode::Optional;
    m_core->Call(
        std::move(request), [this, id, streamId, subId = it->second.subId](ApiResult result) {
            const auto sub = m_subs.find(id);
            // The answer belongs to a stream that has since been replaced. OnConnected subscribes
            // again on the new one, so acting on this answer would mix the two.
            if (m_core->Stream().Id() != streamId) return;
            if (sub == m_subs.end()) {
                // Removed while the server was subscribing it: the server must forget it too.
                if (result.ok && m_core->Stream().IsConnected()) SendUnsubscribe(subId);
                return;
            }
            if (result.ok) {
                sub->second.subscribed = true;
                return;
            }
            if (result.cancelled) return;
            // Treated as the server not knowing this stream: a new one is requested, and
            // connecting it subscribes the listeners again.
            if (result.status == 404) {
                m_core->Stream().Restart();
                return;
            }
            if (result.network) {
                // Tried again on the next connection, or shortly if this one is still up.
                m_core->Http().After(std::chrono::seconds(1), [this, id, streamId] {
                    // Checked again after the second has passed: if the stream dropped or changed
                    // meanwhile, the new connection does the subscribing.
                    if (m_core->Stream().IsConnected() && m_core->Stream().Id() == streamId) {
                        Subscribe(id);
                    }
                });
                return;
            }
            // Any other answer is a final refusal. The handler hears the error once with an empty
            // snapshot, and the subscription is dropped and not tried again.
            ValueChangedArgs args;
            args.snapshot = DataSnapshot(sub->second.path, nullptr);
            args.error = DatabaseError{result.code, result.message};
            Deliver(sub->second, std::move(args));
            // The alive flag stays reachable until the owner unlistens: the refusal may still
            // wait in the main queue, and a listener removed meanwhile must not hear it.
            m_bySubId.erase(sub->second.subId);
            m_subs.erase(sub);
        });
}

// The closure owns the handler, the flag and the arguments, so it stays valid after the
// subscription is erased. The flag is read when the call runs, not when it is queued, which is
// what lets Unlisten stop it.
void HttpDatabase::Deliver(const Sub& sub, ValueChangedArgs args) {
    m_core->PostMain([handler = sub.handler, alive = sub.alive, args = std::move(args)] {
        if (alive->load()) (*handler)(args);
    });
}

void HttpDatabase::OnValue(const Json& data) {
    // Events come from outside the program, so their shape is checked before use; one that does
    // not fit is ignored.
    if (!data.is_object() || !data.contains("subId") || !data["subId"].is_string()) return;
    const auto byId = m_bySubId.find(data["subId"].get<std::string>());
    // The listener may have been removed while the event was on its way.
    if (byId == m_bySubId.end()) return;
    auto& sub = m_subs[byId->second];
    Json value = data.contains("value") ? data["value"] : Json();
    if (sub.resync) {
        sub.resync = false;
        if (sub.last && *sub.last == value) return;
    }
    sub.last = value;
    sub.current = true;
    ValueChangedArgs args;
    args.snapshot = DataSnapshot(sub.path, Shared(std::move(value)));
    Deliver(sub, std::move(args));
}

// {"changes": [{"path", "value"}]}: each listener whose value they touch hears its new value once.
void HttpDatabase::OnChange(const Json& data) {
    if (!data.is_object() || !data.contains("changes") || !data["changes"].is_array()) return;
    std::vector<std::pair<std::vector<std::string>, const Json*>> changes;
    for (const auto& change : data["changes"]) {
        if (!change.is_object() || !change.contains("path") || !change["path"].is_string())
            continue;
        // The pointers refer into `data`, which outlives this call's use of them. A change without
        // a value is kept as a null pointer and handled like null, that is, as a removal.
        changes.emplace_back(Segments(change["path"].get<std::string>()),
                             change.contains("value") ? &change["value"] : nullptr);
    }
    static const Json kNull;
    for (auto& [id, sub] : m_subs) {
        // A change can only be applied on top of a full value, so a listener that OnValue has not
        // marked current is passed over.
        if (!sub.current || !sub.last) continue;
        const auto base = Segments(sub.path);
        // Changes are applied to a copy, so that the result can be compared with the last value
        // after the whole event has been worked through.
        Json value = *sub.last;
        for (const auto& [path, changed] : changes) {
            const Json& newValue = changed ? *changed : kNull;
            // The change is at or below the listener. For a listener on "rooms/1" and a change of
            // "rooms/1/name", base has two segments, so SetAt starts at the third and sets "name"
            // in the copy.
            if (StartsWith(path, base)) {
                SetAt(value, path, base.size(), newValue);
            } else if (StartsWith(base, path)) {
                // The change is above the listener, so its new value is looked up inside the
                // changed one. For a listener on "rooms/1" and a change of "rooms", the loop steps
                // into "1"; if a step is missing the listener's value is gone and becomes null.
                const Json* node = &newValue;
                for (size_t i = path.size(); i < base.size() && node; ++i) {
                    const auto it = node->is_object() ? node->find(base[i]) : node->end();
                    node = node->is_object() && it != node->end() ? &*it : nullptr;
                }
                value = node ? *node : Json();
            }
        }
        // Covers both unrelated changes and changes that cancel each other out within one event;
        // the handler is not called for them.
        if (value == *sub.last) continue;
        sub.last = value;
        ValueChangedArgs args;
        args.snapshot = DataSnapshot(sub.path, Shared(std::move(value)));
        Deliver(sub, std::move(args));
    }
}

// A new stream starts without subscriptions or armed operations, so both are sent again before the
// connection watchers are told.
void HttpDatabase::OnConnected() {
    for (auto& [id, sub] : m_subs) {
        sub.resync = sub.last.has_value();
        Subscribe(id);
    }
    for (const auto& armed : m_armed) SendArm(armed);
    TellConnection(true);
}

void HttpDatabase::OnDisconnected() {
    // The last value is kept, as it is needed for comparison after a reconnect; only the marks
    // that belong to the lost stream are cleared.
    for (auto& [id, sub] : m_subs) {
        sub.subscribed = false;
        sub.current = false;
    }
    TellConnection(false);
}

ListenerId HttpDatabase::ListenConnection(ConnectionHandler handler) {
    const std::uint64_t id = m_nextId++;
    const ConnectionWatch watch{std::make_shared<ConnectionHandler>(std::move(handler)),
                                std::make_shared<std::atomic<bool>>(true)};
    {
        const std::lock_guard lock(m_aliveMutex);
        m_connectionWatches[id] = watch;
    }
    // Someone cares about the connection: make sure there is one, and say when it already is.
    m_core->Post([this, watch] {
        m_core->Stream().Ensure();
        // When there is no connection yet nothing is reported here; TellConnection does so once
        // the stream connects.
        if (!m_core->Stream().IsConnected()) return;
        m_core->PostMain([watch] {
            if (watch.alive->load()) (*watch.handler)(true);
        });
    });
    return ListenerId{id};
}

void HttpDatabase::UnlistenConnection(ListenerId id) {
    const std::lock_guard lock(m_aliveMutex);
    const auto it = m_connectionWatches.find(id.value);
    if (it == m_connectionWatches.end()) return;
    it->second.alive->store(false);
    m_connectionWatches.erase(it);
}

void HttpDatabase::TellConnection(bool connected) {
    const std::lock_guard lock(m_aliveMutex);
    for (const auto& [id, watch] : m_connectionWatches) {
        // The copy shares the handler and the flag, so the queued call survives UnlistenConnection
        // and then finds the flag false.
        m_core->PostMain([watch = watch, connected] {
            if (watch.alive->load()) (*watch.handler)(connected);
        });
    }
}

// Sends one armed operation to the current stream. It is used for the first attempt and for
// repeats on later connections, when `pending` may already be empty because the caller had its
// answer.
void HttpDatabase::SendArm(std::shared_ptr<Armed> armed) {
    const std::string streamId = m_core->Stream().Id();
    Json body{{"path", armed->path}, {"op", armed->op}};
    if (armed->op != "remove") body["value"] = armed->value;
    ApiRequest request;
    request.method = "POST";
    request.path = "/stream/" + EscapeComponent(streamId) + "/onDisconnect";
    request.body = std::move(body);
    request.lane = "stream";
    request.auth = AuthMode::Optional;
    m_core->Call(std::move(request), [this, armed](ApiResult result) {
        if (result.ok) {
            // The entry stays in m_armed after success, since the next connection needs it again;
            // only the time limit and the waiting task are finished.
            if (armed->timer) m_core->Http().CancelTimer(armed->timer);
            armed->timer = 0;
            if (armed->pending) armed->pending->SetResult();
            armed->pending.reset();
            return;
        }
        if (result.cancelled || result.network) return;  // re-armed on the next connection
        // The stream is unknown to the server. The entry is left in the list, so OnConnected sends
        // it on the stream that follows.
        if (result.status == 404) {
            m_core->Stream().Restart();
            return;
        }
        // The server refused the operation itself, so it is removed from the list; otherwise it
        // would be sent and refused again on each connection.
        std::erase(m_armed, armed);
        if (armed->pending) armed->pending->SetError(result.Failure());
        armed->pending.reset();
    });
}

Task<void> HttpDatabase::ArmOnDisconnect(const std::string& path, std::string op,
                                         const Value* value) {
    TaskSource<void> source;
    auto armed = std::make_shared<Armed>();
    armed->path = path;
    armed->op = std::move(op);
    if (value) armed->value = *value;
    armed->pending = source;
    m_core->Post([this, armed] {
        m_armed.push_back(armed);
        m_core->Stream().Ensure();
        // Limits how long the caller waits for a connection and a confirmation. When it fires
        // first, the entry is removed too, so an operation reported as failed is not armed later.
        armed->timer = m_core->Http().After(m_core->Config().requestTimeout, [this, armed] {
            armed->timer = 0;
            if (!armed->pending) return;
            std::erase(m_armed, armed);
            armed->pending->SetError("NETWORK_ERROR",
                                     "not connected to the backend's event stream");
            armed->pending.reset();
        });
        if (m_core->Stream().IsConnected()) SendArm(armed);
    });
    return source.GetTask();
}

// Withdraws what was armed at the path or below it, first in the local list and then on the
// server. Cancelling "rooms/1" also drops "rooms/1/typing" but leaves "rooms/12".
Task<void> HttpDatabase::CancelOnDisconnect(const std::string& path) {
    TaskSource<void> source;
    m_core->Post([this, path, source] {
        std::erase_if(m_armed, [&](const std::shared_ptr<Armed>& armed) {
            if (!AtOrUnder(armed->path, path)) return false;
            // A task still waiting for its confirmation ends as cancelled, and its timer is
            // stopped so that it cannot report a time-out afterwards.
            if (armed->pending) armed->pending->SetCancelled();
            armed->pending.reset();
            if (armed->timer) m_core->Http().CancelTimer(armed->timer);
            return true;
        });
        if (!m_core->Stream().IsConnected()) {
            // No connection holds anything armed by this app.
            source.SetResult();
            return;
        }
        ApiRequest request;
        request.method = "POST";
        request.path = "/stream/" + EscapeComponent(m_core->Stream().Id()) + "/onDisconnect/cancel";
        request.body = Json{{"path", path}};
        // The same lane as the arm requests, so this cannot overtake an arm that was sent just
        // before it.
        request.lane = "stream";
        request.auth = AuthMode::Optional;
        m_core->Call(std::move(request),
                     [source](const ApiResult& result) { Complete(source, result); });
    });
    return source.GetTask();
}

}  // namespace Vantor::Backend::detail
