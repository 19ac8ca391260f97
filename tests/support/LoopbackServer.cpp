#include "tests/support/LoopbackServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

namespace Vantor::Testing {

// Orders names without regard to case, so "Range" and "range" are equivalent keys. The characters
// are compared as unsigned char because std::tolower is undefined for negative values.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

// A header that is absent and one with an empty value both give an empty string.
std::string HttpRequest::Header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

void HttpResponse::SetHeader(std::string name, std::string value) {
    m_headers.emplace_back(std::move(name), std::move(value));
}

void HttpResponse::SetContent(std::string body, std::string contentType) {
    m_body = std::move(body);
    m_contentType = std::move(contentType);
    // A flag of its own, so that an empty body still counts as content and keeps its content type.
    m_hasContent = true;
}

// If several kinds of body are set, Apply takes this one first, then the chunked provider, then
// the fixed content.
void HttpResponse::SetContentProvider(size_t length, std::string contentType, Provider provider) {
    m_length = length;
    m_contentType = std::move(contentType);
    m_provider = std::move(provider);
}

void HttpResponse::SetChunkedContentProvider(std::string contentType, ChunkedProvider provider,
                                             std::function<void(bool)> released) {
    m_contentType = std::move(contentType);
    m_chunked = std::move(provider);
    m_released = std::move(released);
}

namespace {

// Borrows the library's sink for a single provider call, so a provider must not keep the adapter
// afterwards.
class DataSinkAdapter final : public HttpSink {
  public:
    explicit DataSinkAdapter(httplib::DataSink& sink) : m_sink(sink) {}
    bool Write(const char* data, size_t length) override { return m_sink.write(data, length); }
    void Done() override { m_sink.done(); }

  private:
    httplib::DataSink& m_sink;
};

HttpRequest Translate(const httplib::Request& from) {
    HttpRequest to{.method = from.method, .path = from.path, .body = from.body};
    for (const auto& [name, value] : from.headers) to.headers.emplace(name, value);
    // Copied as strings, since a match only points into the request's text. Entry 0 is the whole
    // match; capture groups follow.
    for (const auto& match : from.matches) to.matches.push_back(match.str());
    return to;
}

}  // namespace

struct HttpResponseAccess {
    static void Apply(HttpResponse&& from, httplib::Response& to);
};

struct LoopbackServer::Impl {
    httplib::Server http;
    std::thread thread;
    int port = -1;
    // Atomic because a handler on a pool thread may read it while Stop sets it from another.
    std::atomic<bool> stopping{false};

    // The returned function is shared by the pool's threads, so state that a handler captures
    // needs its own locking. The response is new for each request.
    httplib::Server::Handler Wrap(Handler handler) {
        return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
            HttpResponse response;
            handler(Translate(req), response);
            HttpResponseAccess::Apply(std::move(response), res);
        };
    }
};

void HttpResponseAccess::Apply(HttpResponse&& from, httplib::Response& to) {
    // 0 means the handler chose no status, and the library's own choice stands.
    if (from.status != 0) to.status = from.status;
    for (const auto& [name, value] : from.m_headers) to.set_header(name, value);
    if (from.m_provider) {
        to.set_content_provider(from.m_length, from.m_contentType,
                                [provider = std::move(from.m_provider)](
                                    size_t offset, size_t length, httplib::DataSink& sink) {
                                    DataSinkAdapter adapter(sink);
                                    return provider(offset, length, adapter);
                                });
    } else if (from.m_chunked) {
        auto released = std::move(from.m_released);
        to.set_chunked_content_provider(
            from.m_contentType,
            [provider = std::move(from.m_chunked)](size_t offset, httplib::DataSink& sink) {
                DataSinkAdapter adapter(sink);
                return provider(offset, adapter);
            },
            [released](bool completed) {
                // The callback is optional, and calling an empty std::function would throw.
                if (released) released(completed);
            });
    } else if (from.m_hasContent) {
        to.set_content(from.m_body, from.m_contentType);
    }
}

LoopbackServer::LoopbackServer(LoopbackOptions options) : m_impl(std::make_unique<Impl>()) {
    // A connection occupies a pool thread for as long as it is kept alive, so the thread count
    // limits how many are served at once. The server takes ownership of the pool.
    m_impl->http.new_task_queue = [threads = options.threads] {
        return new httplib::ThreadPool(static_cast<size_t>(threads));
    };
    m_impl->http.set_keep_alive_timeout(options.keepAliveSeconds);
    // Sends small writes at once instead of holding them back to be merged, which matters to tests
    // that time a streamed body.
    m_impl->http.set_tcp_nodelay(true);
}

LoopbackServer::~LoopbackServer() {
    // Destroying a thread that is still joinable ends the process, so it is joined before Impl
    // goes.
    Stop();
}

void LoopbackServer::Get(const std::string& pattern, Handler handler) {
    m_impl->http.Get(pattern, m_impl->Wrap(std::move(handler)));
}
void LoopbackServer::Post(const std::string& pattern, Handler handler) {
    m_impl->http.Post(pattern, m_impl->Wrap(std::move(handler)));
}
void LoopbackServer::Put(const std::string& pattern, Handler handler) {
    m_impl->http.Put(pattern, m_impl->Wrap(std::move(handler)));
}
void LoopbackServer::Patch(const std::string& pattern, Handler handler) {
    m_impl->http.Patch(pattern, m_impl->Wrap(std::move(handler)));
}
void LoopbackServer::Delete(const std::string& pattern, Handler handler) {
    m_impl->http.Delete(pattern, m_impl->Wrap(std::move(handler)));
}

void LoopbackServer::Start() {
    if (m_impl->thread.joinable()) return;
    // Binding before the thread starts means Port() already holds the port the system picked when
    // Start returns.
    m_impl->port = m_impl->http.bind_to_any_port("127.0.0.1");
    Serve();
}

bool LoopbackServer::Start(int port) {
    // When already running, succeeds only if the port asked for is the one in use.
    if (m_impl->thread.joinable()) return m_impl->port == port;
    if (!m_impl->http.bind_to_port("127.0.0.1", port)) return false;
    m_impl->port = port;
    Serve();
    return true;
}

void LoopbackServer::Serve() {
    // listen_after_bind blocks until the server is stopped, hence the thread.
    m_impl->thread = std::thread([this] { m_impl->http.listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_impl->http.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    WarmUp();
}

// The server library builds lookup tables in function-local statics on its first request. Two
// first requests served at once on two workers are safe, but the library's initialisation guard
// is not instrumented, so the thread sanitizer reports the second worker reading the first one's
// tables. One request served before any of the test's own builds them, and every later worker
// receives them through the connection hand-over the sanitizer does see. OPTIONS reaches no
// route: handlers and recorded requests never see it.
void LoopbackServer::WarmUp() {
    httplib::Client client("127.0.0.1", m_impl->port);
    client.set_connection_timeout(std::chrono::seconds(2));
    client.set_read_timeout(std::chrono::seconds(2));
    // The reply is ignored: having the request served is enough.
    client.Options("/");
}

void LoopbackServer::Stop() {
    if (!m_impl->thread.joinable()) return;
    // Set before stopping, so that a long-running handler polling Stopping() can return; the join
    // below waits for handlers still at work.
    m_impl->stopping = true;
    m_impl->http.stop();
    m_impl->thread.join();
}

bool LoopbackServer::Stopping() const {
    return m_impl->stopping;
}

int LoopbackServer::Port() const {
    return m_impl->port;
}

// Meaningful once Start has bound a port; until then the port is -1.
std::string LoopbackServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_impl->port);
}

}  // namespace Vantor::Testing
