#pragma once
// One client thread running every HTTP exchange of a backend app over a libcurl multi handle.
//
// Threading: Post() and Send() may be called from any thread; the work and every callback run on
// the client thread, in submission order. OpenStream(), CloseStream(), After() and CancelTimer()
// are for the client thread only. Requests that share a non-empty lane are sent one at a time, in
// order, so a later write never overtakes an earlier one.
// Time-outs: every request has a total time-out and a connect time-out; a stream has none in
// total but is dropped when it stays silent for its idle time.
// Network: without a connection (Engine::Network) every request and stream fails at once with the
// network's no-connection error, and those under way fail when the connection goes; a slow
// network holds each one back by its delay. Network hooks run on the client thread after a change.
// Shutdown: Shutdown() (also the destructor) stops the thread; requests still in flight or queued
// complete with `cancelled` set, and posted work still runs so that it can fail its tasks.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Vantor::Engine {
class Network;
}

namespace Vantor::Backend::detail {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    std::chrono::milliseconds timeout{10000};
    std::chrono::milliseconds connectTimeout{3000};
    std::string lane;
};

struct HttpResponse {
    long status = 0;
    std::string body;
    std::string error;  // transport failure text; empty when an answer arrived
    bool timedOut = false;
    bool cancelled = false;

    bool Arrived() const { return error.empty(); }
};

class HttpClient {
  public:
    using Done = std::function<void(HttpResponse)>;
    using ChunkHandler = std::function<void(std::string_view)>;

    // `network` null: always connected.
    explicit HttpClient(std::shared_ptr<Engine::Network> network = nullptr);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void Post(std::function<void()> work);
    void Send(HttpRequest request, Done done);

    // A long-lived download whose body arrives in chunks; `onEnd` runs once when it ends by
    // itself (never after CloseStream). `idle` drops it when nothing arrives for that long.
    std::uint64_t OpenStream(HttpRequest request, std::chrono::milliseconds idle,
                             ChunkHandler onChunk, Done onEnd);
    void CloseStream(std::uint64_t id);

    std::uint64_t After(std::chrono::milliseconds delay, std::function<void()> work);
    void CancelTimer(std::uint64_t id);

    // Client thread; `hook(online)` after every change of the connection.
    void AddNetworkHook(std::function<void(bool online)> hook);
    bool IsOnline() const;

    bool IsClientThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    void Shutdown();

  private:
    struct Job;

    bool OpenLibrary();
    void Run();
    void StartOrQueue(std::unique_ptr<Job> job);
    void Start(std::unique_ptr<Job> job);
    void Open(std::unique_ptr<Job> job);
    // Ends a job that never reached curl, as a request without a connection ends.
    void Refuse(std::unique_ptr<Job> job);
    void StartNextInLane(const std::string& lane);
    void OnNetworkChanged(bool online);
    void Finish(Job* job, HttpResponse response);
    void FinishDone();
    bool ResendOnStaleConnection(Job* job, int code);
    void RunDueTimers();
    std::chrono::milliseconds NextTimeout() const;
    void CancelEverything();
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);

    std::shared_ptr<Engine::Network> m_network;
    std::uint64_t m_networkWatch = 0;
    std::vector<std::function<void(bool)>> m_networkHooks;
    void* m_multi = nullptr;  // CURLM*
    std::thread m_thread;

    std::mutex m_mutex;
    std::vector<std::function<void()>> m_commands;
    bool m_stopRequested = false;
    bool m_finished = false;  // the thread has ended; Post() then runs work inline

    // Client-thread state.
    bool m_stopping = false;
    bool m_inPerform = false;
    std::uint64_t m_nextId = 1;
    std::map<void*, std::unique_ptr<Job>> m_active;  // by CURL*
    std::map<std::string, std::deque<std::unique_ptr<Job>>> m_laneQueues;
    std::map<std::string, bool> m_laneBusy;
    std::vector<void*> m_toRemove;
    std::set<std::uint64_t> m_closedEarly;
    std::map<std::uint64_t, std::unique_ptr<Job>> m_held;  // held back by a slow network
    struct Timer {
        std::chrono::steady_clock::time_point when;
        std::function<void()> work;
    };
    std::map<std::uint64_t, Timer> m_timers;
};

}  // namespace Vantor::Backend::detail
