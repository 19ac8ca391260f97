// Emulator throughput on loopback, driven the way phones drive it: database writes from several
// keep-alive clients at once, each write delivered to 50 subscribed streams; callable calls; and
// sign-in mails. Each benchmark starts its own server on an ephemeral port.
#include "emulator/Server.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A catalogue index of `games` games whose addresses are templated the way the content folder's
// are (every media address starts with {{content}}).
std::string TemplatedCatalogue(int games) {
    // Each game carries 16 addresses: its icon, then five for each of the three languages (stream,
    // splash, three screenshots). With the one in baseUrl, 500 games give 8001 placeholders to
    // expand and 4000 games give 64001.
    std::string doc = R"({"indexVersion": 1, "baseUrl": "{{content}}/media/catalogue", "games": [)";
    for (int i = 0; i < games; ++i) {
        const std::string id = "game" + std::to_string(i);
        const std::string media = "{{content}}/media/catalogue/" + id;
        if (i) doc += ",";
        doc += R"({"id": ")" + id + R"(", "displayName": "Game )" + std::to_string(i) +
               R"(", "status": "live", "iconPath": ")" + media +
               R"(/icon.png", "gameTranslation": [)";
        for (const char* code : {"en", "fr", "es"}) {
            // The comparison goes through std::string so that it compares text, not pointers. "en"
            // comes first and takes no comma, which keeps the array valid JSON; a new first
            // language would have to change this test too.
            doc += std::string(code == std::string("en") ? "" : ",") + R"({"languageCode": ")" +
                   code + R"(", "title": ")" + id + R"(", "videoStreamUrl": ")" + media +
                   R"(/v.mp4", "videoSplashUrl": ")" + media + R"(/s.mp4", "screenshotPaths": [")" +
                   media + R"(/1.jpg", ")" + media + R"(/2.jpg", ")" + media + R"(/3.jpg"]})";
        }
        doc += "]}";
    }
    return doc + "]}";
}

class BenchServer {
  public:
    // With `catalogueGames`, the content folder holds a catalogue of that many games, served as a
    // config default the way the real settings do.
    explicit BenchServer(int catalogueGames = 0) {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vantor-emulator-bench-XXXXXX";
        m_root = mkdtemp(pattern);
        std::string defaults;
        if (catalogueGames > 0) {
            std::filesystem::create_directories(m_root / "catalogue");
            std::ofstream(m_root / "catalogue" / "index.json")
                << TemplatedCatalogue(catalogueGames);
            // The text starts with a comma because it is spliced in after the last setting, before
            // the closing brace. With no catalogue it stays empty and the object is still valid.
            defaults = R"(, "config.defaults": {"vozedo_index": "@catalogue/index.json"})";
        }
        // The temporary stream is destroyed at the end of the statement, so the settings are
        // flushed and closed before Start is given their path.
        std::ofstream(m_root / "settings.json")
            << R"({"geoip.secret": "YmVuY2gtc2VjcmV0LWdlb2lwMTI=", "auth.rate_limit.max_sends": 1000000,
                   "auth.password_iterations": 1000)"
            << defaults << "}";
        Vantor::Emulator::Options options;
        options.dataDir = m_root / "data";
        options.contentDir = m_root;
        options.settingsFile = m_root / "settings.json";
        m_base = m_server.Start(options).baseUrl;
    }
    // The server is stopped before its folder is removed, so it is not left running over deleted
    // data. The error_code overload keeps a failed removal from throwing out of the destructor.
    ~BenchServer() {
        m_server.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    const std::string& Base() const { return m_base; }
    int Port() const { return std::stoi(m_base.substr(m_base.rfind(':') + 1)); }

    // Signs a user in by e-mail link; returns {uid, idToken}.
    std::pair<std::string, std::string> SignIn(const std::string& email) {
        httplib::Client client(m_base);
        client.Post("/functions/sendLinkEmail",
                    nlohmann::json({{"data", {{"email", email}}}}).dump(), "application/json");
        // The link is read from the server object in this process instead of a mailbox. Post
        // returns only after the request has ended, which is why the mail is looked up here and
        // not earlier.
        const auto link = m_server.LatestMail(email)->link;
        const auto answer = nlohmann::json::parse(
            client
                .Post("/auth/signInWithEmailLink",
                      nlohmann::json({{"email", email}, {"link", link}}).dump(), "application/json")
                ->body);
        return {answer["user"]["uid"], answer["idToken"]};
    }

  private:
    std::filesystem::path m_root;
    Vantor::Emulator::Server m_server;
    std::string m_base;
};

// Returns a connected blocking socket that the caller must close, or -1 when the connection could
// not be made.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without TCP_NODELAY the kernel may hold back a small request until earlier data is
    // acknowledged, and the figures would then include that delay.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Many phones, each with its event stream and a keep-alive connection for its writes, driven by
// one thread so that the phones cost little next to the server. A round: every phone writes its
// own counter `writes` times, one request after the other, and every stream counts the change
// events it receives.
class Phones {
  public:
    // Sets everything up on the calling thread and starts the driver last, so Drive never sees a
    // half-built phone. A phone that fails to connect is left out of epoll, so its stream id stays
    // empty and StreamIds waits out its full time limit.
    Phones(int port, std::string token, std::string path, int count)
        : m_token(std::move(token)), m_path(std::move(path)) {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        const std::string hello =
            "GET /stream HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + m_token + "\r\n\r\n";
        // The vector gets its final size before any address is taken. The End pointers given to
        // epoll and the back pointers to Phone would dangle if it grew later.
        m_phones.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto& phone = m_phones[static_cast<size_t>(i)];
            phone.index = i;
            phone.stream.fd = Connect(port);
            phone.writer.fd = Connect(port);
            phone.stream.phone = phone.writer.phone = &phone;
            phone.writer.isWriter = true;
            if (phone.stream.fd < 0 || phone.writer.fd < 0) continue;
            ::send(phone.stream.fd, hello.data(), hello.size(), MSG_NOSIGNAL);
            for (auto* end : {&phone.stream, &phone.writer}) {
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.ptr = end;
                ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, end->fd, &event);
            }
        }
        m_thread = std::thread([this] { Drive(); });
    }
    ~Phones() {
        // The driver uses the sockets and the epoll descriptor until it leaves its loop, so it is
        // joined before any of them is closed.
        m_closing = true;
        m_thread.join();
        for (auto& phone : m_phones) {
            ::close(phone.stream.fd);
            ::close(phone.writer.fd);
        }
        ::close(m_epoll);
    }

    // The stream ids, once every stream said hello (an empty one when a stream did not).
    std::vector<std::string> StreamIds() {
        // Drive fills in the ids under the same mutex. The wait's result is not used: after ten
        // seconds the list is returned as it stands, one entry per phone in order.
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::all_of(m_phones.begin(), m_phones.end(),
                               [](const Phone& p) { return !p.streamId.empty(); });
        });
        std::vector<std::string> ids;
        for (const auto& phone : m_phones) ids.push_back(phone.streamId);
        return ids;
    }

    // Runs one round; false when it did not complete in time or a write failed.
    bool Round(int writes) {
        // The lock is held from here until the wait releases it, so the driver sees the new
        // target, the write counts and the wake flag together or not at all.
        std::unique_lock lock(m_mutex);
        // Every stream should see every phone's writes, so the target for each stream grows by
        // writes times phones: 100 writes from 50 phones add 5000. The target and the counts run
        // on across rounds, so after the second round each stream must have reached 10000.
        m_expectedChanges += static_cast<int64_t>(writes) * static_cast<int64_t>(m_phones.size());
        for (auto& phone : m_phones) phone.writesLeft = writes;
        m_roundOpen = true;
        // The calling thread sends nothing itself. The driver starts each phone's first write when
        // it sees this flag, and later writes follow from the answers.
        m_wake = true;
        // A failure ends the wait at once instead of using up the 60 seconds. Otherwise both
        // conditions are needed, because a write can be answered before its change has reached all
        // the streams, or the other way round.
        const bool done = m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return m_failures > 0 || (Writing() == 0 && Delivered());
        });
        m_roundOpen = false;
        return done && m_failures == 0;
    }

  private:
    struct Phone;
    struct End {
        int fd = -1;
        Phone* phone = nullptr;
        bool isWriter = false;
        std::string buffer;
    };
    struct Phone {
        int index = 0;
        End stream;
        End writer;
        std::string streamId;
        // Change events counted since the phone was made, never reset between rounds; compared
        // with m_expectedChanges.
        int64_t changes = 0;
        // Writes of this round not yet sent. It drops on sending, not on the answer, so zero does
        // not mean the phone has finished.
        int writesLeft = 0;
        bool waiting = false;  // a write is answered when its response arrives
        int64_t value = 0;
    };

    // Counts the phones still busy. The last write leaves writesLeft at 0 while its answer is
    // pending, so waiting has to be tested as well.
    int Writing() const {
        int writing = 0;
        for (const auto& phone : m_phones) writing += phone.writesLeft > 0 || phone.waiting;
        return writing;
    }
    bool Delivered() const {
        return std::all_of(m_phones.begin(), m_phones.end(),
                           [&](const Phone& p) { return p.changes >= m_expectedChanges; });
    }

    void SendWrite(Phone& phone) {
        // The value goes up with each write, so no write repeats the one before it. With the path
        // /requests/abc, phone 3 first sends {"updates":{"/requests/abc/p3":1}}. The caller must
        // hold m_mutex.
        const std::string body = R"({"updates":{")" + m_path + "/p" + std::to_string(phone.index) +
                                 R"(":)" + std::to_string(++phone.value) + "}}";
        const std::string request =
            "PATCH /db HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + m_token +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        --phone.writesLeft;
        phone.waiting = true;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole benchmark process.
        if (::send(phone.writer.fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) ++m_failures;
    }

    // Takes whole responses from the writer's buffer; sends the next write after each.
    void OnWriterData(Phone& phone) {
        auto& buffer = phone.writer.buffer;
        while (true) {
            const auto end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) return;
            const auto lengthAt = buffer.find("Content-Length: ");
            // The name and its space take 16 characters, so the number starts there. The header
            // counts only if it lies before the blank line; with npos, or a match inside the body,
            // the length is 0.
            const size_t length =
                lengthAt < end ? std::stoul(buffer.substr(lengthAt + 16, end - lengthAt - 16)) : 0;
            // An incomplete body leaves the buffer untouched, and the head is parsed again when
            // more data arrives.
            if (buffer.size() < end + 4 + length) return;
            if (buffer.rfind("HTTP/1.1 200", 0) != 0) ++m_failures;
            buffer.erase(0, end + 4 + length);
            // Cleared before the next send, because SendWrite sets it again. Each writer therefore
            // has at most one request outstanding.
            phone.waiting = false;
            if (phone.writesLeft > 0) SendWrite(phone);
        }
    }

    void OnStreamData(Phone& phone) {
        // The mark is 13 characters long and at most 12 are kept after a read. A mark split
        // between reads can thus be completed, while one already counted is never kept whole and
        // counted twice.
        static constexpr std::string_view kMark = "event: change";
        auto& text = phone.stream.buffer;
        for (size_t at = text.find(kMark); at != std::string::npos;
             at = text.find(kMark, at + kMark.size())) {
            ++phone.changes;
        }
        if (phone.streamId.empty()) {
            const auto at = text.find("\"streamId\":\"");
            const auto end = at == std::string::npos ? at : text.find('"', at + 12);
            if (end != std::string::npos) phone.streamId = text.substr(at + 12, end - at - 12);
        }
        // A mark cut at the read's end is counted with the next read.
        text.erase(0, text.size() - std::min(text.size(), kMark.size() - 1));
    }

    // The driver's loop: start the writes of a new round, wait for sockets, then handle the whole
    // batch under the lock. The lock is free during epoll_wait, which is when Round can get in to
    // open a round or check its condition.
    void Drive() {
        // 50 phones have 100 sockets, so 128 slots let a single wait report all of them.
        std::vector<epoll_event> events(128);
        std::vector<char> buffer(256 * 1024);
        while (!m_closing) {
            {
                std::lock_guard lock(m_mutex);
                if (m_wake) {
                    m_wake = false;
                    for (auto& phone : m_phones)
                        if (phone.writesLeft > 0 && !phone.waiting) SendWrite(phone);
                }
            }
            // The one-millisecond limit is what makes an idle driver notice m_wake and m_closing,
            // since neither of them wakes epoll.
            const int ready =
                ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 1);
            std::lock_guard lock(m_mutex);
            for (int i = 0; i < ready; ++i) {
                auto& end = *static_cast<End*>(events[static_cast<size_t>(i)].data.ptr);
                const ssize_t n = ::recv(end.fd, buffer.data(), buffer.size(), 0);
                // A closed or failed socket would be reported ready on every wait, so it is taken
                // out of epoll. Only a lost writer counts as a failure; a lost stream shows up as
                // missing changes when the round times out.
                if (n <= 0) {
                    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, end.fd, nullptr);
                    if (end.isWriter) ++m_failures;
                    continue;
                }
                end.buffer.append(buffer.data(), static_cast<size_t>(n));
                if (end.isWriter) {
                    OnWriterData(*end.phone);
                } else {
                    OnStreamData(*end.phone);
                }
            }
            if (ready > 0) m_changed.notify_all();
        }
    }

    const std::string m_token;
    const std::string m_path;
    int m_epoll = -1;
    std::vector<Phone> m_phones;
    std::thread m_thread;
    // Atomic because the loop condition reads it without holding m_mutex.
    std::atomic<bool> m_closing{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_expectedChanges = 0;
    // Never reset, so after one failed write every later round returns false too.
    int64_t m_failures = 0;
    bool m_roundOpen = false;
    bool m_wake = false;
};

constexpr int kPhones = 50;
constexpr int kWritesPerPhonePerRound = 100;

// 50 phones, each subscribed to the same node and writing its own value under it with its own
// keep-alive connection. items_per_second: writes answered and delivered to all 50 streams (an
// iteration ends when every stream has every change of its round).
void BM_DatabaseWritesWith50Subscribers(benchmark::State& state) {
    // The server is declared before the clients, so it is destroyed after them: the phones close
    // their connections while it is still running.
    BenchServer server;
    const auto [uid, token] = server.SignIn("bench@example.com");
    const std::string path = "/requests/" + uid;
    httplib::Client client(server.Base());
    Phones phones(server.Port(), token, path, kPhones);
    // The subscription address contains the stream's id, so every stream has to be open and
    // greeted before this loop can subscribe it.
    for (const auto& streamId : phones.StreamIds()) {
        const auto answer = client.Post("/stream/" + streamId + "/subscribe",
                                        nlohmann::json({{"subId", "s"}, {"path", path}}).dump(),
                                        "application/json");
        if (!answer || answer->status != 200) {
            state.SkipWithError("cannot subscribe");
            return;
        }
    }
    for (auto _ : state) {
        if (!phones.Round(kWritesPerPhonePerRound)) {
            state.SkipWithError("a write failed or a stream missed changes");
            return;
        }
    }
    // An iteration is a full round of 50 × 100 = 5000 writes, which means 250000 delivered events.
    const auto writes = state.iterations() * kPhones * kWritesPerPhonePerRound;
    state.SetItemsProcessed(writes);
    state.counters["events_delivered"] =
        benchmark::Counter(static_cast<double>(writes * kPhones), benchmark::Counter::kIsRate);
}
// The server and the driver work on other threads while this one sleeps, so wall time is measured;
// this thread's CPU time would show almost nothing.
BENCHMARK(BM_DatabaseWritesWith50Subscribers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_CallableCalls(benchmark::State& state) {
    BenchServer server;
    const auto [uid, token] = server.SignIn("calls@example.com");
    httplib::Client client(server.Base());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    const std::string body =
        nlohmann::json({{"data",
                         {{"user_id", uid},
                          {"user_state", "corvane"},
                          {"user_status", 2},
                          {"last_connection", "2024-05-01T10:20:30.1234567Z"}}}})
            .dump();
    for (auto _ : state) {
        const auto result =
            client.Post("/functions/updateUserPresence", headers, body, "application/json");
        if (!result || result->status != 200) state.SkipWithError("call failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallableCalls)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_SignInEmails(benchmark::State& state) {
    BenchServer server;
    httplib::Client client(server.Base());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    // Counted up before use, so each iteration mails a new address: user1, user2 and so on.
    int64_t n = 0;
    for (auto _ : state) {
        const std::string body =
            nlohmann::json({{"data", {{"email", "user" + std::to_string(++n) + "@example.com"}}}})
                .dump();
        const auto result = client.Post("/functions/sendLinkEmail", body, "application/json");
        if (!result || result->status != 200) state.SkipWithError("send failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignInEmails)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// One keep-alive connection that reads each answer into the same buffer: the client side costs a
// read per byte and nothing more, so the figure is the server's.
class PlainGetter {
  public:
    PlainGetter(int port, std::string encoding)
        : m_fd(Connect(port)), m_encoding(std::move(encoding)) {}
    ~PlainGetter() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // The destructor closes the socket, so a copy would close the same descriptor a second time.
    PlainGetter(const PlainGetter&) = delete;
    PlainGetter& operator=(const PlainGetter&) = delete;

    // The status and the body of GET `path`; status 0 when the connection failed. The body's
    // buffer keeps its size between calls (no clearing of megabytes per answer).
    int Get(const std::string& path, std::vector<char>& body) {
        const std::string request = "GET " + path +
                                    " HTTP/1.1\r\nHost: bench\r\nAccept-Encoding: " + m_encoding +
                                    "\r\n\r\n";
        if (m_fd < 0 || ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) return 0;
        size_t headEnd = std::string::npos;
        // Reads may run past the head, so m_pending can already hold the start of the body when
        // this loop ends.
        while ((headEnd = m_pending.find("\r\n\r\n")) == std::string::npos)
            if (!Receive()) return 0;
        const std::string head = m_pending.substr(0, headEnd);
        m_pending.erase(0, headEnd + 4);
        const size_t lengthAt = head.find("Content-Length: ");
        // Twelve characters are the length of "HTTP/1.1 200", which the status lookup at the end
        // relies on. An answer without a Content-Length also gives 0, as its end could not be
        // found.
        if (head.size() < 12 || lengthAt == std::string::npos) return 0;
        const size_t length = std::stoul(head.substr(lengthAt + 16));
        // The buffer only grows, so after a shorter answer it still has old bytes at its end.
        // Callers must use Length(), not body.size().
        if (body.size() < length) body.resize(length);
        // Moves over the body bytes that came with the head; the rest is received straight into
        // the caller's buffer. If one read of 16384 bytes holds a 200-byte head and its 4-byte
        // separator, 16180 bytes are copied here.
        size_t have = std::min(length, m_pending.size());
        std::copy_n(m_pending.begin(), have, body.begin());
        m_pending.erase(0, have);
        m_length = length;
        m_gzip = head.find("Content-Encoding: gzip") != std::string::npos;
        while (have < length) {
            const ssize_t got = ::recv(m_fd, body.data() + have, length - have, 0);
            if (got <= 0) return 0;
            have += static_cast<size_t>(got);
        }
        return std::stoi(head.substr(9, 3));
    }
    size_t Length() const { return m_length; }
    bool Gzipped() const { return m_gzip; }

  private:
    bool Receive() {
        char chunk[16384];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        m_pending.append(chunk, static_cast<size_t>(got));
        return true;
    }
    int m_fd;
    std::string m_encoding;
    std::string m_pending;
    size_t m_length = 0;
    bool m_gzip = false;
};

std::string Gunzip(std::string_view data) {
    z_stream stream{};
    // 31 is 15 for the largest window plus 16, which makes zlib expect a gzip header and trailer.
    if (inflateInit2(&stream, 31) != Z_OK) return {};
    std::string out;
    char chunk[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int code = Z_OK;
    // Each pass fills at most one chunk. Input that is cut short or damaged ends the loop with a
    // code other than Z_STREAM_END, and the result is then an empty string instead of partial
    // text.
    while (code == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        code = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    return code == Z_STREAM_END ? out : std::string();
}

// Remote config with the catalogue index as one of its values, as the app fetches it at start
// (its client takes gzip; BM_ConfigFetchUncompressed asks for the text as is). "first_fetch_ms"
// is the first fetch after the server started (the templated text expanded, and compressed);
// "json_bytes" is the text the app reads, "body_bytes" what travels.
void ConfigFetch(benchmark::State& state, const std::string& encoding) {
    BenchServer server(static_cast<int>(state.range(0)));
    PlainGetter client(server.Port(), encoding);
    std::vector<char> body;
    // The connection is already open at this point, so the first fetch's time does not include
    // connecting.
    const auto begin = std::chrono::steady_clock::now();
    const int firstStatus = client.Get("/config", body);
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    // The view points into body, which the next Get overwrites, so it is used only for the checks
    // before the loop.
    const std::string_view sent(body.data(), client.Length());
    const std::string first = client.Gzipped() ? Gunzip(sent) : std::string(sent);
    // The unexpanded text has "{{content}}/media", which does not contain "/content/media", so a
    // template served as it is fails this test.
    if (firstStatus != 200 || first.find("/content/media") == std::string::npos ||
        !nlohmann::json::accept(first)) {
        state.SkipWithError("the config was not served expanded");
        return;
    }
    state.counters["json_bytes"] = static_cast<double>(first.size());
    const size_t firstBytes = client.Length();
    size_t bytes = 0;
    for (auto _ : state) {
        if (client.Get("/config", body) != 200) {
            state.SkipWithError("fetch failed");
            break;
        }
        bytes += client.Length();
    }
    // These are bytes on the wire, so the gzip and identity rates do not compare as amounts of
    // JSON; json_bytes gives the size of the text.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["first_fetch_ms"] = firstMs;
    state.counters["body_bytes"] = static_cast<double>(firstBytes);
}
void BM_ConfigFetch(benchmark::State& state) {
    ConfigFetch(state, "gzip");
}
BENCHMARK(BM_ConfigFetch)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ConfigFetchUncompressed(benchmark::State& state) {
    ConfigFetch(state, "identity");
}
BENCHMARK(BM_ConfigFetchUncompressed)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
