#include "emulator/HttpServer.h"

#include "emulator/Streams.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Vantor::Emulator {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using ErrorCode = beast::error_code;

namespace {

constexpr size_t kFileChunkBytes = 256 * 1024;
// After refusing a request whose body is still arriving, read and drop this much more before
// closing, so the client gets to read the refusal instead of a reset connection.
constexpr size_t kMaxDrainBytes = 64 * 1024 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(2);

// Chunked transfer coding wants the size in hex: 300 bytes give "12c" and a line break.
std::string ChunkSizeLine(size_t size) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%zx\r\n", size);
    return std::string(text, static_cast<size_t>(length));
}

// True for ends that get no answer: the peer went away, a time limit ran out or the operation was
// cancelled.
bool IsQuietEnd(const ErrorCode& error) {
    return error == http::error::end_of_stream || error == net::error::eof ||
           error == net::error::operation_aborted || error == beast::error::timeout ||
           error == net::error::connection_reset || error == net::error::broken_pipe ||
           error == net::error::bad_descriptor;
}

// Accept failures that mean the process (or the system) has run out of descriptors or memory:
// accepting again at once would fail the same way, spinning the threads.
bool IsOutOfResources(const ErrorCode& error) {
    if (error == net::error::no_descriptors || error == net::error::no_buffer_space ||
        error == net::error::no_memory)
        return true;
    return error.category() == boost::system::system_category() && error.value() == ENFILE;
}

constexpr auto kFirstAcceptBackoff = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptBackoff = std::chrono::milliseconds(1000);

}  // namespace

class Connection;

struct HttpServer::Impl {
    const Router& router;
    HttpLimits limits;
    // Runs on each response before it is written, and again if its file can't be opened, so it
    // must bear being repeated. Connections on different threads may call it at the same time.
    std::function<void(HttpResponse&)> finish;

    // Guards connections and nextConnection.
    std::mutex mutex;
    std::unordered_map<uint64_t, std::weak_ptr<Connection>> connections;
    uint64_t nextConnection = 0;

    net::io_context context;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptRetry;
    std::chrono::milliseconds acceptBackoff{0};  // only touched by the accept chain
    std::vector<std::thread> threads;
    int port = 0;
    std::atomic<bool> stopping{false};

    Impl(const Router& r, HttpLimits l, std::function<void(HttpResponse&)> f)
        : router(r), limits(l), finish(std::move(f)) {}

    void Accept();
    void BackOffAndAccept();
    void ShedIdleConnections();
    uint64_t Register(const std::shared_ptr<Connection>& connection);
    void Forget(uint64_t id);
};

// One client connection: requests one after the other, then possibly an event stream.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, HttpServer::Impl& server)
        : m_stream(std::move(socket)), m_server(server), m_timer(m_stream.get_executor()) {
        ErrorCode ignored;
        // The peer may be gone already; the address then stays empty instead of an exception being
        // thrown.
        const auto remote = m_stream.socket().remote_endpoint(ignored);
        m_remote = ignored ? std::string() : remote.address().to_string();
    }
    // Takes the server's mutex, so the last reference to a connection must not be dropped while
    // that lock is held.
    ~Connection() { m_server.Forget(m_id); }

    void Start(uint64_t id) {
        m_id = id;
        ReadHeader();
    }

    // True while the connection waits for a request to begin (nothing of one read yet).
    bool AwaitingRequest() const { return m_awaitingRequest; }
    int64_t AwaitingSince() const { return m_awaitingSince; }
    // Closes the connection on its own strand if it is still waiting for a request.
    void ShedIfIdle() {
        net::post(m_stream.get_executor(), [self = shared_from_this()] {
            if (self->m_awaitingRequest) self->Close();
        });
    }

    // From Stop, with the server's threads gone: closes the socket and ends a stream.
    void CloseNow() {
        ErrorCode ignored;
        m_timer.cancel();
        m_stream.socket().close(ignored);
        // The handlers that would notice the closed socket no longer run, so the stream has to be
        // ended here.
        EndStream();
    }

  private:
    // -- requests --------------------------------------------------------------------------

    void ReadHeader() {
        m_parser.emplace();
        m_parser->header_limit(static_cast<uint32_t>(m_server.limits.maxHeaderBytes));
        m_parser->body_limit(m_server.limits.maxBodyBytes);
        m_stream.expires_after(m_requests == 0 || m_server.limits.idleTimeout.count() == 0
                                   ? m_server.limits.transferTimeout
                                   : m_server.limits.idleTimeout);
        m_awaitingSince = std::chrono::steady_clock::now().time_since_epoch().count();
        // Bytes of the next request already buffered: it has begun.
        m_awaitingRequest = m_buffer.size() == 0;
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](ErrorCode error, size_t) { self->OnHeader(error); });
    }

    void OnHeader(ErrorCode error) {
        m_awaitingRequest = false;
        if (error) return OnReadError(error);
        m_stream.expires_after(m_server.limits.transferTimeout);
        const auto& request = m_parser->get();
        const auto expect = request[http::field::expect];
        if (beast::iequals(expect, "100-continue") && !m_parser->is_done()) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(m_stream, net::buffer(kContinue),
                             [self = shared_from_this()](ErrorCode written, size_t) {
                                 if (written) return self->Close();
                                 self->ReadBody();
                             });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](ErrorCode error, size_t) { self->OnRequest(error); });
    }

    void OnReadError(ErrorCode error) {
        if (error == http::error::body_limit) return Refuse(413);
        if (error == http::error::header_limit) return Refuse(431);
        // end_of_stream shares its category with the parse errors and would get a 400 if
        // IsQuietEnd weren't asked first. Errors of other categories, such as the socket's, just
        // close.
        if (IsQuietEnd(error) ||
            error.category() != http::make_error_code(http::error::body_limit).category()) {
            return Close();
        }
        Refuse(400);  // a malformed request
    }

    // Answers a request that was not read to its end. The rest of the input can't be taken for a
    // new request, so keep-alive is off and Drain follows the write.
    void Refuse(int status) {
        HttpResponse response;
        response.status = status;
        m_keepAlive = false;
        m_drainAfter = true;
        // May still be set from the previous request.
        m_head = false;
        Write(std::move(response));
    }

    void OnRequest(ErrorCode error) {
        if (error) return OnReadError(error);
        ++m_requests;
        auto message = m_parser->release();
        m_parser.reset();
        // An idle timeout of zero turns keep-alive off.
        m_keepAlive =
            message.keep_alive() && m_server.limits.idleTimeout.count() > 0 && !m_server.stopping;
        m_head = message.method() == http::verb::head;

        HttpRequest request;
        request.method = std::string(message.method_string());
        auto target = SplitTarget(std::string(message.target()));
        if (!target) {
            m_keepAlive = false;
            HttpResponse response;
            response.status = 400;
            return Write(std::move(response));
        }
        request.path = std::move(target->first);
        request.query = std::move(target->second);
        for (const auto& field : message) {
            std::string name(field.name_string());
            // HttpRequest's lookups rely on lower-case names. Repeated fields stay separate
            // entries.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            request.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        request.body = std::move(message.body());
        request.remoteAddress = m_remote;
        // No time limit runs while the handler works; Write sets the next one.
        m_stream.expires_never();
        // The handler may answer from any thread, so the answer is posted to the strand. The
        // callback owns the connection, which lives at least until the handler has answered or
        // dropped it.
        m_server.router.Dispatch(request, [self = shared_from_this()](HttpResponse response) {
            net::post(self->m_stream.get_executor(),
                      [self, response = std::move(response)]() mutable {
                          self->Write(std::move(response));
                      });
        });
    }

    // -- answers ---------------------------------------------------------------------------

    void Write(HttpResponse response) {
        if (m_server.finish) m_server.finish(response);
        if (response.stream) {
            if (!m_head) return StartStream(std::move(response));
            response.stream->Close();
            if (response.streamEnded) response.streamEnded();
        }
        uint64_t length = response.body.size();
        for (const auto& piece : response.bodyPieces) length += piece ? piece->size() : 0;
        if (response.file) {
            m_file.open(response.file->file, std::ios::binary);
            m_file.seekg(static_cast<std::streamoff>(response.file->offset));
            if (!m_file) {
                response.status = 404;
                response.file.reset();
                response.body.clear();
                if (m_server.finish) m_server.finish(response);
                length = response.body.size();
            } else {
                length = response.file->length;
            }
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                           StatusText(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        head += "Content-Length: " + std::to_string(length) + "\r\n";
        if (!m_keepAlive) head += "Connection: close\r\n";
        head += "\r\n";
        m_out = std::move(head);
        m_body = m_head ? std::string() : std::move(response.body);
        m_pieces.clear();
        if (!m_head && !response.file) m_pieces = std::move(response.bodyPieces);
        m_fileLeft = (response.file && !m_head) ? length : 0;
        if (!response.file || m_head) m_file.close();
        std::vector<net::const_buffer> buffers = {net::buffer(m_out), net::buffer(m_body)};
        for (const auto& piece : m_pieces)
            if (piece) buffers.push_back(net::buffer(*piece));
        m_stream.expires_after(m_server.limits.transferTimeout);
        net::async_write(m_stream, buffers, [self = shared_from_this()](ErrorCode error, size_t) {
            self->OnWritten(error);
        });
    }

    void OnWritten(ErrorCode error) {
        if (error) return Close();
        if (m_fileLeft > 0) return WriteFileChunk();
        m_file.close();
        m_out.clear();
        m_body.clear();
        m_pieces.clear();
        if (m_drainAfter) return Drain();
        if (!m_keepAlive || m_server.stopping) return Close();
        ReadHeader();
    }

    // Holds one chunk in memory whatever the file's size: 600 KiB go out as 256, 256 and 88. Each
    // chunk gets a fresh time limit.
    void WriteFileChunk() {
        m_body.resize(static_cast<size_t>(std::min<uint64_t>(m_fileLeft, kFileChunkBytes)));
        m_file.read(m_body.data(), static_cast<std::streamsize>(m_body.size()));
        // The head has already promised the length, so closing is how the client learns that the
        // body is incomplete.
        if (static_cast<size_t>(m_file.gcount()) != m_body.size()) return Close();  // file shrank
        m_fileLeft -= m_body.size();
        m_stream.expires_after(m_server.limits.transferTimeout);
        net::async_write(
            m_stream, net::buffer(m_body),
            [self = shared_from_this()](ErrorCode error, size_t) { self->OnWritten(error); });
    }

    // Stops sending, then reads and drops what the client still sends, for a bounded time.
    void Drain() {
        ErrorCode ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Set once for the whole drain; DrainMore doesn't renew it, so a slow sender can't stretch
        // it.
        m_stream.expires_after(kDrainTime);
        m_buffer.consume(m_buffer.size());
        DrainMore();
    }

    void DrainMore() {
        m_scratch.resize(64 * 1024);
        m_stream.async_read_some(net::buffer(m_scratch),
                                 [self = shared_from_this()](ErrorCode error, size_t read) {
                                     self->m_drained += read;
                                     if (error || self->m_drained > kMaxDrainBytes) {
                                         return self->Close();
                                     }
                                     self->DrainMore();
                                 });
    }

    // Can run more than once, for example after a failed read and a failed write of one stream;
    // EndStream acts only the first time. Cancelling the timer lets its handler release the
    // connection.
    void Close() {
        ErrorCode ignored;
        m_timer.cancel();
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.socket().close(ignored);
        EndStream();
    }

    // -- event streams ---------------------------------------------------------------------

    void StartStream(HttpResponse response) {
        m_sse = std::move(response.stream);
        m_sseEnded = std::move(response.streamEnded);
        std::string head = "HTTP/1.1 200 OK\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        head += "Transfer-Encoding: chunked\r\n\r\n";
        m_out = std::move(head);
        // Makes the first Flush send the head even when no frame is queued.
        m_headPending = true;
        m_stream.expires_never();
        m_lastWrite = std::chrono::steady_clock::now();
        // The stream can outlive the connection, so the waker holds it weakly. Posting moves Flush
        // onto the strand and out of the waker's caller, which may hold the database's lock.
        std::weak_ptr<Connection> weak = weak_from_this();
        auto executor = m_stream.get_executor();
        m_sse->SetWaker([weak, executor] {
            net::post(executor, [weak] {
                if (auto self = weak.lock()) self->Flush();
            });
        });
        // Comes after SetWaker, so that frames queued before the waker was set go out too.
        Flush();
        WatchForClose();
        ArmKeepAlive();
    }

    // The client sends nothing on a stream: a finished read means it went away.
    void WatchForClose() {
        // This read runs beside the writes; bytes that do arrive are dropped.
        m_scratch.resize(4096);
        m_stream.async_read_some(net::buffer(m_scratch),
                                 [self = shared_from_this()](ErrorCode error, size_t) {
                                     if (error) return self->Close();
                                     self->WatchForClose();
                                 });
    }

    // Checks once per interval rather than restarting at each write, so a silence can last almost
    // two intervals. With 15 s and a write at second 1, the check at 15 finds 14 s and skips; the
    // one at 30 finds 29 s and queues a comment.
    void ArmKeepAlive() {
        m_timer.expires_after(m_server.limits.streamKeepAlive);
        m_timer.async_wait([self = shared_from_this()](ErrorCode error) {
            if (error || self->m_sseDone) return;
            const auto idle = std::chrono::steady_clock::now() - self->m_lastWrite;
            if (idle >= self->m_server.limits.streamKeepAlive) {
                self->m_sse->EnqueueComment("keep-alive");
            }
            self->ArmKeepAlive();
        });
    }

    void Flush() {
        if (m_writing || m_sseDone || !m_sse) return;
        m_frames.clear();
        if (!m_sse->Take(m_frames)) return Close();
        if (m_frames.empty() && !m_headPending) return;
        // The whole burst in one chunk, sent at once however many frames it holds.
        std::vector<net::const_buffer> buffers;
        if (m_headPending) buffers.push_back(net::buffer(m_out));
        if (!m_frames.empty()) {
            m_chunkLine = ChunkSizeLine(m_frames.size());
            static const std::string kCrLf = "\r\n";
            buffers.push_back(net::buffer(m_chunkLine));
            buffers.push_back(net::buffer(m_frames));
            buffers.push_back(net::buffer(kCrLf));
        }
        m_headPending = false;
        m_writing = true;
        net::async_write(m_stream, buffers, [self = shared_from_this()](ErrorCode error, size_t) {
            self->m_writing = false;
            if (error) return self->Close();
            self->m_lastWrite = std::chrono::steady_clock::now();
            self->Flush();
        });
    }

    void EndStream() {
        if (!m_sse || m_sseDone) return;
        // Set before the calls below, so a path that leads back here returns at once.
        m_sseDone = true;
        m_sse->Close();
        auto ended = std::move(m_sseEnded);
        m_sseEnded = nullptr;
        if (ended) ended();
    }

    beast::tcp_stream m_stream;
    HttpServer::Impl& m_server;
    net::steady_timer m_timer;
    uint64_t m_id = 0;
    std::atomic<bool> m_awaitingRequest{false};
    std::atomic<int64_t> m_awaitingSince{0};
    std::string m_remote;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    uint64_t m_requests = 0;
    bool m_keepAlive = false;
    bool m_head = false;
    bool m_drainAfter = false;
    size_t m_drained = 0;
    std::string m_out;
    std::string m_body;
    std::vector<std::shared_ptr<const std::string>> m_pieces;  // after m_body
    std::string m_scratch;
    std::ifstream m_file;
    uint64_t m_fileLeft = 0;

    std::shared_ptr<Stream> m_sse;
    std::function<void()> m_sseEnded;
    bool m_sseDone = false;
    bool m_headPending = false;
    bool m_writing = false;
    std::string m_chunkLine;
    std::string m_frames;  // the stream's frames being written
    std::chrono::steady_clock::time_point m_lastWrite;
};

uint64_t HttpServer::Impl::Register(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    const uint64_t id = ++nextConnection;
    // Stored as a weak pointer, so the table doesn't keep finished connections alive.
    connections.emplace(id, connection);
    return id;
}

void HttpServer::Impl::Forget(uint64_t id) {
    std::lock_guard lock(mutex);
    connections.erase(id);
}

void HttpServer::Impl::Accept() {
    acceptor->async_accept(net::make_strand(context), [this](ErrorCode error, tcp::socket socket) {
        if (stopping) return;
        if (IsOutOfResources(error)) {
            ShedIdleConnections();
            return BackOffAndAccept();
        }
        acceptBackoff = std::chrono::milliseconds(0);
        if (!error) {
            ErrorCode ignored;
            // Headers and body may go out in separate writes; never wait for a delayed ACK.
            socket.set_option(tcp::no_delay(true), ignored);
            auto connection = std::make_shared<Connection>(std::move(socket), *this);
            connection->Start(Register(connection));
        }
        Accept();
    });
}

// Waits a little longer after each failure in a row (10 ms doubling to a second), so that the
// pending connection is taken once a descriptor is free without burning the threads meanwhile.
void HttpServer::Impl::BackOffAndAccept() {
    acceptBackoff = std::clamp(acceptBackoff * 2, kFirstAcceptBackoff, kLongestAcceptBackoff);
    if (!acceptRetry) acceptRetry.emplace(context);
    acceptRetry->expires_after(acceptBackoff);
    acceptRetry->async_wait([this](ErrorCode error) {
        if (!error && !stopping) Accept();
    });
}

// Out of descriptors: the connections waiting longest for a request (half of those waiting) are
// closed, to make room for clients that are asking something. Event streams and requests in
// progress are kept.
void HttpServer::Impl::ShedIdleConnections() {
    std::vector<std::shared_ptr<Connection>> idle;
    {
        std::lock_guard lock(mutex);
        for (auto& [id, weak] : connections)
            if (auto connection = weak.lock(); connection && connection->AwaitingRequest())
                idle.push_back(std::move(connection));
    }
    if (idle.empty()) return;
    const size_t shed = (idle.size() + 1) / 2;
    std::partial_sort(
        idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(shed), idle.end(),
        [](const auto& a, const auto& b) { return a->AwaitingSince() < b->AwaitingSince(); });
    for (size_t i = 0; i < shed; ++i) idle[i]->ShedIfIdle();
}

HttpServer::HttpServer(const Router& router, HttpLimits limits,
                       std::function<void(HttpResponse&)> finish)
    : m_impl(std::make_unique<Impl>(router, limits, std::move(finish))) {}

HttpServer::~HttpServer() {
    Stop();
}

std::string HttpServer::Start(int port) {
    if (auto error = Listen(port); !error.empty()) return error;
    Serve();
    return {};
}

std::string HttpServer::Listen(int port) {
    auto& impl = *m_impl;
    ErrorCode error;
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port));
    impl.acceptor.emplace(impl.context);
    impl.acceptor->open(endpoint.protocol(), error);
    // Lets a restart reuse a port whose old connections linger; a live listener still refuses it.
    if (!error) impl.acceptor->set_option(net::socket_base::reuse_address(true), error);
    if (!error) impl.acceptor->bind(endpoint, error);
    if (!error) impl.acceptor->listen(net::socket_base::max_listen_connections, error);
    if (error) {
        impl.acceptor.reset();
        return "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error.message();
    }
    impl.port = impl.acceptor->local_endpoint().port();
    return {};
}

void HttpServer::Serve() {
    auto& impl = *m_impl;
    impl.stopping = false;
    impl.Accept();
    for (int i = 0; i < std::max(1, impl.limits.threads); ++i) {
        impl.threads.emplace_back([&impl] { impl.context.run(); });
    }
}

int HttpServer::Port() const {
    return m_impl->port;
}

// The handler owns the timer, which would otherwise be destroyed, and so cancelled, on return. The
// task runs on a server thread, and not at all if the server stops first.
void HttpServer::After(std::chrono::milliseconds delay, std::function<void()> task) {
    auto timer = std::make_shared<net::steady_timer>(m_impl->context, delay);
    timer->async_wait([timer, task = std::move(task)](ErrorCode error) {
        if (!error) task();
    });
}

// Must not be called from a server thread, which would have to join itself.
void HttpServer::Stop() {
    auto& impl = *m_impl;
    // Nothing to do when never started or already stopped, as when the destructor follows an
    // explicit Stop.
    if (impl.threads.empty()) return;
    impl.stopping = true;
    // Handlers that are running finish; queued ones stay in the context and don't run.
    impl.context.stop();
    for (auto& thread : impl.threads) thread.join();
    impl.threads.clear();
    ErrorCode ignored;
    if (impl.acceptor) impl.acceptor->close(ignored);
    // Gathered under the lock but released after it: dropping a last reference inside would run
    // Forget, which takes the same mutex, and deadlock.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(impl.mutex);
        for (auto& [id, weak] : impl.connections)
            if (auto connection = weak.lock()) open.push_back(std::move(connection));
    }
    for (auto& connection : open) connection->CloseNow();
}

}  // namespace Vantor::Emulator
