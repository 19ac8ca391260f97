// The clients against the real emulator, started in-process on an ephemeral port.

#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "emulator/Server.h"
#include "tests/backend/BackendFixture.h"

namespace Vantor::Backend::Testing {
namespace {

// Runs the emulator inside the test process and points the apps at it in place of the fake server.
// Its settings and data lie inside the test's own folder, so the base teardown removes them with
// the rest.
class EmulatorIntegrationTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        std::filesystem::create_directories(dataDir / "content");
        // Short keep-alives: the server notices a dropped stream at its next write.
        std::ofstream(dataDir / "backend.json") << Json{{"stream.keepalive_ms", 50}}.dump();
        // The temporary file stream above closes at the end of its statement, so the settings are
        // fully written before the emulator is given their path.
        Emulator::Options options;
        options.dataDir = dataDir / "server";
        options.contentDir = dataDir / "content";
        options.settingsFile = dataDir / "backend.json";
        const auto started = emulator.Start(options);
        // If this fails, gtest skips the test body but still runs TearDown.
        ASSERT_TRUE(started.ok) << started.error;
        url = started.baseUrl;
    }
    void TearDown() override {
        // The apps go while their server is still up, and the emulator stops before the base
        // teardown deletes the folder it works in.
        apps.clear();
        emulator.Stop();
        BackendTest::TearDown();
    }

    // The name selects the data folder. Asking for "phone" again after clearing the apps therefore
    // acts as the next run on the same phone, with what the first run stored.
    App& Device(const std::string& name) {
        return MakeApp([&](BackendConfig& c) {
            c.baseUrl = url;
            c.dataDir = dataDir / name;
        });
    }

    // Goes through the whole mailed-link sign-in: asks for the mail, takes the link from the
    // emulator's own mailbox and signs in with it. The checks are EXPECT because gtest's ASSERT
    // needs a function that returns void.
    User SignInByMail(App& app, const std::string& email) {
        auto send = app.GetFunctions().CallAsync(
            "sendLinkEmail", Json{{"email", email}, {"checkEmail", false}, {"allowSpam", false}});
        EXPECT_TRUE(Wait(send));
        EXPECT_EQ(send.Result()["response"], "ok") << send.Error();
        const auto mail = emulator.LatestMail(email);
        EXPECT_TRUE(mail);
        EXPECT_TRUE(app.GetAuth().IsSignInWithEmailLink(mail->link)) << mail->link;
        auto signIn = app.GetAuth().SignInWithEmailLinkAsync(email, mail->link);
        EXPECT_TRUE(Wait(signIn));
        EXPECT_TRUE(signIn.IsCompletedSuccessfully()) << signIn.Error();
        return signIn.Result();
    }

    Emulator::Server emulator;
    std::string url;
};

TEST_F(EmulatorIntegrationTest, MailedLinkSignInSyncsTheDatabaseAndRunsOnDisconnectWrites) {
    App& app = Device("phone");
    auto health = app.CheckAndFixDependenciesAsync();
    ASSERT_TRUE(Wait(health));
    ASSERT_EQ(health.Result().status, DependencyStatus::Available) << health.Result().reason;

    const User user = SignInByMail(app, "dana@example.com");
    EXPECT_TRUE(user.emailVerified);
    const std::string node = "/users/" + user.uid + "/";

    std::vector<Json> seen;
    app.GetDatabase().GetReference(node).AddValueChanged([&](const ValueChangedArgs& args) {
        // The text after the check is evaluated only when the check fails, so the error is read
        // only when there is one.
        EXPECT_FALSE(args.error) << args.error->code;
        seen.push_back(args.snapshot.GetValue());
    });
    ASSERT_TRUE(Until([&] { return seen.size() == 1; }));
    // A node without data still calls its listener once, with null.
    EXPECT_TRUE(seen[0].is_null());

    auto write = app.GetDatabase().RootReference().UpdateChildrenAsync(
        Json{{node, {{"username", "dana"}, {"user_status", 0}, {"user_state", "Online"}}}});
    ASSERT_TRUE(Wait(write));
    ASSERT_TRUE(write.IsCompletedSuccessfully()) << write.Error();
    // The app's own write reaches its listener as the second call.
    ASSERT_TRUE(Until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1]["username"], "dana");

    auto arm =
        app.GetDatabase().GetReference(node + "user_status/").GetOnDisconnect().SetValueAsync(1);
    ASSERT_TRUE(Wait(arm));
    ASSERT_TRUE(arm.IsCompletedSuccessfully()) << arm.Error();
    ASSERT_TRUE(Until([&] { return seen.size() == 2; }));

    // Closing the app drops its stream; the next run is still signed in and sees the write.
    apps.clear();
    // Same folder as before, so the session is restored without a new sign-in.
    App& next = Device("phone");
    ASSERT_TRUE(next.GetAuth().CurrentUser());
    EXPECT_EQ(next.GetAuth().CurrentUser()->uid, user.uid);
    Json status;
    // Asks repeatedly because the emulator notices the closed stream only at a later keep-alive
    // write. Until then a read still gives the 0 written above, and afterwards the 1 that was
    // armed.
    ASSERT_TRUE(Until([&] {
        auto read = next.GetDatabase().GetReference(node + "user_status").GetValueAsync();
        if (!Wait(read) || !read.IsCompletedSuccessfully()) return false;
        status = read.Result().GetValue();
        return status == 1;
    }));
}

TEST_F(EmulatorIntegrationTest, PushTokenMessagesAndAnalyticsReachTheirSinks) {
    App& app = Device("phone");
    std::vector<std::string> titles;
    const auto titleSub = app.GetMessaging().AddMessageReceived(
        [&](const PushMessage& m) { titles.push_back(m.title); });
    auto token = app.GetMessaging().GetTokenAsync();
    ASSERT_TRUE(Wait(token));
    ASSERT_TRUE(token.IsCompletedSuccessfully()) << token.Error();

    Emulator::PushMessage push;
    // A push is addressed by token, so the token has to be fetched before anything can be sent.
    push.token = token.Result();
    push.title = "New game";
    push.data = {{"deep_link", "vantorplus://game/skyfarm"}};
    EXPECT_TRUE(emulator.SendPush(push));
    ASSERT_TRUE(Until([&] { return titles.size() == 1; }));
    EXPECT_EQ(titles[0], "New game");

    app.GetAnalytics().LogEvent("login_attempt", {{"is_success", std::int64_t{1}}});
    app.GetAnalytics().SetUserProperty("install_version", std::string("1.0.193"));
    // Logging does not wait for delivery, so the flush has to finish before the emulator is asked
    // what it received.
    ASSERT_TRUE(Wait(app.GetAnalytics().FlushAsync()));
    const auto events = emulator.Analytics("login_attempt");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].params.size(), 1u);
    EXPECT_EQ(events[0].params[0].longValue, 1);
    // User properties are looked up by name in the same way as events.
    EXPECT_EQ(emulator.Analytics("install_version").size(), 1u);
}

TEST_F(EmulatorIntegrationTest, ProtectedReadsNeedASignedInUser) {
    // The data folder is new and nobody signs in, so the read goes out without a user.
    App& app = Device("phone");
    auto read = app.GetDatabase().GetReference("users/someone").GetValueAsync();
    ASSERT_TRUE(Wait(read));
    EXPECT_TRUE(read.IsFaulted());
    // Every database call needs a token; the refusal is readable.
    EXPECT_EQ(read.Error(), "ERROR_INVALID_USER_TOKEN: missing bearer token");
}

}  // namespace
}  // namespace Vantor::Backend::Testing
