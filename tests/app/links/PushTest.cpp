// Push tokens: when one is uploaded, and what is reported; messages from the emulator.
#include <gtest/gtest.h>

#include <chrono>

#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/services/DesktopOsActions.h"
#include "platform/engine/services/SettingsStore.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Testing::TestWorld;

// Exercises push tokens, incoming messages and the permission prompt in an app that is already
// signed in. The Push fixture starts the world after the sign-in and hands over once the backend,
// the vendor id and the user are ready. Upload() runs one token upload to its end, while Uploads()
// and Logged() read the world's log to tell a real upload from one that was skipped or refused.
// The settings store keeps the date and value of the last upload, which decide whether the same
// token is sent again. UnixNow gives whole seconds, the unit of that stored date, so a test can
// age it.
std::int64_t UnixNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

class Push : public ::testing::Test {
  protected:
    void SetUp() override {
        Testing::TestWorldOptions options;
        options.sceneFile = "app/scenes/core.json";
        // Leaves the app stopped so that the account exists before start-up looks for it.
        options.startImmediately = false;
        world = std::make_unique<TestWorld>(options);
        std::string error;
        ASSERT_TRUE(world->SignInEarlier("push@example.com", &error)) << error;
        world->Start();
        // A timeout here is a fatal failure in SetUp, so GoogleTest skips the test body and it
        // does not run with a null system.
        ASSERT_TRUE(world->TickUntil([] {
            auto* s = zirivaDadoSystem::Instance();
            return s && s->IsBackendInitialized() && s->GetVendorId() && s->isUserValidated();
        }));
        system = zirivaDadoSystem::Instance();
    }
    // Counts lines that start with the prefix: rfind with position 0 can match at the start of the
    // line and nowhere else. The total covers the whole log, so callers compare it before and
    // after a step.
    size_t Uploads() const {
        size_t count = 0;
        for (const auto& line : world->log().Lines())
            count += line.text.rfind("FCM: Uploaded token", 0) == 0 ? 1 : 0;
        return count;
    }
    // The result is also true when the token was already on record and nothing was sent, so it has
    // to be read together with Uploads().
    bool Upload(const std::string& token = {}) {
        const auto task = system->PushFcmToken({}, token, false);
        // The world must be ticked while waiting, as the task completes in the course of its
        // frames.
        EXPECT_TRUE(world->TickUntil([task] { return task.IsCompleted(); }));
        return task.Result();
    }
    // Compares the whole line, unlike Uploads(), which matches a prefix.
    bool Logged(const std::string& text) const {
        for (const auto& line : world->log().Lines())
            if (line.text == text) return true;
        return false;
    }

    std::unique_ptr<TestWorld> world;
    // Borrowed from Instance(), not owned by the fixture.
    zirivaDadoSystem* system = nullptr;
};

TEST_F(Push, UploadRules) {
    auto& store = world->settings();
    zirivaDadoSystem::SetFcmToken("token-A");
    // Setting a new token resets the upload date to 0. The default of -1 tells a stored 0 from a
    // missing key.
    EXPECT_EQ(store.GetInt("fcm_token_uploaded_date", -1), 0);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool result;
        bool uploads;
    };
    // The order matters, since the cases share one world: "scope 2" uploads token-A and so creates
    // the record the next case finds. The timed cases lie ten seconds either side of seven days, 7
    // * 86400 = 604800: at 604790 the token still counts as current, at 604810 it is sent again.
    // The margin absorbs the time the test itself takes.
    const Case cases[] = {
        {"scope 1", [&] { system->DebugSetVendorIdScope(1); }, false, false},
        {"scope 2", [&] { system->DebugSetVendorIdScope(2); }, true, true},
        {"same token just uploaded", [] {}, true, false},
        {"same token within seven days",
         [&] { store.SetInt("fcm_token_uploaded_date", static_cast<int>(UnixNow() - 604790)); },
         true, false},
        {"same token after seven days",
         [&] { store.SetInt("fcm_token_uploaded_date", static_cast<int>(UnixNow() - 604810)); },
         true, true},
        {"new token", [] { zirivaDadoSystem::SetFcmToken("token-B"); }, true, true},
        {"unverified user",
         [&] {
             zirivaDadoSystem::SetFcmToken("token-C");
             system->user->emailVerified = false;
         },
         false, false},
    };
    for (const auto& c : cases) {
        c.arrange();
        // The log keeps the uploads of earlier cases, so the difference is what counts.
        const size_t before = Uploads();
        EXPECT_EQ(Upload(), c.result) << c.name;
        EXPECT_EQ(Uploads() - before, c.uploads ? 1u : 0u) << c.name;
    }
    EXPECT_TRUE(Logged("FCM: Cannot push token; scope_vendor_id is invalid (<1)!"));
    EXPECT_TRUE(Logged("FCM: Cannot push token; the user has not been logged in yet."));
    // token-C was refused, so the record still names token-B as uploaded; token-B is also the
    // token that token-C replaced.
    EXPECT_EQ(store.GetString("fcm_token_uploaded_value"), "token-B");
    EXPECT_EQ(store.GetString("fcm_token_previous"), "token-B");
    // A token passed explicitly is turned down too while the user is unverified.
    EXPECT_FALSE(Upload("some-other-token"));
    // The token was uploaded and logged as such, yet its text must not appear in a log line.
    for (const auto& line : world->log().Lines())
        EXPECT_EQ(line.text.find("token-B"), std::string::npos) << line.text;
}

TEST_F(Push, TokenFromTheBackendIsStoredUploadedAndReported) {
    system->SetFcmHandlers();
    ASSERT_TRUE(world->WaitForAnalytics("event", "fcm_token_received"));
    // The upload follows from the handlers alone; the test does not call Upload() here.
    ASSERT_TRUE(world->TickUntil([&] { return Uploads() == 1; }));
    const auto token = zirivaDadoSystem::GetFcmToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(world->settings().GetString("fcm_token_uploaded_value"), *token);
    const auto event = world->Events("fcm_token_received").front();
    // The flags travel as the strings "True" and "False", not as booleans.
    EXPECT_EQ(TestWorld::Param(event, "changed")->stringValue, "True");
    EXPECT_EQ(TestWorld::Param(event, "refresh")->stringValue, "True");

    Emulator::PushMessage message;
    // Addressed to the token this app received, so the message is delivered to it.
    message.token = *token;
    message.title = "Spring sale";
    message.data = {{"deep_link", "https://vantor.example/l?gamePromoted=skyfarm"}};
    std::vector<std::string> received;
    bool opened = false;
    auto receiving = zirivaDadoSystem::PushMessageReceived.Add(
        [&](std::string, std::map<std::string, std::string> data, bool tapped) {
            // The map is the handler's own copy, so operator[] may insert: a missing key gives an
            // empty string and fails the comparison below.
            received.push_back(data["deep_link"]);
            opened = tapped;
        });
    ASSERT_TRUE(world->emulator().SendPush(message));
    ASSERT_TRUE(world->TickUntil([&] { return !received.empty(); }));
    receiving.Reset();
    EXPECT_EQ(received.front(), "https://vantor.example/l?gamePromoted=skyfarm");
    EXPECT_TRUE(opened);  // a notification, as the user tapped it
    ASSERT_TRUE(world->WaitForAnalytics("event", "fcm_message_received"));
    EXPECT_EQ(
        TestWorld::Param(world->Events("fcm_message_received").front(), "deep_link")->stringValue,
        "https://vantor.example/l?gamePromoted=skyfarm");
}

TEST_F(Push, PermissionAskedOnceThenReportedOnChangeOnly) {
    auto& os = *world->host().os;
    // The argument delays the prompt, so the routine must first be seen not to ask, and then to
    // ask.
    auto routine = system->StartRoutine(system->RequestNotificationPermissions(2));
    world->TickFrames(60);  // one second: not asked yet
    EXPECT_FALSE(Logged("Requesting notification permission..."));
    ASSERT_TRUE(world->TickUntil([&] { return Logged("Requesting notification permission..."); }));
    EXPECT_EQ(world->settings().GetInt("notification_permissions_attempt"), 1);
    // The test plays the user here; the routine waits for this answer before it reports.
    os.AnswerNotificationPermission(Engine::NotificationPermissionStatus::Allowed);
    ASSERT_TRUE(world->WaitForAnalytics("event", "notification_permissions"));
    EXPECT_TRUE(Logged("Notification permissions allowed!"));

    // Already allowed: no prompt, nothing new reported.
    system->StartRoutine(system->RequestNotificationPermissions(2));
    // Gives the second routine time to reach its decision, which the log line checked below
    // confirms.
    world->TickFrames(200);
    EXPECT_EQ(world->settings().GetInt("notification_permissions_attempt"), 1);
    EXPECT_TRUE(Logged("Notification permissions already allowed; will not request them!"));
    EXPECT_EQ(world->Events("notification_permissions").size(), 1u);
    (void)routine;
}

}  // namespace
}  // namespace Vantor
