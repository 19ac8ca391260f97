// Passwordless sign-in against the emulator: the mailed code and link, as a deep link at launch
// and while running, and each way it can fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/errorNotification.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/services/SettingsStore.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Backend::AuthError;
using Testing::TestWorld;

// The emulator's clock: the wall clock plus an offset the test moves forward.
struct EmulatorTime {
    // Shared so that the clock handed to the emulator and this struct use one offset: Advance
    // reaches a clock that was made earlier, and the offset lives as long as either holder.
    std::shared_ptr<std::atomic<int64_t>> offsetMs = std::make_shared<std::atomic<int64_t>>(0);
    // Gives milliseconds since the epoch and reads the offset at each call. After Advance(901 s)
    // the readings are 901000 ms ahead of the wall clock, with no waiting in the test.
    std::function<int64_t()> Clock() const {
        return [offset = offsetMs] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
                   offset->load();
        };
    }
    // Const because it changes the shared counter and not the pointer. Steps add up.
    void Advance(std::chrono::seconds by) const { *offsetMs += by.count() * 1000; }
};

// There is no SetUp: each test calls Begin first, since `world` is null until then. SendLink and
// Exchange wrap the two requests of a code sign-in, and SignedIn waits for its outcome.
class SignInFlow : public ::testing::Test {
  protected:
    Testing::TestWorldOptions Options() {
        Testing::TestWorldOptions options;
        options.emulatorClock = time.Clock();
        return options;
    }
    void Begin() {
        world = std::make_unique<TestWorld>(Options());
        ASSERT_TRUE(BackendReady());
    }
    // Looks the instance up on each tick, so it also serves after the world has been stopped and
    // started again.
    bool BackendReady() {
        return world->TickUntil([] {
            auto* s = zirivaDadoSystem::Instance();
            return s && s->IsBackendInitialized();
        });
    }
    // Fetched anew at each call, so no pointer from before a restart is kept. Call it only once
    // BackendReady has succeeded.
    zirivaDadoSystem& System() { return *zirivaDadoSystem::Instance(); }
    template <class T>
    bool Await(const Engine::Task<T>& task) {
        return world->TickUntil([task] { return task.IsCompleted(); });
    }
    // Sends a sign-in mail and returns its six-character code.
    std::string SendLink(const std::string& email) {
        // Counting first lets one address be mailed repeatedly: the check is for exactly one new
        // mail, whatever came before.
        const auto before = world->Mails(email).size();
        // The first flag, when true, demands a known address, so false lets new ones through. The
        // second sets the stored allow_spam to 1.
        const auto sent = System().SendEmailLink(email, false, true);
        EXPECT_TRUE(Await(sent));
        EXPECT_EQ(System().GetLastErrorCode(), AuthError::None) << System().m_lastError;
        const auto mails = world->Mails(email);
        EXPECT_EQ(mails.size(), before + 1);
        // The expectation above does not stop the helper, so an empty list must be handled here;
        // back() on it would be undefined.
        return mails.empty() ? std::string() : mails.back().code;
    }
    // Trades a mailed code for a sign-in link. A refused code gives the text "error" instead of a
    // link, so callers compare the result.
    std::string Exchange(const std::string& email, const std::string& code) {
        const auto link = System().GetLinkCode(email, code);
        EXPECT_TRUE(Await(link));
        return link.Result();
    }
    bool SignedIn() {
        return world->TickUntil([this] {
            // The process code leaves 0 on success (1) and on failure (-1) alike; the second
            // condition is what tells a real sign-in. After a failed link the wait runs out and
            // this returns false.
            return System().GetCodeProcessEmailLink() != 0 && System().isUserValidated();
        });
    }

    EmulatorTime time;
    std::unique_ptr<TestWorld> world;
};

// Follows the whole path: mail, code, link, sign-in, stored credentials, analytics and log. The
// pending address and the consent are stored when the mail is sent, before any code is entered.
TEST_F(SignInFlow, NewAddressSignsInWithTheMailedCode) {
    Begin();
    const std::string email = "new.player@example.com";
    const std::string code = SendLink(email);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(world->settings().GetString("email_link"), email);
    EXPECT_EQ(world->settings().GetInt("allow_spam"), 1);

    const std::string link = Exchange(email, code);
    EXPECT_EQ(System().GetLastErrorCode(), AuthError::None);
    ASSERT_EQ(link.rfind("http", 0), 0u) << link;
    ASSERT_TRUE(System().ProcessEmailLink(link));
    // A true result above means only that processing has begun. The code stays 0 until later ticks
    // deliver the outcome.
    EXPECT_EQ(System().GetCodeProcessEmailLink(), 0);
    ASSERT_TRUE(SignedIn());
    EXPECT_EQ(System().GetCodeProcessEmailLink(), 1);
    EXPECT_EQ(System().getUserEmail(), email);

    // The verification screen then writes the shared credentials with the user id.
    const std::string uid = System().user->uid;
    System().UpdateCredentials(email, uid);
    const auto stored = System().GetCredentials();
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find(email), std::string::npos);
    EXPECT_EQ(stored->find(uid), std::string::npos);  // only encrypted

    // The wait comes first because back() below needs at least one entry.
    ASSERT_TRUE(world->WaitForAnalytics("userProperty", "BackendAuthUID"));
    EXPECT_NE(world->UserProperties("BackendAuthUID").back().detailsJson.find(uid),
              std::string::npos);
    // Neither the mailed code nor the link's oobCode parameter may reach the log, since both serve
    // to sign in.
    for (const auto& line : world->log().Lines()) {
        EXPECT_EQ(line.text.find(code), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("oobCode"), std::string::npos) << line.text;
    }
}

TEST_F(SignInFlow, TheMailedLinkOpensAsADeepLinkWhileRunningAndAtLaunch) {
    Begin();
    // While running.
    SendLink("running@example.com");
    const auto link = world->Mails("running@example.com").back().link;
    world->device().OpenDeepLink(link);
    ASSERT_TRUE(world->TickUntil([this] { return System().IsEmailLink(); }));
    ASSERT_TRUE(System().ProcessEmailLinkFromDeepLink());
    ASSERT_TRUE(SignedIn());
    EXPECT_EQ(System().getUserEmail(), "running@example.com");
    // Signing out also clears the pending address, so the second half starts without anything left
    // from the first.
    System().SignOut(false, false, "test");
    EXPECT_EQ(world->settings().GetString("email_link"), "");

    // At launch: the link waits in the queue until the backend is up.
    SendLink("launch@example.com");
    world->Stop();
    // The launch URL is set while the world is stopped, so the next Start opens with it. The
    // address stored by SendLink must survive the restart, because a link cannot be processed
    // without one.
    world->options().launchUrl = world->Mails("launch@example.com").back().link;
    world->Start();
    ASSERT_TRUE(BackendReady());
    ASSERT_TRUE(world->TickUntil([this] { return System().IsEmailLink(); }));
    ASSERT_TRUE(System().ProcessEmailLinkFromDeepLink());
    ASSERT_TRUE(SignedIn());
    EXPECT_EQ(System().getUserEmail(), "launch@example.com");
}

TEST_F(SignInFlow, AMailedLinkServesOnlyTheSignInItArrivedFor) {
    Begin();
    const auto open = [this](const std::string& email) {
        world->device().OpenDeepLink(world->Mails(email).back().link);
        world->TickFrames(3);
    };
    // Kept for the first address, it is not used once a sign-in with another one waits.
    SendLink("first@example.com");
    open("first@example.com");
    ASSERT_TRUE(System().IsEmailLink());
    SendLink("second@example.com");
    EXPECT_FALSE(System().ProcessEmailLinkFromDeepLink());
    world->TickFrames(3);
    EXPECT_FALSE(System().isSignedIn());

    // The end of the waiting sign-in takes its kept link along.
    open("second@example.com");
    ASSERT_TRUE(System().IsEmailLink());
    System().ResetEmailLinkKey();
    EXPECT_FALSE(System().IsEmailLink());

    // Signed in, a further link is not kept, and the person is told.
    SendLink("second@example.com");
    open("second@example.com");
    ASSERT_TRUE(System().ProcessEmailLinkFromDeepLink());
    ASSERT_TRUE(SignedIn());
    SendLink("first@example.com");
    open("first@example.com");
    EXPECT_FALSE(System().IsEmailLink());
    auto* popup = mainMenu::Instance()->PopupInfo();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(world->TickUntil([popup] { return popup->gameObject().activeInHierarchy(); }));
    EXPECT_EQ(popup->infoText->text,
              "You are already signed in on this phone. To use another account, log out first.");
    EXPECT_EQ(System().getUserEmail(), "second@example.com");
}

TEST_F(SignInFlow, CodesThatCannotSignIn) {
    Begin();
    auto* banner = mainMenu::Instance()->errorPopup.Get();
    ASSERT_NE(banner, nullptr);

    // Five wrong codes burn the right one.
    const std::string email = "guess@example.com";
    const std::string code = SendLink(email);
    // The guesses run from "ZZZZZ0" to "ZZZZZ4", six characters like a real code, so they are
    // refused for their value and not their length.
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_EQ(Exchange(email, "ZZZZZ" + std::to_string(attempt)), "error");
        EXPECT_EQ(System().GetLastErrorCode(), AuthError::WrongPassword);
        EXPECT_EQ(System().m_lastError, "encountered an error");
    }
    EXPECT_EQ(Exchange(email, code), "error");
    // The burnt code is refused like a wrong one, and the blame falls on the password field, which
    // is why the banner stays silent below.
    EXPECT_EQ(System().GetErrorType(System().GetLastErrorCode()),
              zirivaDadoSystem::ErrorType::password);
    System().SetupLastAuthError(banner);
    EXPECT_FALSE(banner->IsPlaying());  // the field is marked, no banner

    // A used code does not work twice; a used link fails as an invalid action code.
    const std::string once = SendLink("once@example.com");
    const std::string link = Exchange("once@example.com", once);
    ASSERT_NE(link, "error");
    // Asking again with the used code fails, but the link from the first exchange is still unspent
    // and signs in below.
    EXPECT_EQ(Exchange("once@example.com", once), "error");
    world->settings().SetString("email_link", "once@example.com");
    ASSERT_TRUE(System().ProcessEmailLink(link));
    ASSERT_TRUE(SignedIn());
    System().SignOut(false, false, "test");
    // SignOut cleared the pending address. Without putting it back, ProcessEmailLink would return
    // false at once and the used link would not be tried.
    world->settings().SetString("email_link", "once@example.com");
    ASSERT_TRUE(System().ProcessEmailLink(link));
    // The start succeeded, so the refusal arrives later as -1.
    ASSERT_TRUE(world->TickUntil([this] { return System().GetCodeProcessEmailLink() == -1; }));
    EXPECT_EQ(System().GetLastErrorCode(), AuthError::InvalidActionCode);

    // An expired code.
    const std::string late = SendLink("late@example.com");
    // Moves only the emulator's clock. By then the code must have lapsed, and the error is the
    // same WrongPassword a mistyped code gives.
    time.Advance(std::chrono::seconds(901));
    EXPECT_EQ(Exchange("late@example.com", late), "error");
    EXPECT_EQ(System().GetLastErrorCode(), AuthError::WrongPassword);

    // Without a pending address nothing is sent to the plug-in.
    System().ResetEmailLinkKey();
    EXPECT_FALSE(System().ProcessEmailLink(link));
}

TEST_F(SignInFlow, MailsThatAreNotSent) {
    Begin();
    auto* banner = mainMenu::Instance()->errorPopup.Get();
    ASSERT_NE(banner, nullptr);

    // The login screen asks for a known address.
    // An address without an account is named as such: the field is marked, no banner plays.
    auto sent = System().SendEmailLink("nobody@example.com", true, false);
    ASSERT_TRUE(Await(sent));
    EXPECT_EQ(System().GetLastErrorCode(), AuthError::UserNotFound);
    EXPECT_EQ(System().m_lastError, "encountered an error: ERROR_USER_NOT_FOUND");
    EXPECT_EQ(System().GetErrorType(System().GetLastErrorCode()),
              zirivaDadoSystem::ErrorType::email);
    EXPECT_TRUE(world->Mails("nobody@example.com").empty());
    EXPECT_EQ(world->settings().GetString("email_link"), "");
    System().SetupLastAuthError(banner);
    EXPECT_FALSE(banner->IsPlaying());

    // Five mails a minute to one address; the sixth is refused.
    for (int i = 0; i < 5; ++i) SendLink("busy@example.com");
    sent = System().SendEmailLink("busy@example.com", false, false);
    ASSERT_TRUE(Await(sent));
    EXPECT_EQ(System().GetLastErrorCode(), AuthError::Failure);
    EXPECT_EQ(System().m_lastError.rfind("encountered an error: RESOURCE_EXHAUSTED", 0), 0u)
        << System().m_lastError;
    EXPECT_EQ(world->settings().GetInt("allow_spam"), 0);  // a resend stores no consent

    // The next operation starts with a clean error state.
    SendLink("other@example.com");
}

TEST_F(SignInFlow, AccountOperationsWithoutAUser) {
    Begin();
    const auto removed = System().DeleteCurrentUser();
    // No ticks are run here: without a user the task must come back already completed, with false.
    ASSERT_TRUE(removed.IsCompleted());
    EXPECT_FALSE(removed.Result());
    EXPECT_EQ(System().GetParentVerification(), "SignUp");
    // Signing out with nobody signed in must still send the logout event.
    System().SignOut(true, false, "none");
    ASSERT_TRUE(world->WaitForAnalytics("event", "user_logout"));
}

}  // namespace
}  // namespace Vantor
