#pragma once
// The one HTTP server of the tests: routes on 127.0.0.1 at an ephemeral port, for the duration of
// one test. The server library stays inside LoopbackServer.cpp, so test files see only these
// small request and response types.
//
// An idle connection closes after one poll interval of the server library (about 10 ms), so
// back-to-back requests still share a connection but Stop() (and the destructor) never waits out
// a keep-alive timeout: the server's workers end as soon as their connections are idle. Handlers
// and body providers still running are told through Stopping() and must return within a short
// bounded wait.
//
// Threading: register routes before Start(); handlers run on the server's worker threads.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Testing {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct HttpRequest {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string, CaseInsensitiveLess> headers;
    // The route pattern's groups; [0] is the whole path.
    std::vector<std::string> matches;

    bool HasHeader(const std::string& name) const { return headers.contains(name); }
    // The first value of a header; empty when absent.
    std::string Header(const std::string& name) const;
};

// Where a body provider writes; Write answers false once the client is gone.
class HttpSink {
  public:
    virtual ~HttpSink() = default;
    virtual bool Write(const char* data, size_t length) = 0;
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // The body is complete (chunked bodies only).
    virtual void Done() = 0;
};

class HttpResponse {
  public:
    // Writes the part of the body that starts at `offset`; false drops the connection.
    using Provider = std::function<bool(size_t offset, size_t length, HttpSink& sink)>;
    using ChunkedProvider = std::function<bool(size_t offset, HttpSink& sink)>;

    // 0: 200, or 206 when a "Range" request is answered in part.
    int status = 0;

    void SetHeader(std::string name, std::string value);
    // A request with "Range" gets 206 and the part it asked for.
    void SetContent(std::string body, std::string contentType);
    // A body of known length, produced while the client reads.
    void SetContentProvider(size_t length, std::string contentType, Provider provider);
    // A chunked body; `released` runs once when the response is over (true: it completed).
    void SetChunkedContentProvider(std::string contentType, ChunkedProvider provider,
                                   std::function<void(bool completed)> released = {});

  private:
    friend struct HttpResponseAccess;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_body;
    std::string m_contentType;
    bool m_hasContent = false;
    size_t m_length = 0;
    Provider m_provider;
    ChunkedProvider m_chunked;
    std::function<void(bool)> m_released;
};

struct LoopbackOptions {
    int threads = 16;
    // How long an idle connection stays open for reuse; 0: one poll interval. Stop() waits for
    // the idle ones to close.
    int keepAliveSeconds = 0;
};

class LoopbackServer {
  public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    explicit LoopbackServer(LoopbackOptions options = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // `pattern` is a regular expression over the whole path; its groups land in matches.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void Put(const std::string& pattern, Handler handler);
    void Patch(const std::string& pattern, Handler handler);
    void Delete(const std::string& pattern, Handler handler);

    // Binds an ephemeral port and serves until Stop(); returns once requests are accepted.
    void Start();
    // Binds the given port instead (e.g. where another server just stopped); false when taken.
    bool Start(int port);
    void Stop();
    bool Stopping() const;

    int Port() const;
    std::string BaseUrl() const;
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

  private:
    void Serve();
    void WarmUp();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vantor::Testing
