/*
 * Checks how calls end when the backend is unreachable, silent, wrongly addressed or abandoned by
 * a closing app, with a healthy server as the contrast. Each call must finish as faulted or
 * canceled rather than hang. Slow answers come from handlers that block a server thread until the
 * test sets release.
 */
#include <nlohmann/json.hpp>

#include "platform/backend/AuthError.h"
#include "tests/backend/BackendFixture.h"

namespace Vantor::Backend::Testing {
namespace {

using namespace std::chrono_literals;

class NetworkFailureTest : public BackendTest {};

TEST_F(NetworkFailureTest, DeadServerFaultsEveryKindOfCallWithReadableText) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(DeadPort());
    App& app = MakeApp([&](BackendConfig& c) { c.baseUrl = dead; });

    // All five calls are started before the first wait, so they fail side by side.
    auto call = app.GetFunctions().CallAsync("sendLinkEmail", Json{{"email", "a@b.c"}});
    auto signIn =
        app.GetAuth().SignInWithEmailLinkAsync("a@b.c", "http://x/?mode=signIn&oobCode=1");
    auto read = app.GetDatabase().GetReference("users/u1").GetValueAsync();
    // An expiry of zero rules out an answer from the cache and forces a request.
    auto fetch = app.GetRemoteConfig().FetchAsync(0s);
    auto health = app.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Wait(call) && Wait(signIn) && Wait(read) && Wait(fetch) && Wait(health));

    EXPECT_TRUE(call.IsFaulted());
    // rfind from position 0 is a prefix test, which leaves the rest of the text free to vary.
    EXPECT_EQ(call.Error().rfind("NETWORK_ERROR: could not reach the backend", 0), 0u)
        << call.Error();
    EXPECT_TRUE(read.IsFaulted());
    EXPECT_EQ(ParseAuthFailure(signIn.Error())->error, AuthError::NetworkRequestFailed);
    EXPECT_TRUE(fetch.IsFaulted());
    EXPECT_EQ(app.GetRemoteConfig().Info().lastFetchStatus, LastFetchStatus::Failure);
    // The dependency check does not fault: it completes and reports the failure in its status and
    // reason.
    EXPECT_EQ(health.Result().status, DependencyStatus::UnavailableOther);
    EXPECT_NE(health.Result().reason.find("NETWORK_ERROR"), std::string::npos);
}

TEST_F(NetworkFailureTest, ServerThatNeverAnswersTimesOut) {
    std::atomic<bool> release{false};
    server.On("POST", "/functions/slow", [&](const HttpRequest&, HttpResponse& res) {
        // Held until the client gave up (bounded, so the server can always stop).
        for (int i = 0; i < 400 && !release; ++i) std::this_thread::sleep_for(5ms);
        res.SetContent(R"({"result":1})", "application/json");
    });
    // Far below the roughly 2 s the handler can hold the answer, so the client is the one to give
    // up; the 3 s wait below leaves room for that.
    App& app = MakeApp([](BackendConfig& c) { c.requestTimeout = 300ms; });
    auto call = app.GetFunctions().CallAsync("slow", Json::object());
    ASSERT_TRUE(Wait(call, 3s));
    // Frees the server thread without waiting for the handler's own limit.
    release = true;
    EXPECT_TRUE(call.IsFaulted());
    EXPECT_EQ(call.Error().rfind("DEADLINE_EXCEEDED: the backend did not answer within 300 ms", 0),
              0u)
        << call.Error();
}

TEST_F(NetworkFailureTest, DestroyingTheAppCancelsWhatIsStillInFlight) {
    std::atomic<bool> release{false};
    server.On("POST", "/functions/slow", [&](const HttpRequest&, HttpResponse& res) {
        // At most 400 sleeps of 5 ms, about 2 s, so a test that fails early cannot block the
        // server for good.
        for (int i = 0; i < 400 && !release; ++i) std::this_thread::sleep_for(5ms);
        res.SetContent(R"({"result":1})", "application/json");
    });
    App& app = MakeApp();
    auto call = app.GetFunctions().CallAsync("slow", Json::object());
    // Requests are recorded before their handler runs, so from here on the call is known to be in
    // flight and unanswered.
    ASSERT_TRUE(Until([&] { return server.CountOf("/functions/slow") == 1; }));
    // Destroys the app while the handler still holds the answer. The call handle outlives it and
    // can still be asked for its state.
    apps.clear();
    release = true;
    EXPECT_TRUE(call.IsCanceled());
}

TEST_F(NetworkFailureTest, BadAddressIsAnInvalidDependency) {
    App& app = MakeApp([](BackendConfig& c) { c.baseUrl = "ftp://nowhere"; });
    auto health = app.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Wait(health));
    // A malformed address has a status of its own, distinct from the UnavailableOther of a server
    // that cannot be reached.
    EXPECT_EQ(health.Result().status, DependencyStatus::UnavailableInvalid);
    // Calls on such an app still complete, with a configuration error in place of a network one.
    auto call = app.GetFunctions().CallAsync("x", Json::object());
    ASSERT_TRUE(Wait(call));
    EXPECT_EQ(call.Error().rfind("INVALID_CONFIG", 0), 0u);
}

TEST_F(NetworkFailureTest, HealthyServerIsAvailable) {
    server.Reply("GET", "/health", 200, Json{{"status", "ok"}, {"version", "1"}});
    App& app = MakeApp();
    auto health = app.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Wait(health));
    EXPECT_EQ(health.Result().status, DependencyStatus::Available);
    EXPECT_TRUE(health.Result().reason.empty());
}

}  // namespace
}  // namespace Vantor::Backend::Testing
