/*
 * Drives HTTP transfers over one libcurl multi handle from a single thread that sleeps in
 * curl_multi_poll between passes. A request travels as a Job: Post hands it to the thread,
 * StartOrQueue holds it while its lane is busy, Start checks the network, and Open gives it to
 * curl and stores it in m_active. Finished transfers come back through FinishDone and Finish,
 * which frees the lane before reporting. The mutex guards the command list, the stop flags and the
 * publishing of m_multi; jobs, lanes and timers belong to the client thread and need no lock.
 */
#include "platform/backend/detail/HttpClient.h"

#include <curl/curl.h>

#include "platform/engine/net/NetworkLibrary.h"

#include <algorithm>

#include "platform/engine/net/Network.h"

namespace Vantor::Backend::detail {

namespace {

// Counts bytes as OnWrite receives them, after curl has decompressed them: a body of exactly
// 16777216 bytes passes, one byte more aborts the transfer.
constexpr size_t kMaxBody = 16 * 1024 * 1024;
// Upper bound for one sleep in Run; a wake-up, socket activity or an earlier timer ends it sooner.
constexpr std::chrono::milliseconds kMaxPoll{1000};

// The function-local static makes the global set-up run once per process, even when several
// clients open the library at the same time.
void GlobalInit() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)rc;
}

CURLM* Multi(void* m) {
    return static_cast<CURLM*>(m);
}

}  // namespace

// One exchange from hand-over to its callback. It lives on the heap and is not copyable because
// curl keeps raw pointers to it and to its error buffer; moving the owning unique_ptr between
// queues leaves that address unchanged.
struct HttpClient::Job {
    std::uint64_t id = 0;
    HttpRequest request;
    Done done;
    ChunkHandler onChunk;
    bool stream = false;
    // Set by CloseStream. The handle may stay in curl for a little longer, but from then on
    // OnWrite refuses data and Finish skips the callback.
    bool closed = false;
    bool tooLarge = false;
    // Limits ResendOnStaleConnection to one extra attempt per request.
    bool resent = false;
    bool held = false;  // already held back by a slow network
    std::chrono::milliseconds idle{0};
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

HttpClient::HttpClient(std::shared_ptr<Engine::Network> network) : m_network(std::move(network)) {
    m_thread = std::thread([this] { Run(); });
    // The watch only posts, so the reaction to a change runs on the client thread, where the job
    // maps may be touched.
    if (m_network) {
        m_networkWatch = m_network->Watch(
            [this](bool online) { Post([this, online] { OnNetworkChanged(online); }); });
    }
}

// The order matters: network notices are ended first, then the thread, and the multi handle is
// cleaned up last because the thread uses it until it ends.
HttpClient::~HttpClient() {
    if (m_network) m_network->Unwatch(m_networkWatch);
    Shutdown();
    if (m_multi) curl_multi_cleanup(Multi(m_multi));
}

void HttpClient::Shutdown() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        // m_multi is still null while the thread waits for the library; that wait checks
        // m_stopRequested itself, so no wake-up is needed then.
        if (m_multi) curl_multi_wakeup(Multi(m_multi));
    }
    // A callback on the client thread may ask for the shutdown. A thread cannot join itself, so in
    // that case the loop ends when it next reads the flag.
    if (m_thread.joinable() && !IsClientThread()) m_thread.join();
}

void HttpClient::Post(std::function<void()> work) {
    {
        const std::lock_guard lock(m_mutex);
        // Run sets m_finished under this same lock while taking the last commands, so work is
        // either in that last batch or run inline below, and none falls between the two.
        if (!m_finished) {
            m_commands.push_back(std::move(work));
            // A moved-from std::function has an unspecified state, so it is cleared explicitly for
            // the test below to be reliable.
            work = nullptr;
        }
    }
    // After shutdown there is no client thread left: run it here so its tasks still end.
    if (work) {
        work();
        return;
    }
    const std::lock_guard lock(m_mutex);
    if (m_multi) curl_multi_wakeup(Multi(m_multi));
}

void HttpClient::Send(HttpRequest request, Done done) {
    // std::function needs a copyable callable and a unique_ptr is not one, so the job travels
    // inside a shared_ptr and is moved out when the command runs.
    auto job = std::make_shared<std::unique_ptr<Job>>(std::make_unique<Job>());
    (*job)->request = std::move(request);
    (*job)->done = std::move(done);
    Post([this, job] { StartOrQueue(std::move(*job)); });
}

std::uint64_t HttpClient::OpenStream(HttpRequest request, std::chrono::milliseconds idle,
                                     ChunkHandler onChunk, Done onEnd) {
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    // A stream has no planned end, so in a lane it would block each request queued behind it.
    job->request.lane.clear();
    job->stream = true;
    job->idle = idle;
    job->onChunk = std::move(onChunk);
    job->done = std::move(onEnd);
    // The number is taken here rather than in StartOrQueue because the caller needs it at once for
    // CloseStream.
    job->id = m_nextId++;
    const auto id = job->id;
    // Added outside of curl's callbacks: a stream may be reopened from within one.
    auto holder = std::make_shared<std::unique_ptr<Job>>(std::move(job));
    Post([this, holder] { StartOrQueue(std::move(*holder)); });
    return id;
}

void HttpClient::CloseStream(std::uint64_t id) {
    for (auto& [easy, job] : m_active) {
        if (job->id != id || job->closed) continue;
        // Only marks the job and leaves the removal to Run: this may be called from inside
        // OnWrite, where libcurl does not allow the handle to be removed.
        job->closed = true;
        m_toRemove.push_back(easy);
        return;
    }
    // Not under way yet (held back by a slow network): it never opens.
    m_closedEarly.insert(id);
}

std::uint64_t HttpClient::After(std::chrono::milliseconds delay, std::function<void()> work) {
    const auto id = m_nextId++;
    // During shutdown the work is dropped but a number is still returned; a later CancelTimer with
    // it finds nothing and does no harm.
    if (m_stopping) return id;
    m_timers[id] = Timer{std::chrono::steady_clock::now() + delay, std::move(work)};
    return id;
}

void HttpClient::CancelTimer(std::uint64_t id) {
    m_timers.erase(id);
}

void HttpClient::AddNetworkHook(std::function<void(bool online)> hook) {
    m_networkHooks.push_back(std::move(hook));
}

bool HttpClient::IsOnline() const {
    return !m_network || m_network->IsOnline();
}

// The connection went: every exchange under way fails as it would on a phone, then the hooks
// hear of it (they reconnect, or send what waited, once it is back).
void HttpClient::OnNetworkChanged(bool online) {
    if (m_stopping) return;
    if (!online) {
        // The jobs are listed first because Finish erases from m_active, which would invalidate
        // the iteration. The next job of a freed lane goes through Start, which checks the
        // connection again.
        std::vector<Job*> live;
        for (auto& [easy, job] : m_active) {
            if (!job->closed) live.push_back(job.get());
        }
        for (Job* job : live) {
            HttpResponse r;
            r.error = Engine::Network::NoConnectionError();
            Finish(job, std::move(r));
        }
    }
    for (const auto& hook : m_networkHooks) hook(online);
}

// Entry point for requests and streams on the client thread. With A, B and C in one lane, A marks
// the lane busy and starts, B and C wait in the queue, and finishing A starts B through
// StartNextInLane.
void HttpClient::StartOrQueue(std::unique_ptr<Job> job) {
    if (job->id == 0) job->id = m_nextId++;
    // Work that arrives while stopping is answered at once, so a callback that sends a new request
    // during shutdown still gets its cancelled answer.
    if (m_stopping) {
        HttpResponse r;
        r.error = "cancelled";
        r.cancelled = true;
        if (job->done) job->done(std::move(r));
        return;
    }
    const auto& lane = job->request.lane;
    if (!lane.empty()) {
        if (m_laneBusy[lane]) {
            m_laneQueues[lane].push_back(std::move(job));
            return;
        }
        m_laneBusy[lane] = true;
    }
    Start(std::move(job));
}

void HttpClient::Start(std::unique_ptr<Job> job) {
    if (!IsOnline()) return Refuse(std::move(job));
    const auto delay = m_network ? m_network->Delay() : std::chrono::milliseconds(0);
    // With a delay of 300 ms the job is parked in m_held and a timer calls Start again 300 ms
    // later. The held flag lets it pass then, while the connection is checked a second time. Its
    // lane stays busy meanwhile, which keeps the order.
    if (delay.count() > 0 && !job->held) {
        job->held = true;
        const auto key = m_nextId++;
        // Parked in a map and not in the timer's closure: the closure must be copyable, and
        // CancelEverything has to find the job to report it.
        m_held[key] = std::move(job);
        After(delay, [this, key] {
            auto it = m_held.find(key);
            if (it == m_held.end()) return;
            auto released = std::move(it->second);
            m_held.erase(it);
            Start(std::move(released));
        });
        return;
    }
    Open(std::move(job));
}

// Hands the lane on before reporting. Without a connection the next job is refused in the same
// way, so a waiting queue empties instead of standing still.
void HttpClient::Refuse(std::unique_ptr<Job> job) {
    const std::string lane = job->request.lane;
    if (!lane.empty()) StartNextInLane(lane);
    HttpResponse r;
    r.error = Engine::Network::NoConnectionError();
    if (job->done) job->done(std::move(r));
}

// Called when the job holding the lane is done with it. The lane becomes free only if nothing
// waits; otherwise it is marked busy again for the next job before that one starts.
void HttpClient::StartNextInLane(const std::string& lane) {
    auto& queue = m_laneQueues[lane];
    m_laneBusy[lane] = false;
    if (queue.empty()) return;
    auto next = std::move(queue.front());
    queue.pop_front();
    m_laneBusy[lane] = true;
    Start(std::move(next));
}

void HttpClient::Open(std::unique_ptr<Job> job) {
    // The stream was closed before it opened: the job is dropped without its end callback. No lane
    // has to be released, since OpenStream cleared it.
    if (job->stream && m_closedEarly.erase(job->id) > 0) return;
    CURL* easy = curl_easy_init();
    job->easy = easy;
    const auto& req = job->request;
    curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    // Keeps libcurl from using signals for time-outs, which is not safe in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Every encoding curl can decode (the config, with the catalogue in it, comes compressed).
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpClient::OnWrite);
    // The raw pointer stays valid because m_active owns the job until Finish has removed the
    // handle from curl.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(req.connectTimeout.count()));
    if (job->stream) {
        // No total limit; a silent stream (not even keep-alives) counts as dead.
        const long idleSeconds = std::max(1L, static_cast<long>(job->idle.count() / 1000));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    } else {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
    }
    if (req.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
        if (req.method != "DELETE" || !req.body.empty()) {
            // The size must be set before the copy: otherwise curl measures the body with strlen
            // and cuts it at the first zero byte. Setting the fields also implies POST, which the
            // custom method above overrides.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(req.body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, req.body.c_str());
        }
    }
    for (const auto& h : req.headers) job->headers = curl_slist_append(job->headers, h.c_str());
    // Keeps curl from waiting for "100 Continue" on larger bodies.
    job->headers = curl_slist_append(job->headers, "Expect:");
    // curl does not copy the header list, so the job keeps it until its destructor.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job->headers);
    curl_multi_add_handle(Multi(m_multi), easy);
    m_active[easy] = std::move(job);
}

// Returning fewer bytes than were offered makes curl abort the transfer with a write error; that
// is how a closed stream and an oversized body are stopped.
size_t HttpClient::OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    const size_t n = size * count;
    if (job->closed) return 0;
    if (job->stream) {
        if (job->onChunk) job->onChunk(std::string_view(data, n));
        return n;
    }
    if (job->body.size() + n > kMaxBody) {
        job->tooLarge = true;
        return 0;
    }
    job->body.append(data, n);
    return n;
}

// The job must be in m_active, and this must run outside curl_multi_perform. Ownership moves to a
// local, so the job and its curl handle are freed on return and the caller's pointer is dead
// afterwards.
void HttpClient::Finish(Job* job, HttpResponse response) {
    CURL* easy = job->easy;
    curl_multi_remove_handle(Multi(m_multi), easy);
    auto it = m_active.find(easy);
    std::unique_ptr<Job> owned = std::move(it->second);
    m_active.erase(it);
    const std::string lane = owned->request.lane;
    if (!lane.empty()) StartNextInLane(lane);
    if (!owned->closed && owned->done) owned->done(std::move(response));
}

void HttpClient::FinishDone() {
    // Results are copied before any is handled: a CURLMsg does not survive
    // curl_multi_remove_handle, and callbacks may start further transfers.
    std::vector<std::pair<CURL*, CURLcode>> finished;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi(m_multi), &left)) {
        if (msg->msg == CURLMSG_DONE) finished.emplace_back(msg->easy_handle, msg->data.result);
    }
    for (const auto& [easy, rc] : finished) {
        const auto it = m_active.find(easy);
        if (it == m_active.end()) continue;
        Job* job = it->second.get();
        if (ResendOnStaleConnection(job, rc)) continue;
        HttpResponse r;
        // OK means that an answer arrived, whatever its status: a 404 also ends here with an empty
        // error text.
        if (rc == CURLE_OK) {
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
            r.body = std::move(job->body);
        } else if (job->tooLarge) {
            r.error = "the answer is larger than 16 MiB";
        } else {
            r.error = job->errorBuffer[0] ? job->errorBuffer : curl_easy_strerror(rc);
            r.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
        }
        Finish(job, std::move(r));
    }
}

// A request whose connection ended before any byte of an answer (an empty reply, a reset or a
// failed send: a kept-alive connection the server had just closed, or a new one it dropped
// unread) is sent once more on a new connection, as browsers do. A second failure is reported.
bool HttpClient::ResendOnStaleConnection(Job* job, int code) {
    const auto rc = static_cast<CURLcode>(code);
    if (job->stream || job->resent || job->closed) return false;
    if (rc != CURLE_GOT_NOTHING && rc != CURLE_SEND_ERROR && rc != CURLE_RECV_ERROR) return false;
    // A status of 0 means that no status line was received, so together with the empty body
    // nothing of an answer has been seen.
    long status = 0;
    curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 || !job->body.empty()) return false;
    job->resent = true;
    // Cleared so that a second failure cannot be reported with the text of the first.
    job->errorBuffer[0] = '\0';
    // Removing and adding the same handle restarts the transfer with its options and its copied
    // body. The job stays in m_active, so true tells FinishDone to leave it alone.
    curl_multi_remove_handle(Multi(m_multi), job->easy);
    curl_easy_setopt(job->easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_multi_add_handle(Multi(m_multi), job->easy);
    return true;
}

void HttpClient::RunDueTimers() {
    const auto now = std::chrono::steady_clock::now();
    // Due work is moved out of the map before any of it runs, because a callback may add or cancel
    // timers and so change the map.
    std::vector<std::function<void()>> due;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second.when <= now) {
            due.push_back(std::move(it->second.work));
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& work : due) work();
}

// Timers due in 250 ms and in 4 s give 250 ms, an overdue one gives 0, and no timers give the full
// kMaxPoll.
std::chrono::milliseconds HttpClient::NextTimeout() const {
    auto timeout = kMaxPoll;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& [id, timer] : m_timers) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timer.when - now);
        timeout = std::min(timeout, std::max(left, std::chrono::milliseconds(0)));
    }
    return timeout;
}

// The library is opened here, once the program lets it load (NetworkLibrary.h); what is posted
// before then waits in the queue.
bool HttpClient::OpenLibrary() {
    const bool go = Engine::WaitForNetworkLibrary([this] {
        const std::lock_guard lock(m_mutex);
        return m_stopRequested;
    });
    if (!go) return false;
    GlobalInit();
    void* multi = curl_multi_init();
    // Other threads read m_multi in Post and Shutdown, so it is published under the lock.
    const std::lock_guard lock(m_mutex);
    m_multi = multi;
    return true;
}

void HttpClient::Run() {
    for (bool open = OpenLibrary(); open;) {
        std::vector<std::function<void()>> commands;
        bool stop = false;
        {
            // The list is swapped out so that commands run without the lock; they may call Post
            // themselves, which takes it.
            const std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
            stop = m_stopRequested;
        }
        for (auto& command : commands) command();
        if (stop) break;

        int running = 0;
        m_inPerform = true;
        curl_multi_perform(Multi(m_multi), &running);
        m_inPerform = false;
        // Closed streams are taken out here, after curl_multi_perform has returned. Finish frees
        // them and, as they are marked closed, reports nothing.
        for (void* easy : m_toRemove) {
            const auto it = m_active.find(easy);
            if (it != m_active.end()) Finish(it->second.get(), HttpResponse{});
        }
        m_toRemove.clear();
        FinishDone();
        RunDueTimers();

        {
            const std::lock_guard lock(m_mutex);
            // Callbacks of this pass may have posted work; it is handled at once instead of after
            // a sleep.
            if (!m_commands.empty() || m_stopRequested) continue;
        }
        curl_multi_poll(Multi(m_multi), nullptr, 0, static_cast<int>(NextTimeout().count()),
                        nullptr);
    }
    // Set before anything is cancelled, so that callbacks can neither start transfers nor add
    // timers.
    m_stopping = true;
    CancelEverything();
    std::vector<std::function<void()>> leftover;
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        leftover.swap(m_commands);
    }
    for (auto& command : leftover) command();
}

void HttpClient::CancelEverything() {
    // A round gathers commands and jobs, then runs the commands and reports the jobs as cancelled.
    // What those callbacks post is picked up by the next round, and the loop ends when a round
    // finds nothing.
    m_timers.clear();
    // Cancelling may post more work (a task's failure path); bounded so a loop cannot hang us.
    for (int round = 0; round < 64; ++round) {
        std::vector<std::function<void()>> commands;
        {
            const std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
        }
        // Jobs are moved out of the maps before callbacks run, so a callback cannot disturb an
        // iteration or meet a job that is being cancelled.
        std::vector<std::unique_ptr<Job>> jobs;
        for (auto& [easy, job] : m_active) {
            curl_multi_remove_handle(Multi(m_multi), easy);
            jobs.push_back(std::move(job));
        }
        m_active.clear();
        for (auto& [lane, queue] : m_laneQueues) {
            for (auto& job : queue) jobs.push_back(std::move(job));
        }
        m_laneQueues.clear();
        for (auto& [key, job] : m_held) jobs.push_back(std::move(job));
        m_held.clear();
        if (commands.empty() && jobs.empty()) break;
        for (auto& command : commands) command();
        for (auto& job : jobs) {
            if (job->closed || !job->done) continue;
            HttpResponse r;
            r.error = "cancelled";
            r.cancelled = true;
            job->done(std::move(r));
        }
        m_timers.clear();
    }
}

}  // namespace Vantor::Backend::detail
