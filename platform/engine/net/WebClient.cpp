/*
 * Runs HTTP transfers on one worker thread that drives a libcurl multi handle. Public calls become
 * commands in a locked queue; the worker takes them in order, lets libcurl run, and posts head,
 * data and end to the queue named in each request, so receivers are not called on the worker
 * itself. Requests held back by a slow network wait in a separate list until their time comes. The
 * active count rises in Start and falls when a request finishes, fails or is cancelled.
 */
#include "platform/engine/net/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <future>
#include <mutex>
#include <unordered_map>

#include "platform/engine/core/Log.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/net/NetworkLibrary.h"
#include "platform/engine/net/WebWorker.h"

namespace Vantor::Engine {

namespace detail {

namespace {

constexpr const char* k_userAgent = "VantorHub/1.0";
// Upper limit for one wait of the worker; network activity, a wake-up or a held-back request that
// falls due ends it sooner.
constexpr int k_pollMs = 1000;

// Reached from the constructor and from the worker thread; whichever comes second waits until the
// first has finished.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Common failures get a fixed text. Other codes get libcurl's own text, followed by the transfer's
// error buffer when libcurl wrote something there.
std::string ErrorText(CURLcode code, const char* detail) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Cannot resolve destination host";
        case CURLE_COULDNT_CONNECT:
            return "Cannot connect to destination host";
        case CURLE_OPERATION_TIMEDOUT:
            return "Request timeout";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "Unsupported protocol";
        case CURLE_URL_MALFORMAT:
            return "Malformed URL";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return "Unable to complete SSL connection";
        case CURLE_TOO_MANY_REDIRECTS:
            return "Redirect limit exceeded";
        default:
            break;
    }
    std::string text = curl_easy_strerror(code);
    if (detail && *detail) text += std::string(": ") + detail;
    return text;
}

}  // namespace

// One request under way, with the libcurl objects it owns. libcurl keeps raw pointers to this
// object, its error buffer and its request body, so it must not move while the handle is in use;
// the map therefore holds it by unique_ptr. The handle must be taken out of the multi handle
// before this is destroyed.
struct Transfer {
    TransferSpec spec;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    ResponseHead head;
    bool headPosted = false;
    std::vector<uint8_t> body;     // kept until the end when no receiver streams it
    std::vector<uint8_t> pending;  // streamed data not yet posted

    ~Transfer() {
        // The handle goes before the header list, because it still refers to the list.
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }

    void Post(std::function<void()> action) const { spec.queue->Post(std::move(action)); }

    void PostHead() {
        // Called for the first body data and again at the end, so a response without a body still
        // reports its head, and none reports it twice.
        if (headPosted) return;
        headPosted = true;
        // Asks libcurl when no status code could be read from the status line.
        if (head.code == 0) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.code);
        if (const auto it = head.headers.find("content-length"); it != head.headers.end()) {
            uint64_t length = 0;
            const auto& text = it->second;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
            // The whole text must be a number. A repeated header joined by HeaderLine, such as
            // "12, 12", stops at the comma and leaves the length unset.
            if (ec == std::errc() && end == text.data() + text.size()) head.contentLength = length;
        }
        // The action gets its own copy of the head, since this transfer may be gone by the time
        // the queue runs it.
        Post([target = spec.target, h = head]() mutable { DeliverHead(target, std::move(h)); });
    }

    void FlushPending() {
        if (pending.empty()) return;
        Post([target = spec.target, block = std::move(pending)]() mutable {
            DeliverData(target, std::move(block));
        });
        // A moved-from vector has no promised content; clearing makes it surely empty for the next
        // block.
        pending.clear();
    }

    void HeaderLine(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            // Each response (redirects, 100-continue) starts over; the last one counts.
            head = ResponseHead{};
            head.statusLine = Trim(line);
            const auto space = head.statusLine.find(' ');
            if (space != std::string::npos) {
                const char* begin = head.statusLine.data() + space + 1;
                // "HTTP/1.1 404 Not Found" is read from after the first space, and the parse stops
                // behind 404.
                std::from_chars(begin, head.statusLine.data() + head.statusLine.size(), head.code);
            }
            return;
        }
        const auto colon = line.find(':');
        // The blank line that ends the headers has no colon and is dropped here.
        if (colon == std::string_view::npos) return;
        auto name = Lower(Trim(line.substr(0, colon)));
        auto value = Trim(line.substr(colon + 1));
        // Names are stored in lower case, which the "content-length" lookup relies on. A repeated
        // name extends the first value, so "a" and then "b" give "a, b".
        auto [it, inserted] = head.headers.try_emplace(std::move(name), value);
        if (!inserted) it->second += ", " + value;
    }

    void Body(const char* data, size_t size) {
        // Posted before any byte is stored, so the receiver sees the head ahead of the data.
        PostHead();
        auto& target = spec.streaming ? pending : body;
        target.insert(target.end(), data, data + size);
    }
};

namespace {

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->HeaderLine(std::string_view(data, size * count));
    // Reporting every byte as taken keeps the transfer going; libcurl treats any other count as an
    // error.
    return size * count;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->Body(data, size * count);
    return size * count;
}

}  // namespace

// The worker's state. The mutex covers `commands`, `stop` and each change of `multi`; the
// transfers, the held-back list and the share belong to the worker thread until it has been
// joined.
struct WebWorker::Impl {
    struct Command {
        enum class Kind { Start, Cancel, ClearCookies, CloseConnections, ConnectionLost } kind;
        TransferSpec spec;
        // Read for Cancel only; a Start carries its id in the spec.
        uint64_t id = 0;
        // Set for CloseConnections only, whose caller blocks until it is fulfilled.
        std::shared_ptr<std::promise<void>> done;
    };

    // Null until the worker has opened the library. Only the worker changes it, so it may read it
    // without the lock; other threads need the lock.
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::mutex mutex;
    std::vector<Command> commands;
    bool stop = false;
    std::thread thread;
    std::unordered_map<uint64_t, std::unique_ptr<Transfer>> transfers;  // worker thread only
    // Points at the owning WebWorker's counter and must be set before the thread starts.
    std::atomic<size_t>* active = nullptr;
    std::shared_ptr<Network> network = Network::Device();
    std::uint64_t networkWatch = 0;
    // Requests held back by a slow network, with the time they may leave (worker thread only).
    std::vector<std::pair<std::chrono::steady_clock::time_point, TransferSpec>> delayed;

    void Push(Command command) {
        // Under the lock: the worker may replace the multi handle (CloseConnections).
        const std::lock_guard lock(mutex);
        // Before the worker has opened the library there is no connection to close.
        if (command.kind == Command::Kind::CloseConnections && !multi) {
            command.done->set_value();
            return;
        }
        commands.push_back(std::move(command));
        // A wake-up sent while the worker is not polling makes its next poll return at once, so a
        // command pushed just before the poll does not sit out the full wait.
        if (multi) curl_multi_wakeup(multi);
    }

    // The library is opened here, on the worker, once the program lets it load; commands pushed
    // before then wait in the queue.
    bool OpenLibrary() {
        const bool go = WaitForNetworkLibrary([this] {
            const std::lock_guard lock(mutex);
            return stop;
        });
        // Stopped while still waiting: `multi` and `share` stay null, and the destructor skips
        // them.
        if (!go) return false;
        InitCurlOnce();
        CURLM* opened = curl_multi_init();
        share = curl_share_init();
        // Cookies live in the share and not in single handles, so one request's cookies reach the
        // next, and they outlast a replaced multi handle.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        const std::lock_guard lock(mutex);
        multi = opened;
        return true;
    }

    void Run() {
        if (!OpenLibrary()) return;
        for (;;) {
            if (!RunCommands()) return;
            int running = 0;
            // OnHeader and OnWrite run inside this call, on this thread, and fill the transfers
            // that the next steps empty.
            curl_multi_perform(multi, &running);
            // Flushing once per round gathers what one pass received into a single block per
            // transfer, and does so before a finished transfer is erased.
            for (auto& [id, transfer] : transfers) transfer->FlushPending();
            FinishDone();
            StartDelayed();
            curl_multi_poll(multi, nullptr, 0, PollMs(), nullptr);
        }
    }

    int PollMs() const {
        int ms = k_pollMs;
        const auto now = std::chrono::steady_clock::now();
        for (const auto& [due, spec] : delayed) {
            // Rounding up matters: with 0.4 ms left the wait is 1 ms, where rounding down would
            // give 0 and make the loop spin. Requests due in 1800 ms and 250 ms bring the wait
            // from 1000 to 250; an overdue one makes it 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
            ms = std::clamp(static_cast<int>(left), 0, ms);
        }
        return ms;
    }

    void StartDelayed() {
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < delayed.size();) {
            if (delayed[i].first > now) {
                ++i;
                continue;
            }
            // Taken out of the list before it is opened; the index stays put because the next
            // entry moves into this place.
            auto spec = std::move(delayed[i].second);
            delayed.erase(delayed.begin() + static_cast<std::ptrdiff_t>(i));
            Open(std::move(spec));
        }
    }

    bool RunCommands() {
        std::vector<Command> batch;
        {
            const std::lock_guard lock(mutex);
            if (stop) return false;
            // The batch runs without the lock, so callers can keep pushing, and CloseAll can take
            // the same non-recursive mutex. Commands still queued when `stop` is set are not run.
            batch.swap(commands);
        }
        for (auto& command : batch) {
            switch (command.kind) {
                case Command::Kind::Start:
                    Begin(std::move(command.spec));
                    break;
                case Command::Kind::Cancel:
                    Remove(command.id);
                    break;
                case Command::Kind::ClearCookies:
                    ClearCookieStore();
                    break;
                case Command::Kind::CloseConnections:
                    CloseAll();
                    command.done->set_value();
                    break;
                case Command::Kind::ConnectionLost:
                    FailAll(Network::NoConnectionError());
                    break;
            }
        }
        return true;
    }

    // A phone without a connection fails at once; a slow one holds the request back first.
    void Begin(TransferSpec spec) {
        const auto delay = network->Delay();
        // An offline phone skips the delay, so Open can refuse the request right away. The due
        // time is fixed here; a later change of the delay does not move it.
        if (network->IsOnline() && delay.count() > 0) {
            delayed.emplace_back(std::chrono::steady_clock::now() + delay, std::move(spec));
            return;
        }
        Open(std::move(spec));
    }

    void Open(TransferSpec spec) {
        // Checked at the moment of leaving, as the connection may have gone since the request was
        // queued or held back.
        if (!network->IsOnline()) {
            // Has no libcurl handle; it only carries the spec's queue and target into Fail.
            Transfer refused;
            refused.spec = std::move(spec);
            return Fail(refused, Network::NoConnectionError());
        }
        auto transfer = std::make_unique<Transfer>();
        transfer->spec = std::move(spec);
        auto* t = transfer.get();
        t->easy = curl_easy_init();
        if (!t->easy) return Fail(*t, "Cannot create a transfer");
        for (const auto& header : t->spec.headers) {
            t->headerList = curl_slist_append(t->headerList, header.c_str());
        }
        Configure(*t);
        // On failure the unique_ptr frees the handle and the header list on return, after Fail has
        // posted the end.
        if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
            return Fail(*t, "Cannot start the transfer");
        }
        // Stored under the request's id, by which Cancel and FinishDone find it again.
        transfers.emplace(t->spec.id, std::move(transfer));
    }

    void Configure(Transfer& t) const {
        CURL* e = t.easy;
        // Lets FinishDone get from a finished handle back to its Transfer.
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_URL, t.spec.url.c_str());
        // Limits both the first address and any redirect target to HTTP and HTTPS; other schemes
        // fail as an unsupported protocol.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, k_userAgent);
        // Keeps libcurl from using signals for its time-outs, which do not suit a process with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // An aborted or abandoned request must not wait for a pending name lookup to time out.
        curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_SHARE, share);
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
        if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        if (t.spec.timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t.spec.timeoutMs);
        if (t.spec.body) {
            // The explicit size lets the body contain zero bytes; without it libcurl would measure
            // the data as a C string. The data itself is not copied, so the spec must keep it
            // until the transfer ends.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(t.spec.body->size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.spec.body->data());
        }
        // HEAD needs its own option, since with only the method name changed libcurl would wait
        // for a body. GET is the default and POSTFIELDS already implies POST, so neither needs a
        // name; PUT, DELETE or a POST without a body does.
        if (t.spec.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (t.spec.method != "GET" && !(t.spec.method == "POST" && t.spec.body)) {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.spec.method.c_str());
        }
    }

    void Fail(Transfer& t, std::string error) {
        // Lowered before the end is posted, so a receiver that reads the count on its end no
        // longer finds this request in it.
        active->fetch_sub(1);
        TransferEnd end;
        end.error = std::move(error);
        t.Post([target = t.spec.target, e = std::move(end)]() mutable {
            DeliverEnd(target, std::move(e));
        });
    }

    void FinishDone() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            char* user = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &user);
            // Copied out now, because removing the handle below makes the message invalid.
            const CURLcode code = msg->data.result;
            const auto it = transfers.find(reinterpret_cast<Transfer*>(user)->spec.id);
            if (it == transfers.end()) continue;
            curl_multi_remove_handle(multi, it->second->easy);
            // The transfer must still exist here: PostHead may ask its handle for the status code.
            Finish(*it->second, code);
            transfers.erase(it);
        }
    }

    void Finish(Transfer& t, CURLcode code) {
        active->fetch_sub(1);
        TransferEnd end;
        end.transportOk = code == CURLE_OK;
        if (end.transportOk) {
            // Data left in `pending` means Body has already posted the head, so flushing first
            // keeps the order of head, data, end.
            t.FlushPending();
            t.PostHead();
            end.body = std::move(t.body);
        } else {
            end.error = ErrorText(code, t.errorBuffer);
        }
        t.Post([target = t.spec.target, e = std::move(end)]() mutable {
            DeliverEnd(target, std::move(e));
        });
    }

    // The connection went away: every transfer under way (and every one held back) fails.
    void FailAll(const std::string& error) {
        for (auto& [id, transfer] : transfers) {
            curl_multi_remove_handle(multi, transfer->easy);
            Fail(*transfer, error);
        }
        transfers.clear();
        for (auto& [due, spec] : delayed) {
            // Held-back requests have no handle yet, so a bare Transfer carries each one into
            // Fail.
            Transfer refused;
            refused.spec = std::move(spec);
            Fail(refused, error);
        }
        delayed.clear();
    }

    // Drops a request without posting an end. An id found in neither place has already ended, and
    // the count is left alone so that it is not lowered twice.
    void Remove(uint64_t id) {
        for (auto it = delayed.begin(); it != delayed.end(); ++it) {
            if (it->second.id != id) continue;
            delayed.erase(it);
            active->fetch_sub(1);
            return;
        }
        const auto it = transfers.find(id);
        if (it == transfers.end()) return;
        curl_multi_remove_handle(multi, it->second->easy);
        transfers.erase(it);
        active->fetch_sub(1);
    }

    // Ends every transfer without calling back, then closes every connection, the idle ones kept
    // for reuse included: only a new multi handle lets go of its connection cache.
    void CloseAll() {
        for (auto& [id, transfer] : transfers) {
            curl_multi_remove_handle(multi, transfer->easy);
            active->fetch_sub(1);
        }
        transfers.clear();
        active->fetch_sub(delayed.size());
        delayed.clear();
        // Other threads wake the worker through `multi`, so they must not see it between cleanup
        // and replacement.
        const std::lock_guard lock(mutex);
        curl_multi_cleanup(multi);
        multi = curl_multi_init();
    }

    void ClearCookieStore() const {
        // A short-lived handle attached to the share is enough to empty the cookie store that the
        // transfers use.
        CURL* easy = curl_easy_init();
        if (!easy) return;
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        curl_easy_cleanup(easy);
    }
};

WebWorker::WebWorker() : m_impl(std::make_unique<Impl>()) {
    // Unless a program put it off, the library starts here: a process that ends soon after
    // would otherwise tear down what the worker is still starting (its TLS library's exit
    // handlers run while the worker is inside the library's start-up).
    if (!IsNetworkLibraryDeferred() && LoadNetworkLibrary()) InitCurlOnce();
    m_impl->active = &m_active;
    m_impl->networkWatch = m_impl->network->Watch([impl = m_impl.get()](bool online) {
        // Runs on the thread that changed the state, so it only queues a command. Coming back
        // online needs no action.
        if (!online) impl->Push({Impl::Command::Kind::ConnectionLost, {}, 0});
    });
    // Started last, since the worker uses the counter set above.
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->Run(); });
}

WebWorker::~WebWorker() {
    // First, because Unwatch waits for a running notification; afterwards no watcher call can
    // reach the state being torn down.
    m_impl->network->Unwatch(m_impl->networkWatch);
    {
        const std::lock_guard lock(m_impl->mutex);
        m_impl->stop = true;
        if (m_impl->multi) curl_multi_wakeup(m_impl->multi);
    }
    // From here on this thread is the only user of the state, so no lock is needed. Transfers
    // still open are dropped without an end being posted.
    m_impl->thread.join();
    if (m_impl->multi) {
        for (auto& [id, transfer] : m_impl->transfers) {
            curl_multi_remove_handle(m_impl->multi, transfer->easy);
        }
        curl_multi_cleanup(m_impl->multi);
    }
    m_impl->transfers.clear();
    m_impl->delayed.clear();
    // Last, because libcurl refuses to free a share while handles are attached to it; clearing the
    // transfers has released them.
    if (m_impl->share) curl_share_cleanup(m_impl->share);
}

void WebWorker::Start(TransferSpec spec) {
    // Counted before the push, so the worker cannot lower the count first and the caller sees the
    // request as active at once.
    m_active.fetch_add(1);
    m_impl->Push({Impl::Command::Kind::Start, std::move(spec), 0});
}

void WebWorker::Cancel(uint64_t id) {
    m_impl->Push({Impl::Command::Kind::Cancel, {}, id});
}

void WebWorker::ClearCookies() {
    m_impl->Push({Impl::Command::Kind::ClearCookies, {}, 0});
}

void WebWorker::CloseConnections() {
    auto done = std::make_shared<std::promise<void>>();
    // The future is taken before the promise moves into the command. The wait lasts until the
    // worker has handled it, so this must not be called on the worker thread.
    auto closed = done->get_future();
    m_impl->Push({Impl::Command::Kind::CloseConnections, {}, 0, std::move(done)});
    closed.wait();
}

}  // namespace detail

WebClient::WebClient() : m_worker(std::make_shared<detail::WebWorker>()) {}
WebClient::~WebClient() = default;

WebClient& WebClient::Shared() {
    static WebClient client;
    return client;
}

void WebClient::ClearCookies() {
    m_worker->ClearCookies();
}

void WebClient::CloseConnections() {
    m_worker->CloseConnections();
}

// Includes requests still queued or held back by the network delay.
size_t WebClient::ActiveTransfers() const {
    return m_worker->Active();
}

}  // namespace Vantor::Engine
