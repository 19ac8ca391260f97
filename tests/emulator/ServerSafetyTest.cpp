// What the server must survive and refuse: oversized and deeply nested bodies, a second server on
// the same folder or port, clients that vanish; what it must keep: private files, data from an
// older version, events that carry the change.
#include "EmulatorFixture.h"
#include "emulator/Store.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Vantor::Emulator::Testing {
namespace {

using nlohmann::json;

// A plain blocking socket to the server, for requests no HTTP client library sends.
class RawConnection {
  public:
    // A failed connect does not throw; Connected() reports it. The ten-second timeouts turn a
    // server that stays silent into a failed read or send, where a blocking socket would hang the
    // test run.
    explicit RawConnection(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { Close(); }
    // Resetting the descriptor makes a second call harmless. Without it, the destructor after an
    // explicit Close could close an unrelated file that got the same number meanwhile.
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool Connected() const { return m_connected; }
    // send may take only part of the text, so the loop continues from the first unsent byte.
    // MSG_NOSIGNAL matters because the server may close while the test still sends: that gives
    // false here, where SIGPIPE would end the whole test process.
    bool Send(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads until `marker` shows up, the peer closes, or the read times out.
    std::string ReadUntil(const std::string& marker) {
        // The result holds everything received, including bytes after the marker. After a close or
        // a timeout it is whatever came before, possibly nothing, so callers have to check the
        // text itself.
        std::string text;
        char buffer[4096];
        while (text.find(marker) == std::string::npos) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    int fd() const { return m_fd; }

  private:
    int m_fd = -1;
    bool m_connected = false;
};

class ServerSafetyTest : public EmulatorTest {
  protected:
    // Takes the digits after the last colon, so a base address ending in ":8080" gives 8080. The
    // last colon is needed because the scheme has one as well.
    int Port() const { return std::stoi(m_base.substr(m_base.rfind(':') + 1)); }
    bool Healthy() { return Request("GET", "/health").status == 200; }
};

TEST_F(ServerSafetyTest, BodiesOverTheLimitAreRefusedWhileReading) {
    // Chunked: the length is not announced, so the limit holds while the chunks arrive.
    {
        RawConnection connection(Port());
        ASSERT_TRUE(connection.Connected());
        std::string request =
            "POST /functions/sendLinkEmail HTTP/1.1\r\nHost: test\r\nContent-Type: "
            "application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Forty chunks of 65536 bytes make 2621440 bytes in all. Each goes out behind its length
        // in hexadecimal, here "10000", and is followed by a line break, as chunked encoding
        // demands.
        const std::string chunk(64 * 1024, 'a');
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        bool sent = connection.Send(request);
        // The server may answer and close before all chunks are out, so a failed send ends the
        // loop without failing the test. The closing empty chunk is sent only if everything before
        // it went through.
        for (int i = 0; i < 40 && sent; ++i) sent = connection.Send(size + chunk + "\r\n");
        if (sent) connection.Send("0\r\n\r\n");
        const auto answer = connection.ReadUntil("\r\n\r\n");
        // rfind with position 0 can match only at the start, which makes this a prefix test on the
        // status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 80);
    }
    // Announced: refused before the body is read.
    {
        RawConnection connection(Port());
        // Only the headers are sent and the body never follows. A server that waited for the
        // announced bytes would leave the read below to time out with no status line.
        connection.Send(
            "POST /functions/sendLinkEmail HTTP/1.1\r\nHost: test\r\nContent-Length: "
            "5000000\r\n\r\n");
        const auto answer = connection.ReadUntil("\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 80);
    }
    // Huge headers and garbage get an answer too, and the server goes on.
    {
        RawConnection connection(Port());
        // The single header value is 65536 bytes long, and the answer must name the headers as the
        // problem: 431, not the 413 for bodies.
        connection.Send("GET /health HTTP/1.1\r\nX-Big: " + std::string(64 * 1024, 'x') +
                        "\r\n\r\n");
        EXPECT_EQ(connection.ReadUntil("\r\n\r\n").rfind("HTTP/1.1 431", 0), 0u);
    }
    {
        RawConnection connection(Port());
        connection.Send("NOT HTTP AT ALL\r\n\r\n");
        EXPECT_EQ(connection.ReadUntil("\r\n\r\n").rfind("HTTP/1.1 400", 0), 0u);
    }
    // Asked on a new connection after all four bad requests, so it shows that none of them took
    // the server down.
    EXPECT_TRUE(Healthy());
}

TEST_F(ServerSafetyTest, DeeplyNestedBodiesAreRefused) {
    const auto session = SignIn("na@example.com");
    // Builds `depth` opening brackets and as many closing ones: nested(3) is "[[[]]]", which is
    // valid JSON at any depth.
    auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '[') +
               std::string(static_cast<size_t>(depth), ']');
    };
    httplib::Client client(m_base);
    const httplib::Headers headers = {{"Authorization", "Bearer " + session.idToken}};
    const std::string path = "/requests/" + session.uid + "/deep";
    // The body is about 200000 bytes and valid JSON. The expected 400, where the size limit
    // answers 413, shows that it is the depth that is refused.
    const auto deep =
        client.Patch("/db", headers, R"({"updates": {")" + path + R"(": )" + nested(100000) + "}}",
                     "application/json");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->status, 400);
    // Twenty arrays inside the two enclosing objects are still accepted, so the limit leaves room
    // for ordinary nested data.
    const auto fine =
        client.Patch("/db", headers, R"({"updates": {")" + path + R"(": )" + nested(20) + "}}",
                     "application/json");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->status, 200);
    // Brackets inside strings do not count.
    const auto text = client.Patch("/db", headers,
                                   R"({"updates": {")" + path + R"(": ")" + nested(200) + R"("}})",
                                   "application/json");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->status, 200);
}

TEST_F(ServerSafetyTest, ASecondServerOnTheSameFolderOrPortIsRefused) {
    // The same object is started three times. A refused Start must therefore leave nothing behind
    // that would stop a later one from succeeding.
    Server second;
    Options options;
    options.dataDir = m_root / "data";
    options.contentDir = m_root / "content";
    options.settingsFile = m_root / "settings.json";
    const auto sameFolder = second.Start(options);
    EXPECT_FALSE(sameFolder.ok);
    EXPECT_NE(sameFolder.error.find("in use by another vantor-backend"), std::string::npos)
        << sameFolder.error;

    // A folder of its own gets the second server past the folder check, so the port is the only
    // thing left to clash.
    options.dataDir = m_root / "other-data";
    options.port = Port();
    const auto samePort = second.Start(options);
    EXPECT_FALSE(samePort.ok);
    EXPECT_NE(samePort.error.find("cannot listen on 127.0.0.1:" + std::to_string(Port())),
              std::string::npos)
        << samePort.error;
    EXPECT_TRUE(Healthy());

    // Once the first one stops, the folder is free again.
    m_server.Stop();
    options.dataDir = m_root / "data";
    // Port 0 lets the system choose a free port, so this start depends on the folder alone.
    options.port = 0;
    EXPECT_TRUE(second.Start(options).ok);
    second.Stop();
}

TEST_F(ServerSafetyTest, DataFilesAreOnlyTheOwners) {
    const auto session = SignIn("fa@example.com");
    // A write before the check makes sure the files are looked at after the database has been
    // used, not just created.
    Request("PATCH", "/db", {{"updates", {{"/requests/" + session.uid + "/x", 1}}}},
            session.idToken);
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_root / "data")) {
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        // The mask drops the file type bits from st_mode. What remains must be exactly read and
        // write for the owner.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
        ++checked;
    }
    // Without a minimum count the loop would also pass on an empty folder, having checked nothing.
    EXPECT_GE(checked, 4);  // the database, its journal, the admin key and address, the lock
    struct stat folder {};
    ASSERT_EQ(::stat((m_root / "data").c_str(), &folder), 0);
    // Only the bits for group and others are tested here. The owner's own bits are left open,
    // since a folder needs the execute bit to be entered: 0700 passes.
    EXPECT_EQ(folder.st_mode & 0077, 0u);
}

// A phone whose process dies: its system closes the socket, the server runs the armed writes.
TEST_F(ServerSafetyTest, OnDisconnectRunsWhenTheClientProcessIsKilled) {
    // With keep-alives far apart, only noticing the closed socket itself runs the writes in time.
    WriteSettings({{"stream.keepalive_ms", 600000}});
    // The interval of 600000 ms is ten minutes. The settings are written before the restart so
    // that the new server starts with them.
    RestartServer();
    const auto alice = SignIn("ka@example.com");
    const std::string status = "/users/" + alice.uid + "/user_status";
    // The status starts at 0, so the 1 from the armed write is a real change that the watcher gets
    // told about.
    ASSERT_EQ(Request("PATCH", "/db", {{"updates", {{status, 0}}}}, alice.idToken).status, 200);
    SseClient watcher(m_base, alice.idToken);
    ASSERT_EQ(
        Post("/stream/" + watcher.StreamId() + "/subscribe", {{"subId", "w"}, {"path", status}})
            .status,
        200);

    // The child has the stream but the test needs its id, so the child copies the raw stream text
    // into this pipe.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Worked out before the fork because Port() builds a string and may allocate memory, which the
    // child must not do.
    const int port = Port();
    // The server's threads run in this process, and the child gets a copy of the calling thread
    // only. A lock that another thread holds at this moment, such as the allocator's, would stay
    // locked in the child for good.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here: hold a stream open and copy what it says.
        ::close(pipeFds[0]);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // _exit leaves without running destructors or exit handlers. The child holds copies of the
        // fixture and the server, and a normal exit could run their cleanup a second time.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
        const char request[] = "GET /stream HTTP/1.1\r\nHost: test\r\n\r\n";
        // The size is reduced by one to leave out the terminating zero, which is not part of the
        // request.
        if (::write(fd, request, sizeof request - 1) < 0) _exit(1);
        char buffer[1024];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0 || ::write(pipeFds[1], buffer, static_cast<size_t>(n)) < 0) _exit(0);
        }
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the writing end, so read returns 0 once the child is gone.
    // With that copy open, a child that failed early would leave the loop below waiting forever.
    std::string seen;
    char buffer[1024];
    // The marker is 12 characters long, so the search for the closing quote starts right behind
    // it. Waiting for that quote as well matters because a read may end in the middle of the id.
    while (seen.find("\"streamId\":\"") == std::string::npos ||
           seen.find('"', seen.find("\"streamId\":\"") + 12) == std::string::npos) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    const auto start = seen.find("\"streamId\":\"") + 12;
    // Takes the text between the marker and the next quote: from "streamId":"ab" it is ab.
    const std::string streamId = seen.substr(start, seen.find('"', start) - start);
    ASSERT_FALSE(streamId.empty());
    // The loop stopped as soon as the id was complete, so these lines must have arrived by then,
    // with the stream's first event.
    EXPECT_NE(seen.find("retry: "), std::string::npos);
    EXPECT_NE(seen.find("id: 1\n"), std::string::npos);
    // The child opened its stream without a token. It is signed in from here, before the write is
    // armed on a path under alice's own user.
    ASSERT_EQ(Post("/stream/" + streamId + "/auth", {{"idToken", alice.idToken}}).status, 200);
    ASSERT_EQ(Post("/stream/" + streamId + "/onDisconnect",
                   {{"path", status}, {"op", "set"}, {"value", 1}})
                  .status,
              200);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The test itself only ever wrote 0 to this path, so a 1 can come from nowhere but the armed
    // write. SIGKILL cannot be caught, so the child had no chance to end the stream in an orderly
    // way.
    EXPECT_TRUE(watcher.WaitForValue("w", 1));
}

// Stop ends every connection, streams and idle keep-alive ones alike, and the armed writes run.
TEST_F(ServerSafetyTest, StopClosesEveryConnection) {
    WriteSettings({{"stream.keepalive_ms", 600000}, {"server.keepalive_timeout_seconds", 600}});
    // With ten minutes for both the stream's keep-alive and the idle timeout, neither connection
    // would run out by itself during the test.
    RestartServer();
    const auto alice = SignIn("sa@example.com");
    const std::string status = "/users/" + alice.uid + "/user_status";
    auto stream = std::make_unique<SseClient>(m_base, alice.idToken);
    const auto streamId = stream->StreamId();
    ASSERT_EQ(Post("/stream/" + streamId + "/onDisconnect",
                   {{"path", status}, {"op", "set"}, {"value", 1}})
                  .status,
              200);
    RawConnection idle(Port());
    // One complete request, after which an HTTP/1.1 connection stays open. That makes it idle, not
    // half-used, when Stop is called.
    idle.Send("GET /health HTTP/1.1\r\nHost: test\r\n\r\n");
    EXPECT_NE(idle.ReadUntil("\"ok\"").find("200"), std::string::npos);

    m_server.Stop();
    // Both peers see their connection end.
    EXPECT_TRUE(stream->WaitForEnd());
    char byte;
    EXPECT_LE(::recv(idle.fd(), &byte, 1, 0), 0);
    StartServer();
    // Read from a newly started server, so the armed write must have reached the data folder
    // before Stop was done. The token from before the stop is still accepted.
    EXPECT_EQ(Request("GET", "/db" + status, nullptr, alice.idToken).body["value"], 1);
}

TEST_F(ServerSafetyTest, ChangeEventsCarryThePathAndValue) {
    const auto user = SignIn("ca@example.com");
    const std::string inbox = "/requests/" + user.uid;
    // The two streams watch different depths of one tree: the first the whole inbox, the second a
    // single leaf two levels below it. The same writes must therefore give each of them different
    // events.
    SseClient first(m_base, user.idToken);
    SseClient second(m_base, user.idToken);
    ASSERT_EQ(Post("/stream/" + first.StreamId() + "/subscribe", {{"subId", "a"}, {"path", inbox}})
                  .status,
              200);
    ASSERT_EQ(Post("/stream/" + second.StreamId() + "/subscribe",
                   {{"subId", "b"}, {"path", inbox + "/x/y"}})
                  .status,
              200);
    auto update = [&](const json& updates) {
        return Request("PATCH", "/db", {{"updates", updates}}, user.idToken).status;
    };
    ASSERT_EQ(update({{inbox + "/x/y", 1}, {inbox + "/z", "z"}}), 200);
    ASSERT_EQ(update({{inbox + "/z", "z"}}), 200);  // no change: no event
    ASSERT_EQ(update({{inbox + "/x", {{"y", 2}, {"w", 3}}}}), 200);
    // Waiting for the final values comes first. Counting the events straight after the writes
    // could miss some that are still on their way.
    ASSERT_TRUE(first.WaitForValue("a", {{"x", {{"y", 2}, {"w", 3}}}, {"z", "z"}}));
    ASSERT_TRUE(second.WaitForValue("b", 2));

    const auto firstChanges = first.Changes();
    // Three writes give two events, since the middle one set /z to the value it already had. Both
    // paths of the first write share one event.
    ASSERT_EQ(firstChanges.size(), 2u);
    EXPECT_EQ(firstChanges[0].data,
              json({{"changes", json::array({{{"path", inbox + "/x/y"}, {"value", 1}},
                                             {{"path", inbox + "/z"}, {"value", "z"}}})}}));
    // The write replaced /x as a whole, so it is reported as one change at the written path and
    // not as one for each leaf. The key order does not matter: json objects compare by content.
    EXPECT_EQ(firstChanges[1].data,
              json({{"changes",
                     json::array({{{"path", inbox + "/x"}, {"value", {{"w", 3}, {"y", 2}}}}})}}));
    // Below a write, a subscriber is told its own path's new value, and only what it can see.
    const auto secondChanges = second.Changes();
    ASSERT_EQ(secondChanges.size(), 2u);
    // The first write also touched /z, which lies outside this subscription and must not appear
    // here.
    EXPECT_EQ(secondChanges[0].data,
              json({{"changes", json::array({{{"path", inbox + "/x/y"}, {"value", 1}}})}}));
    // The write was made one level higher, at /x with an object. This subscriber gets only the 2
    // found under its own path and hears nothing of `w`.
    EXPECT_EQ(secondChanges[1].data,
              json({{"changes", json::array({{{"path", inbox + "/x/y"}, {"value", 2}}})}}));
}

TEST_F(ServerSafetyTest, LargeWritesAndTheOlderWholeTreeAreStoredPerPath) {
    const auto user = SignIn("la@example.com");
    const std::string inbox = "/t";
    json updates = json::object();
    // All 20000 leaves go into a single write, so the restart below has to read back a tree of
    // many separate entries.
    for (int i = 0; i < 20000; ++i) updates[inbox + "/k" + std::to_string(i)] = i;
    ASSERT_EQ(Request("PATCH", "/db", {{"updates", updates}}, user.idToken).status, 200);
    // A leaf that becomes a node, and a node that becomes a leaf, survive a restart as written.
    ASSERT_EQ(
        Request("PATCH", "/db", {{"updates", {{inbox + "/k1/deeper", true}}}}, user.idToken).status,
        200);
    ASSERT_EQ(
        Request("PATCH", "/db", {{"updates", {{"/other", {{"a", {{"b", 1}}}}}}}}, user.idToken)
            .status,
        200);
    // Here /other/a held an object with the leaf `b`. That leaf has to vanish with the write, or
    // the tree read after the restart would not be just {"a": "leaf"}.
    ASSERT_EQ(Request("PATCH", "/db", {{"updates", {{"/other/a", "leaf"}}}}, user.idToken).status,
              200);
    RestartServer();
    const auto inboxValue = Request("GET", "/db" + inbox, nullptr, user.idToken).body["value"];
    // Still 20000 and not 20001: the deeper write replaced the number at k1 with an object and
    // added no key beside it.
    EXPECT_EQ(inboxValue.size(), 20000u);
    EXPECT_EQ(inboxValue["k19999"], 19999);
    EXPECT_EQ(inboxValue["k1"], json({{"deeper", true}}));
    EXPECT_EQ(Request("GET", "/db/other", nullptr, user.idToken).body["value"],
              json({{"a", "leaf"}}));

    // A data folder of the older version kept the tree as one document.
    m_server.Stop();
    {
        // The server is stopped and the store lives in a block of its own, so it is closed again
        // before the server opens the same file.
        Store store(m_root / "data" / "backend.sqlite");
        // With the per-path rows gone, whatever the server answers next can only come from the
        // single document inserted below.
        store.Execute("DELETE FROM nodes");
        store.Execute("INSERT INTO tree (id, json) VALUES (1, ?)",
                      {json({{"old", {{"a", 1}, {"b", {{"c", "d"}}}}}}).dump()});
    }
    StartServer();
    EXPECT_EQ(Request("GET", "/db/old", nullptr, user.idToken).body["value"],
              json({{"a", 1}, {"b", {{"c", "d"}}}}));
    // The first start took the tree from the old document. A second one shows that the data is
    // still there afterwards, and that a single leaf can be read by its path.
    RestartServer();
    EXPECT_EQ(Request("GET", "/db/old/b/c", nullptr, user.idToken).body["value"], "d");
}

}  // namespace
}  // namespace Vantor::Emulator::Testing
