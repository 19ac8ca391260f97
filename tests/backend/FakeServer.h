/*
 * Answers each request on a server thread through Dispatch, which records it, picks a handler
 * under m_mutex and runs that handler unlocked. Tests change routes and read the record from their
 * own thread at any time, under the same mutex. For streams, Push, PushRaw and DropStreams only
 * change a connection's queue or flag and signal m_wake; the provider set up in OpenStream does
 * the writing. DeadPort covers the opposite case, an address where no server answers.
 */
#pragma once
// A small loopback server speaking the backend protocol's shapes, for client tests.
//
// Routes answer canned JSON (or run a handler); every request is recorded. GET /stream is a
// server-sent-events stream that says hello with a fresh stream id and then sends what the test
// pushes. Listens on 127.0.0.1 on an ephemeral port; the destructor stops it. Stream callbacks
// never block for more than a short bounded wait, so stop() cannot hang.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/core/MainThreadQueue.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Pump.h"

namespace Vantor::Backend::Testing {

using Json = nlohmann::json;
using Vantor::Testing::HttpRequest;
using Vantor::Testing::HttpResponse;
using Vantor::Testing::HttpSink;

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    // A header sent twice keeps its last value here, and lookup by name is case-sensitive.
    std::map<std::string, std::string> headers;

    // Parsing with exceptions off: a malformed body gives a discarded value instead of throwing.
    Json JsonBody() const { return Json::parse(body, nullptr, false); }
    // An absent header reads as an empty string, so comparing with "" checks that it was not sent.
    std::string Header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class FakeServer {
  public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    FakeServer() {
        // One catch-all serves all four methods and leaves the choice to Dispatch, which is what
        // lets tests add or replace routes after the server has started.
        const auto route = [this](const HttpRequest& req, HttpResponse& res) {
            Dispatch(req, res);
        };
        m_server.Get(".*", route);
        m_server.Post(".*", route);
        m_server.Patch(".*", route);
        m_server.Delete(".*", route);
        m_server.Start();
    }

    ~FakeServer() { Stop(); }

    void Stop() {
        // Only the first call gets past the exchange, so a test may stop the server itself and the
        // destructor then does nothing.
        if (m_stopped.exchange(true)) return;
        {
            const std::lock_guard lock(m_mutex);
            // Set under the mutex so a stream provider cannot test its condition, miss the change
            // and then sleep through the notification. Providers are woken before m_server.Stop()
            // so that they end their streams.
            m_stopping = true;
        }
        m_wake.notify_all();
        m_server.Stop();
    }

    std::string Url() const { return m_server.BaseUrl(); }
    int Port() const { return m_server.Port(); }

    // A route by method and exact path; a path ending in "*" matches by prefix.
    void On(std::string method, std::string path, Handler handler) {
        const std::lock_guard lock(m_mutex);
        // Registering the same method and path again replaces the handler. A request already
        // dispatched keeps the copy it was given.
        m_routes[{std::move(method), std::move(path)}] = std::move(handler);
    }
    void Reply(std::string method, std::string path, int status, Json body) {
        // The body becomes text once, at registration, and each request gets those same bytes.
        On(std::move(method), std::move(path),
           [status, text = body.dump()](const HttpRequest&, HttpResponse& res) {
               res.status = status;
               res.SetContent(text, "application/json");
           });
    }
    void ReplyError(std::string method, std::string path, int status, std::string code,
                    std::string message) {
        Reply(std::move(method), std::move(path), status,
              Json{{"error", {{"code", code}, {"message", message}}}});
    }

    // Returns a copy, so callers can walk it without the lock while new requests come in.
    std::vector<RecordedRequest> Requests() const {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Compares the path only, not the method, and keeps the order of arrival.
    std::vector<RecordedRequest> RequestsTo(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& r : Requests()) {
            if (r.path == path) out.push_back(r);
        }
        return out;
    }
    size_t CountOf(const std::string& path) const { return RequestsTo(path).size(); }
    std::optional<RecordedRequest> LastTo(const std::string& path) const {
        auto all = RequestsTo(path);
        if (all.empty()) return std::nullopt;
        return all.back();
    }

    // Server-sent events.
    void Push(const std::string& event, const Json& data) {
        {
            const std::lock_guard lock(m_mutex);
            for (auto& [id, conn] : m_streams) {
                // Push("push", {"a":1}) queues an event line, the line data: {"a":1} and an empty
                // line that ends the event. dump() without indentation stays on one line, as a
                // single data field needs. Streams opened later do not get it.
                conn->queue.push_back("event: " + event + "\ndata: " + data.dump() + "\n\n");
            }
        }
        m_wake.notify_all();
    }
    // Sends a raw piece of the stream body as it is.
    void PushRaw(const std::string& text) {
        {
            const std::lock_guard lock(m_mutex);
            for (auto& [id, conn] : m_streams) conn->queue.push_back(text);
        }
        m_wake.notify_all();
    }
    // Only raises a flag; each provider ends its stream when it next wakes. Text still queued at
    // that point is not sent.
    void DropStreams() {
        {
            const std::lock_guard lock(m_mutex);
            for (auto& [id, conn] : m_streams) conn->drop = true;
        }
        m_wake.notify_all();
    }
    // A dropped stream is counted until its closing callback has removed it from the map.
    size_t OpenStreams() const {
        const std::lock_guard lock(m_mutex);
        return m_streams.size();
    }
    int StreamsOpened() const { return m_streamCounter.load(); }
    // Reads "st0" until the first stream has been opened.
    std::string LastStreamId() const { return "st" + std::to_string(m_streamCounter.load()); }

  private:
    // Shared by the map and the provider, so it outlives its removal from either. Both fields are
    // guarded by m_mutex.
    struct Connection {
        std::deque<std::string> queue;
        bool drop = false;
    };

    void Dispatch(const HttpRequest& req, HttpResponse& res) {
        RecordedRequest rec{req.method, req.path, req.body, {}};
        for (const auto& [k, v] : req.headers) rec.headers[k] = v;
        Handler handler;
        {
            const std::lock_guard lock(m_mutex);
            // Recorded before the handler runs, so a test can see that a request has arrived while
            // its handler is still blocking.
            m_requests.push_back(rec);
            // Copied out under the lock and called after its release, so a slow handler does not
            // stall other requests and may itself call back into this object.
            handler = Find(req.method, req.path);
        }
        // A test's own route for GET /stream takes precedence over the built-in stream.
        if (req.method == "GET" && req.path == "/stream" && !handler) {
            OpenStream(res);
            return;
        }
        if (handler) {
            handler(req, res);
            return;
        }
        // Stream control requests succeed unless a test says otherwise.
        if (req.path.rfind("/stream/", 0) == 0) {
            res.SetContent("{}", "application/json");
            return;
        }
        res.status = 404;
        res.SetContent(R"({"error":{"code":"NOT_FOUND","message":"no route"}})",
                       "application/json");
    }

    // The caller must hold m_mutex. An exact path wins over any prefix; among prefixes the first
    // in key order wins, so "/abc" goes to "/a*" even when "/ab*" is registered.
    Handler Find(const std::string& method, const std::string& path) const {
        if (const auto it = m_routes.find({method, path}); it != m_routes.end()) return it->second;
        for (const auto& [key, handler] : m_routes) {
            const auto& [m, p] = key;
            if (m == method && !p.empty() && p.back() == '*' &&
                path.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0) {
                return handler;
            }
        }
        return nullptr;
    }

    void OpenStream(HttpResponse& res) {
        // Incremented before use, so the first stream is "st1".
        const int id = ++m_streamCounter;
        auto conn = std::make_shared<Connection>();
        // Queued before the connection enters the map, so hello comes ahead of whatever a test
        // pushes.
        conn->queue.push_back("event: hello\ndata: {\"streamId\":\"st" + std::to_string(id) +
                              "\"}\n\n");
        {
            const std::lock_guard lock(m_mutex);
            m_streams[id] = conn;
        }
        res.SetChunkedContentProvider(
            "text/event-stream",
            [this, conn](size_t, HttpSink& sink) {
                // Waits at most 50 ms for something to do. With nothing queued the round ends by
                // returning true, which keeps the stream open; false ends it.
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, std::chrono::milliseconds(50),
                                [&] { return m_stopping || conn->drop || !conn->queue.empty(); });
                if (m_stopping || conn->drop) return false;
                while (!conn->queue.empty()) {
                    // Moved out before unlocking, since Push may change the deque during the
                    // write. Writing unlocked keeps a slow client from blocking the rest of the
                    // server, and the lock is retaken before the queue is looked at again.
                    const std::string text = std::move(conn->queue.front());
                    conn->queue.pop_front();
                    lock.unlock();
                    if (!sink.Write(text.data(), text.size())) return false;
                    lock.lock();
                }
                return true;
            },
            [this, id](bool) {
                const std::lock_guard lock(m_mutex);
                m_streams.erase(id);
            });
    }

    // Declared before the state its callbacks use and therefore destroyed after it, so the
    // destructor has to stop serving first.
    Vantor::Testing::LoopbackServer m_server{Vantor::Testing::LoopbackOptions{.threads = 24}};
    std::atomic<bool> m_stopped{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    std::vector<RecordedRequest> m_requests;
    std::map<int, std::shared_ptr<Connection>> m_streams;
    // Atomic because StreamsOpened and LastStreamId read it without the mutex.
    std::atomic<int> m_streamCounter{0};
};

using Vantor::Testing::PumpUntil;

// A port nothing listens on: bound and closed again.
inline int DeadPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then reports which one it was.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order and must be converted before it goes into a URL.
    return ntohs(addr.sin_port);
}

}  // namespace Vantor::Backend::Testing
