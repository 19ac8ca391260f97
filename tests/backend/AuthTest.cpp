/*
 * Exercises the auth client against a scripted HTTP server. A test sets the server's replies,
 * makes an App, calls its auth or functions client and waits for the task, then checks the current
 * user, the requests the server received and the session file. Replies have to be in place before
 * the call that needs them. The session ties the tests together: sign-in writes it to a file, a
 * later App restores it, and function calls carry its token, which shows when a token was
 * refreshed. The last two tests check link recognition and error codes without a server.
 */
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/backend/AuthError.h"
#include "platform/engine/core/Log.h"
#include "tests/backend/BackendFixture.h"

namespace Vantor::Backend::Testing {
namespace {

// The address in the link is percent-encoded; decoded it is the one the tests sign in with.
constexpr const char* kLink =
    "http://127.0.0.1/auth/action?mode=signIn&oobCode=AB12CD&email=dana%40example.com";

class AuthClientTest : public BackendTest {
  protected:
    // With `expiresIn` 0 the token has expired as soon as it arrives, so the next call that needs
    // it must refresh it first.
    void ServeSignIn(const std::string& idToken = "id-token-1",
                     const std::string& refreshToken = "refresh-token-1", int expiresIn = 3600) {
        server.Reply("POST", "/auth/signInWithEmailLink", 200,
                     SignInAnswer("u1", "dana@example.com", idToken, refreshToken, expiresIn));
    }

    // Needs ServeSignIn or another reply for the sign-in path first. The checks are EXPECT because
    // gtest's ASSERT macros return without a value and cannot be used in a function that returns
    // one.
    User SignIn(App& app) {
        auto task = app.GetAuth().SignInWithEmailLinkAsync("dana@example.com", kLink);
        EXPECT_TRUE(Wait(task));
        EXPECT_TRUE(task.IsCompletedSuccessfully()) << task.Error();
        return task.Result();
    }

    // Tests read, check and even write this file directly, so the path has to match the one the
    // client uses.
    std::filesystem::path SessionFile() const {
        return dataDir / "vantor_backend" / "default" / "auth_session.json";
    }
};

TEST_F(AuthClientTest, EmailLinkSignInSendsTheLinkAndRaisesStateChangedOnTheMainThread) {
    ServeSignIn();
    App& app = MakeApp();
    const auto mainThread = std::this_thread::get_id();
    int changes = 0;
    std::optional<User> seen;
    const auto watching = app.GetAuth().StateChanged().Add([&] {
        // The handler runs on the test's own thread, so `changes` and `seen` need no lock.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        ++changes;
        seen = app.GetAuth().CurrentUser();
    });

    auto task = app.GetAuth().SignInWithEmailLinkAsync("dana@example.com", kLink);
    bool continuationSawUser = false;
    task.ContinueOnMainThread([&](const auto&) {
        // The state change is posted before the task completes, so it has run already.
        continuationSawUser = changes == 1 && app.GetAuth().CurrentUser().has_value();
    });
    ASSERT_TRUE(Until([&] { return continuationSawUser; }));

    const auto body = server.LastTo("/auth/signInWithEmailLink")->JsonBody();
    EXPECT_EQ(body["email"], "dana@example.com");
    // The link is sent whole and unchanged; the code is not picked out of it on the client.
    EXPECT_EQ(body["link"], kLink);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->uid, "u1");
    EXPECT_TRUE(seen->emailVerified);
    EXPECT_EQ(task.Result().email, "dana@example.com");
}

TEST_F(AuthClientTest, SignedInUserSurvivesIntoTheNextRunFromAnOwnerOnlyFile) {
    ServeSignIn();
    SignIn(MakeApp());
    // Ends the first app, so the next one can learn of the user only from the file.
    apps.clear();

    struct stat st {};
    ASSERT_EQ(::stat(SessionFile().c_str(), &st), 0);
    // The mask leaves the permission bits: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600);

    App& next = MakeApp();
    const auto user = next.GetAuth().CurrentUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, "u1");
    EXPECT_EQ(user->email, "dana@example.com");

    // The restored session is usable: calls carry its token.
    server.Reply("POST", "/functions/ping", 200, Json{{"result", "pong"}});
    auto call = next.GetFunctions().CallAsync("ping", Json::object());
    ASSERT_TRUE(Wait(call));
    EXPECT_EQ(server.LastTo("/functions/ping")->Header("Authorization"), "Bearer id-token-1");
}

TEST_F(AuthClientTest, TokensNeverReachTheLog) {
    auto sink = std::make_shared<Engine::CaptureSink>();
    // In place before the app is made, so its start, the sign-in and the refused refresh are all
    // captured.
    Engine::ScopedSink scoped(sink);
    ServeSignIn("secret-id-token", "secret-refresh-token", 0);
    server.Reply("POST", "/auth/refresh", 401,
                 Json{{"error", {{"code", "ERROR_INVALID_USER_TOKEN"}, {"message", "revoked"}}}});
    App& app = MakeApp();
    SignIn(app);
    // An expired token forces a refresh, which is refused and signs the user out (logged).
    auto call = app.GetFunctions().CallAsync("ping", Json::object());
    // The call only has to end; whether it succeeded is not checked here.
    ASSERT_TRUE(Wait(call));
    EXPECT_FALSE(app.GetAuth().CurrentUser());
    // Also proves that the sink did capture lines, without which the loop below would pass on an
    // empty log.
    EXPECT_TRUE(sink->Contains("signing out"));
    for (const auto& line : sink->Lines()) {
        EXPECT_EQ(line.text.find("secret-id-token"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("secret-refresh-token"), std::string::npos) << line.text;
    }
}

TEST_F(AuthClientTest, ServiceErrorCodesComeBackAsAuthErrors) {
    struct Case {
        std::string code;
        AuthError expected;
    };
    // The last code is unknown to the client and has to come back as the general Failure, not as a
    // fault without an auth error.
    const std::vector<Case> cases{{"ERROR_INVALID_ACTION_CODE", AuthError::InvalidActionCode},
                                  {"ERROR_USER_NOT_FOUND", AuthError::UserNotFound},
                                  {"ERROR_WRONG_PASSWORD", AuthError::WrongPassword},
                                  {"ERROR_EMAIL_ALREADY_IN_USE", AuthError::EmailAlreadyInUse},
                                  {"SOMETHING_ELSE", AuthError::Failure}};
    App& app = MakeApp();
    for (const auto& c : cases) {
        // Replaces the reply of the case before, so one app and one path serve all the codes.
        server.ReplyError("POST", "/auth/signInWithPassword", 400, c.code, "nope");
        auto task = app.GetAuth().SignInWithEmailAndPasswordAsync("dana@example.com", "hash");
        ASSERT_TRUE(Wait(task));
        ASSERT_TRUE(task.IsFaulted());
        const auto failure = AuthFailureOf(task.Fault());
        ASSERT_TRUE(failure) << task.Error();
        EXPECT_EQ(failure->error, c.expected) << c.code;
        EXPECT_FALSE(app.GetAuth().CurrentUser());
    }
}

TEST_F(AuthClientTest, MalformedSignInAnswerFailsWithoutSigningIn) {
    // The status is 200 but the token is a number and the other fields are absent, so the client
    // has to refuse the answer by its content.
    server.Reply("POST", "/auth/signInWithCustomToken", 200, Json{{"idToken", 5}});
    App& app = MakeApp();
    auto task = app.GetAuth().SignInWithCustomTokenAsync("custom");
    ASSERT_TRUE(Wait(task));
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_EQ(AuthFailureOf(task.Fault())->error, AuthError::Failure);
    EXPECT_FALSE(app.GetAuth().CurrentUser());
    EXPECT_EQ(server.LastTo("/auth/signInWithCustomToken")->JsonBody()["token"], "custom");
}

TEST_F(AuthClientTest, SignOutIsImmediateAndTellsTheServerWithTheOldToken) {
    ServeSignIn();
    server.Reply("POST", "/auth/signOut", 200, Json::object());
    App& app = MakeApp();
    SignIn(app);
    int changes = 0;
    // Added after the sign-in, so the count covers the sign-out alone.
    const auto watching = app.GetAuth().StateChanged().Add([&] { ++changes; });

    app.GetAuth().SignOut();
    // Checked without waiting: the user is gone before the server has answered. The request must
    // therefore keep the token of the session that was just dropped, as the header check below
    // shows.
    EXPECT_FALSE(app.GetAuth().CurrentUser());
    ASSERT_TRUE(Until([&] { return server.CountOf("/auth/signOut") == 1 && changes == 1; }));
    EXPECT_EQ(server.LastTo("/auth/signOut")->Header("Authorization"), "Bearer id-token-1");
    EXPECT_FALSE(std::filesystem::exists(SessionFile()));
}

TEST_F(AuthClientTest, ExpiredTokenIsRefreshedBeforeTheCallAndRefusedTokenRetriedOnce) {
    // The order expected is: sign-in gives "old", already expired; a refresh with "refresh-1"
    // gives "fresh"; the first ping is refused with 401; the second ping passes.
    ServeSignIn("old", "refresh-1", 0);
    server.Reply("POST", "/auth/refresh", 200,
                 SignInAnswer("u1", "dana@example.com", "fresh", "refresh-2", 3600));
    // Counted on the server's thread, read on the test's.
    std::atomic<int> calls = 0;
    server.On("POST", "/functions/ping", [&](const HttpRequest& req, HttpResponse& res) {
        // The first call with the fresh token is refused as expired, the retry passes.
        if (++calls == 1) {
            res.status = 401;
            res.SetContent(R"({"error":{"code":"ERROR_USER_TOKEN_EXPIRED","message":"x"}})",
                           "application/json");
            return;
        }
        res.SetContent(R"({"result":"pong"})", "application/json");
        // Reached only by the retry, as the refused call returns above; the header of that first
        // call is checked at the end of the test.
        EXPECT_EQ(req.Header("Authorization"), "Bearer fresh");
    });
    App& app = MakeApp();
    SignIn(app);
    auto call = app.GetFunctions().CallAsync("ping", Json::object());
    ASSERT_TRUE(Wait(call));
    EXPECT_TRUE(call.IsCompletedSuccessfully()) << call.Error();
    // Exactly two: one refusal leads to one retry and the success ends it.
    EXPECT_EQ(calls, 2);
    // front() is the first refresh, which has to use the refresh token from the sign-in. The
    // server answers each refresh alike, so the token is "fresh" however many there are.
    EXPECT_EQ(server.RequestsTo("/auth/refresh").front().JsonBody()["refreshToken"], "refresh-1");
    EXPECT_EQ(server.RequestsTo("/functions/ping").front().Header("Authorization"), "Bearer fresh");
}

TEST_F(AuthClientTest, ReloadAndProfileUpdateReplaceTheUserRecord) {
    // The last argument makes the address unverified, so the reload below has something to change.
    server.Reply("POST", "/auth/signInWithEmailLink", 200,
                 SignInAnswer("u1", "dana@example.com", "t", "r", 3600, false));
    App& app = MakeApp();
    SignIn(app);
    EXPECT_FALSE(app.GetAuth().CurrentUser()->emailVerified);

    server.Reply("POST", "/auth/lookup", 200, Json{{"user", UserJson("u1", "dana@example.com")}});
    auto reload = app.GetAuth().ReloadAsync();
    ASSERT_TRUE(Wait(reload));
    EXPECT_TRUE(app.GetAuth().CurrentUser()->emailVerified);
    EXPECT_EQ(server.LastTo("/auth/lookup")->Header("Authorization"), "Bearer t");

    Json renamed = UserJson("u1", "dana@example.com");
    renamed["displayName"] = "Dee";
    server.Reply("POST", "/auth/updateProfile", 200, Json{{"user", renamed}});
    auto update = app.GetAuth().UpdateUserProfileAsync(UserProfile{"Dee", std::nullopt});
    ASSERT_TRUE(Wait(update));
    EXPECT_EQ(app.GetAuth().CurrentUser()->displayName, "Dee");
    // The whole body is compared: the profile field left as nullopt must be absent, not sent as
    // null.
    EXPECT_EQ(server.LastTo("/auth/updateProfile")->JsonBody(), Json({{"displayName", "Dee"}}));
}

TEST_F(AuthClientTest, AccountCallsWithoutAUserFailAtOnce) {
    App& app = MakeApp();
    auto reload = app.GetAuth().ReloadAsync();
    auto remove = app.GetAuth().DeleteUserAsync();
    ASSERT_TRUE(Wait(reload) && Wait(remove));
    EXPECT_TRUE(reload.IsFaulted());
    EXPECT_TRUE(remove.IsFaulted());
    // No request went out, so the failure comes from the client's own check for a user and not
    // from the server.
    EXPECT_EQ(server.CountOf("/auth/lookup") + server.CountOf("/auth/delete"), 0u);
}

TEST_F(AuthClientTest, DeleteSignsOut) {
    ServeSignIn();
    server.Reply("POST", "/auth/delete", 200, Json::object());
    App& app = MakeApp();
    SignIn(app);
    auto task = app.GetAuth().DeleteUserAsync();
    ASSERT_TRUE(Wait(task));
    EXPECT_TRUE(task.IsCompletedSuccessfully()) << task.Error();
    // The user is already gone when the task completes, with no separate SignOut.
    EXPECT_FALSE(app.GetAuth().CurrentUser());
}

TEST_F(AuthClientTest, UnreadableSessionFileStartsSignedOutAndIsKeptAside) {
    // No app has run yet, so the folder does not exist and the stream below could not create the
    // file in it.
    std::filesystem::create_directories(SessionFile().parent_path());
    {
        std::ofstream out(SessionFile());
        out << "{not json";
    }
    // The stream's scope has ended, so the broken text is on disk before the app reads it.
    App& app = MakeApp();
    EXPECT_FALSE(app.GetAuth().CurrentUser());
    // The content is kept under a new name rather than lost when the app starts signed out.
    EXPECT_TRUE(std::filesystem::exists(SessionFile().string() + ".unreadable"));
}

TEST(SignInLinkShape, RecognisesSignInLinks) {
    struct Case {
        std::string link;
        bool expected;
    };
    // Parameter order does not matter, but the mode has to be signIn, the code must not be empty
    // and the address must be absolute. A link wrapped percent-encoded in a `link` parameter
    // counts as well; other parameters on an outer address do not.
    const std::vector<Case> cases{
        {kLink, true},
        {"https://h/auth/action?oobCode=X&mode=signIn", true},
        {"https://h/auth/action?mode=signIn&oobCode=", false},
        {"https://h/auth/action?mode=resetPassword&oobCode=X", false},
        {"/auth/action?mode=signIn&oobCode=X", false},
        {"https://links.example/"
         "?link=https%3A%2F%2Fh%2Fauth%2Faction%3Fmode%3DsignIn%26oobCode%3DQ",
         true},
        {"https://h/?dynamicLinkId=1&gamePromoted=skyfarm", false},
        {"", false}};
    for (const auto& c : cases) EXPECT_EQ(LooksLikeSignInLink(c.link), c.expected) << c.link;
}

TEST(AuthErrors, CodesMapToTheEnumAndNamesMatch) {
    const auto failure = AuthFailureOf(MakeAuthFailure("ERROR_INVALID_EMAIL", "bad address"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, AuthError::InvalidEmail);
    EXPECT_EQ(failure->message, "bad address");
    // A failure whose code is not an auth code gives no AuthFailure at all, so callers can tell a
    // network error from a refusal. Codes are matched case-sensitively.
    EXPECT_FALSE(AuthFailureOf(Vantor::Engine::Failure{"NETWORK_ERROR", "down"}));
    EXPECT_FALSE(AuthFailureOf(Vantor::Engine::Failure{"error_invalid_email", "lower case"}));
    // A message that looks like a code is not read as one.
    EXPECT_FALSE(AuthFailureOf(Vantor::Engine::Failure{{}, "ERROR_INVALID_EMAIL: bad address"}));
    // Unlike AuthFailureOf, which gives nothing for this code, the plain mapping always needs a
    // value and falls back to Failure.
    EXPECT_EQ(AuthErrorFromCode("error_invalid_email"), AuthError::Failure);
    EXPECT_EQ(ToString(AuthError::MissingEmail), "MissingEmail");
    // Pins the numeric value, so an enumerator added or removed before it is noticed.
    EXPECT_EQ(static_cast<int>(AuthError::Cancelled), 58);
}

}  // namespace
}  // namespace Vantor::Backend::Testing
