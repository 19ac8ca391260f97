/*
 * Runs real backend calls against connections that fail in different ways: a dead port, a handler
 * that stalls, a socket closed unread, a malformed address and a simulated phone that is offline
 * or slow. Each test builds its app through MakeApp, whose callback edits the BackendConfig, then
 * starts a call, waits for it and checks how it ended. Request counts taken on the server side
 * show whether a call really went out, and how often. Clearing `apps` destroys the app, so
 * references obtained from MakeApp must not be used after that.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/backend/AuthError.h"
#include "platform/engine/net/Network.h"
#include "tests/backend/BackendFixture.h"

namespace Vantor::Backend::Testing {
namespace {

using namespace std::chrono_literals;

class NetworkFailureTest : public BackendTest {};

TEST_F(NetworkFailureTest, DeadServerFaultsEveryKindOfCallWithReadableText) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort());
    App& app = MakeApp([&](BackendConfig& c) { c.baseUrl = dead; });

    // All five are started before the first wait, so they meet the dead address together. The
    // assert below ends the test before any result is read from a call that has not finished.
    auto call = app.GetFunctions().CallAsync("sendLinkEmail", Json{{"email", "a@b.c"}});
    auto signIn =
        app.GetAuth().SignInWithEmailLinkAsync("a@b.c", "http://x/?mode=signIn&oobCode=1");
    auto read = app.GetDatabase().GetReference("users/u1").GetValueAsync();
    auto fetch = app.GetRemoteConfig().FetchAsync(0s);
    auto health = app.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Wait(call) && Wait(signIn) && Wait(read) && Wait(fetch) && Wait(health));

    EXPECT_TRUE(call.IsFaulted());
    // `rfind(prefix, 0)` can match only at index 0, so 0 means "starts with". The rest of the
    // message is left open.
    EXPECT_EQ(call.Error().rfind("NETWORK_ERROR: could not reach the backend", 0), 0u)
        << call.Error();
    EXPECT_TRUE(read.IsFaulted());
    // Sign-in reports its failure as a typed AuthError, so the enum is checked here rather than
    // text.
    EXPECT_EQ(AuthFailureOf(signIn.Fault())->error, AuthError::NetworkRequestFailed);
    EXPECT_TRUE(fetch.IsFaulted());
    EXPECT_EQ(app.GetRemoteConfig().Info().lastFetchStatus, LastFetchStatus::Failure);
    // The dependency check is about this device, not the server: it passes.
    EXPECT_EQ(health.Result().status, DependencyStatus::Available);
}

TEST_F(NetworkFailureTest, AListOfAddressesMovesPastOneThatCannotBeReached) {
    server.Reply("POST", "/functions/ping", 200, Json{{"result", "pong"}});
    const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort());
    // The dead address comes first, so a call succeeds only by moving on to the second entry. The
    // blank after the comma and the trailing slash put the parsing of the list under test as well.
    App& app = MakeApp([&](BackendConfig& c) { c.baseUrl = dead + ", " + server.Url() + "/"; });
    auto first = app.GetFunctions().CallAsync("ping", Json::object());
    ASSERT_TRUE(Wait(first));
    EXPECT_TRUE(first.IsCompletedSuccessfully()) << first.Error();
    // The client stays on the address that answered, for calls and for its event stream.
    auto second = app.GetFunctions().CallAsync("ping", Json::object());
    ASSERT_TRUE(Wait(second));
    EXPECT_TRUE(second.IsCompletedSuccessfully()) << second.Error();
    // Two calls and two requests: neither call was delivered twice while the client looked for a
    // live address.
    EXPECT_EQ(server.CountOf("/functions/ping"), 2u);
    // Listening for a value is what opens the event stream. It opens in the background, hence the
    // polling on the next line.
    app.GetDatabase().GetReference("users/u1").AddValueChanged([](const ValueChangedArgs&) {});
    EXPECT_TRUE(Until([&] { return server.CountOf("/stream") >= 1; }));
    // The config itself still names the first entry, dead or not. Moving on to another address is
    // state of the running client.
    EXPECT_EQ(BackendConfig{.baseUrl = dead + "," + server.Url()}.BaseUrl(), dead);
}

TEST_F(NetworkFailureTest, ServerThatNeverAnswersTimesOut) {
    // Shared with the handler, which the fixture's server may still be running after this body.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    // The hold lasts at most 400 x 5 ms = 2 s, well past the 300 ms the client is given below, so
    // the client has to give up first.
    server.On("POST", "/functions/slow", [release](const HttpRequest&, HttpResponse& res) {
        // Held until the client gave up (bounded, so the server can always stop).
        for (int i = 0; i < 400 && !*release; ++i) std::this_thread::sleep_for(5ms);
        res.SetContent(R"({"result":1})", "application/json");
    });
    App& app = MakeApp([](BackendConfig& c) { c.requestTimeout = 300ms; });
    auto call = app.GetFunctions().CallAsync("slow", Json::object());
    // Waiting 3 s outlasts the 2 s hold. A client that ignored its timeout would therefore show up
    // below as a call that succeeded, not as a wait that ran out.
    ASSERT_TRUE(Wait(call, 3s));
    *release = true;
    EXPECT_TRUE(call.IsFaulted());
    EXPECT_EQ(call.Error().rfind("DEADLINE_EXCEEDED: the backend did not answer within 300 ms", 0),
              0u)
        << call.Error();
}

TEST_F(NetworkFailureTest, DestroyingTheAppCancelsWhatIsStillInFlight) {
    // Shared with the handler, which the fixture's server may still be running after this body.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    server.On("POST", "/functions/slow", [release](const HttpRequest&, HttpResponse& res) {
        for (int i = 0; i < 400 && !*release; ++i) std::this_thread::sleep_for(5ms);
        res.SetContent(R"({"result":1})", "application/json");
    });
    App& app = MakeApp();
    auto call = app.GetFunctions().CallAsync("slow", Json::object());
    // The app may go only once the request has reached the server. Otherwise the call could be
    // cancelled before it was ever sent, and nothing would be in flight.
    ASSERT_TRUE(Until([&] { return server.CountOf("/functions/slow") == 1; }));
    // The handler is released only after this, so its answer cannot complete the call before the
    // cancellation does. `call` is a handle of its own and can still be read.
    apps.clear();
    *release = true;
    EXPECT_TRUE(call.IsCanceled());
}

// The phone's connection: offline a call fails at once with the no-connection error (and never
// reaches the server); a slow network holds calls back but delivers them; a call still held back
// when the app goes ends as cancelled.
TEST_F(NetworkFailureTest, CallsFollowThePhonesConnection) {
    server.Reply("POST", "/functions/ping", 200, Json{{"result", 1}});
    auto network = std::make_shared<Engine::Network>();
    // The test keeps its own pointer to the network the app uses, so later changes to it reach the
    // app while it runs.
    network->SetOnline(false);
    App& app = MakeApp([&](BackendConfig& c) { c.network = network; });
    auto offline = app.GetFunctions().CallAsync("ping", Json::object());
    // The short limit is part of the check: offline calls must fail at once, not after a request
    // timeout.
    ASSERT_TRUE(Wait(offline, 1s));
    EXPECT_EQ(offline.Error(), "NETWORK_ERROR: could not reach the backend: " +
                                   Engine::Network::NoConnectionError());
    EXPECT_EQ(server.CountOf("/functions/ping"), 0u);

    network->SetDelay(50ms);
    network->SetOnline(true);
    auto slow = app.GetFunctions().CallAsync("ping", Json::object());
    ASSERT_TRUE(Wait(slow));
    EXPECT_TRUE(slow.IsCompletedSuccessfully()) << slow.Error();

    // Ten seconds is far longer than the test needs to reach the next line, so the call is still
    // held back when the app is destroyed.
    network->SetDelay(10s);
    auto held = app.GetFunctions().CallAsync("ping", Json::object());
    apps.clear();
    EXPECT_TRUE(held.IsCanceled());
    // Only the slow call arrived: 0 offline + 1 slow + 0 held = 1.
    EXPECT_EQ(server.CountOf("/functions/ping"), 1u);
}

TEST_F(NetworkFailureTest, BadAddressIsAnInvalidDependency) {
    // A scheme the client cannot use does not stop the app from being built. It shows up in the
    // dependency status, and again as INVALID_CONFIG on each call tried here.
    App& app = MakeApp([](BackendConfig& c) { c.baseUrl = "ftp://nowhere"; });
    auto health = app.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Wait(health));
    EXPECT_EQ(health.Result().status, DependencyStatus::UnavailableInvalid);
    auto call = app.GetFunctions().CallAsync("x", Json::object());
    ASSERT_TRUE(Wait(call));
    EXPECT_EQ(call.Error().rfind("INVALID_CONFIG", 0), 0u);
}

TEST_F(NetworkFailureTest, DependencyCheckNeedsNoConnection) {
    auto network = std::make_shared<Engine::Network>();
    network->SetOnline(false);
    App& app = MakeApp([&](BackendConfig& c) { c.network = network; });
    auto health = app.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Wait(health));
    EXPECT_EQ(health.Result().status, DependencyStatus::Available);
    EXPECT_TRUE(health.Result().reason.empty());
    // The check passed offline without asking the server anything.
    EXPECT_EQ(server.CountOf("/health"), 0u);
}

}  // namespace
}  // namespace Vantor::Backend::Testing

namespace Vantor::Backend::Testing {
namespace {

// A loopback listener that closes the first `drops` connections without reading them, then
// answers every request with `answer`.
class DroppingServer {
  public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // socket is listening before the constructor returns, so a client may connect straight away,
    // even if the thread has not reached accept yet.
    DroppingServer(int drops, std::string answer) : m_drops(drops), m_answer(std::move(answer)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_fd, 8);
        m_thread = std::thread([this] { Serve(); });
    }
    // Shutting the socket down wakes a thread blocked in accept, which then fails and lets Serve
    // return. Without that the join could wait forever.
    ~DroppingServer() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int Port() const { return m_port; }
    int Accepted() const { return m_accepted; }

  private:
    // Handles one connection at a time on the server's own thread, and sends at most one reply on
    // each.
    void Serve() {
        while (!m_stop) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0) return;
            // The count before the increment is compared. With `drops` = 1 the first connection
            // sees 0 < 1 and is closed, the second sees 1 < 1 and is answered.
            if (m_accepted++ < m_drops) {
                ::close(client);
                continue;
            }
            std::string request;
            char buffer[4096];
            // Headers may arrive in pieces, so the whole text so far is searched each time; the
            // blank line can be split between two reads.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const auto n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // Content-Length must match the bytes of the answer. MSG_NOSIGNAL keeps a client that
            // has already left from ending the test process with SIGPIPE.
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                "Connection: close\r\nContent-Length: " +
                std::to_string(m_answer.size()) + "\r\n\r\n" + m_answer;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int m_drops;
    std::string m_answer;
    int m_fd = -1;
    int m_port = 0;
    // Written by the server thread and read by the test through Accepted(), hence atomic. Dropped
    // connections count too.
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(NetworkFailureTest, AConnectionClosedUnreadIsTriedOnceMoreOnANewOne) {
    {
        DroppingServer dropping(1, R"({"result":{"response":"ok"}})");
        App& app = MakeApp([&](BackendConfig& c) {
            c.baseUrl = "http://127.0.0.1:" + std::to_string(dropping.Port());
        });
        auto call = app.GetFunctions().CallAsync("sendLinkEmail", Json{{"email", "a@b.c"}});
        ASSERT_TRUE(Wait(call));
        EXPECT_TRUE(call.IsCompletedSuccessfully()) << call.Error();
        // One connection dropped and one answered.
        EXPECT_EQ(dropping.Accepted(), 2);
    }
    {
        // Far more drops than the client makes attempts, so the answer is never sent.
        DroppingServer dropping(100, "{}");
        App& app = MakeApp([&](BackendConfig& c) {
            c.baseUrl = "http://127.0.0.1:" + std::to_string(dropping.Port());
        });
        auto call = app.GetFunctions().CallAsync("sendLinkEmail", Json{{"email", "a@b.c"}});
        ASSERT_TRUE(Wait(call));
        EXPECT_EQ(call.ErrorCode(), "NETWORK_ERROR");
        EXPECT_EQ(dropping.Accepted(), 2);  // once more, not again and again
    }
}

}  // namespace
}  // namespace Vantor::Backend::Testing
