// The like/dislike popup on the sign-in scene: its thumbs, what it sends, and what each answer of
// the backend does to the popup, the error state and the stored flag.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/feedback/popupFeedbackLRScreen.h"
#include "app/signin/errorNotification.h"
#include "platform/backend/Functions.h"
#include "platform/engine/core/GameObject.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Backend::AuthError;
using Backend::Value;
using LikeState = popupFeedbackLRScreen::LikeState;
using Testing::Click;

// "saveFeedback" answered as the test says (or by the emulator); every other call forwarded.
class ScriptedFeedback final : public Backend::Functions {
  public:
    // Emulator passes the call on to the wrapped client. The other three never reach it: Text
    // completes with an object whose "response" is the given text, Fault fails with code
    // "INTERNAL" and the text as its message, and Cancel ends the task as cancelled.
    enum class Answer { Emulator, Text, Fault, Cancel };

    explicit ScriptedFeedback(std::shared_ptr<Backend::Functions> real) : m_real(std::move(real)) {}
    // Only "saveFeedback" is recorded and scripted. The three scripted answers are settled before
    // the task is returned, so the caller can receive a task that is already finished; only
    // forwarded calls depend on the real client's timing.
    Engine::Task<Value> CallAsync(std::string name, const Value& data) override {
        if (name != "saveFeedback") return m_real->CallAsync(std::move(name), data);
        std::lock_guard lock(m_mutex);
        // Recorded before the answer is chosen, so a send that will fail or be cancelled counts
        // too. SendAndWait depends on this to notice every kind of answer.
        payloads.push_back(data);
        Engine::TaskSource<Value> source;
        switch (answer) {
            case Answer::Emulator:
                return m_real->CallAsync(std::move(name), data);
            case Answer::Text:
                source.SetResult(Value{{"response", text}});
                break;
            case Answer::Fault:
                source.SetError("INTERNAL", text);
                break;
            case Answer::Cancel:
                source.SetCancelled();
                break;
        }
        return source.GetTask();
    }

    // A test that sets nothing gets the emulator's real answer; the failure test changes this and
    // the text between sends.
    Answer answer = Answer::Emulator;
    std::string text;
    // One entry per "saveFeedback" call, in call order. Its size doubles as the count of sends,
    // and an empty list proves that nothing was sent.
    std::vector<Value> payloads;

  private:
    std::shared_ptr<Backend::Functions> m_real;
    std::mutex m_mutex;
};

// Starts each test with a signed-in user and a running app whose functions client is wrapped by
// ScriptedFeedback. Tests drive the popup through the helpers, then compare what the app sent,
// logged and reported.
class FeedbackPopup : public ::testing::Test {
  protected:
    void SetUp() override {
        Testing::TestWorldOptions options;
        // The start is held back because the client hook and the earlier sign-in must both be in
        // place before the app runs.
        options.startImmediately = false;
        options.replaceClients = [this](Backend::App::Clients& clients) {
            functions = std::make_shared<ScriptedFeedback>(clients.functions);
            // The fixture and the app share one object, so the answers set by a test steer the
            // app's own calls and the payloads read by a test are the ones the app sent.
            clients.functions = functions;
        };
        world = std::make_unique<Testing::TestWorld>(options);
        std::string error;
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs with system still null.
        ASSERT_TRUE(world->SignInEarlier("fan@example.com", &error)) << error;
        world->Start();
        // The menu has to exist as well as the sign-in, because Popup() goes through
        // mainMenu::Instance() without a null check.
        ASSERT_TRUE(world->TickUntil([] {
            auto* s = zirivaDadoSystem::Instance();
            return s && s->IsBackendInitialized() && s->isSignedIn() && mainMenu::Instance();
        }));
        system = zirivaDadoSystem::Instance();
    }

    // Gives null when the menu has no feedback screen. The other helpers dereference the result,
    // so they need a menu that has one; the first test asserts it.
    popupFeedbackLRScreen* Popup() const {
        auto* screen = mainMenu::Instance()->ScreenFeedback();
        return screen ? screen->GetComponent<popupFeedbackLRScreen>() : nullptr;
    }
    // Looks at the whole parent chain, so a popup under a hidden parent counts as closed.
    bool Open() const { return Popup()->gameObject().activeInHierarchy(); }
    // A reference that was not set counts as not shown.
    static bool Shown(const Engine::Ref<Engine::Button>& b) {
        return b && b->gameObject().activeInHierarchy();
    }
    // Shows the popup and lets a frame run so that its buttons are live.
    popupFeedbackLRScreen* ShowPopup() {
        system->ShowFeedbackLR();
        world->TickFrames(1);
        return Popup();
    }
    void Type(const std::string& text) { Popup()->feedbackText->SetText(text); }
    // Presses OK and waits until the answer has been dealt with. False means that OK could not be
    // clicked or that the wait ran out.
    bool SendAndWait() {
        // Taken before the click, because a scripted answer can be complete by the time the click
        // returns; a count taken afterwards could already include this send and the wait would
        // look for a second one.
        const size_t before = functions->payloads.size();
        if (!Click(Popup()->OkButton())) return false;
        // Both conditions are needed: the grown list shows that this send reached the client, and
        // IsSending() going false shows that the popup has finished with the answer. IsSending()
        // alone could also be false before the send begins.
        return world->TickUntil(
            [&] { return functions->payloads.size() > before && !Popup()->IsSending(); });
    }
    // The marker keeps a missing parameter apart from one sent as empty text, which the closing
    // events are expected to carry.
    std::string Param(const Emulator::AnalyticsRecord& r, const std::string& name) const {
        const auto* p = Testing::TestWorld::Param(r, name);
        return p ? p->stringValue : "<absent>";
    }

    // Declared first and so destroyed last, after the fixture has let go of its share of the
    // client.
    std::unique_ptr<Testing::TestWorld> world;
    std::shared_ptr<ScriptedFeedback> functions;
    // Borrowed from the running app and set only once SetUp has seen the user signed in.
    zirivaDadoSystem* system = nullptr;
};

TEST_F(FeedbackPopup, ThumbsFollowTheChoiceAndOkNeedsOne) {
    auto* popup = ShowPopup();
    ASSERT_NE(popup, nullptr);
    struct Step {
        const char* press;  // the button pressed, "" for the state on showing
        LikeState state;
        bool likeOn, dislikeOn;
    };
    // The steps run in order on one popup, each starting from the state the last one left.
    // Pressing "likeOn" in the third step, for example, takes Like back to None, so reordering the
    // rows changes what they expect.
    const Step steps[] = {
        {"", LikeState::None, false, false},
        {"likeOff", LikeState::Like, true, false},
        {"likeOn", LikeState::None, false, false},  // the active thumb again clears
        {"dislikeOff", LikeState::Dislike, false, true},
        {"likeOff", LikeState::Like, true, false},  // switching leaves one thumb on
        {"dislikeOff", LikeState::Dislike, false, true},
        {"dislikeOn", LikeState::None, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after ") + step.press);
        const std::map<std::string, Engine::Button*> buttons = {
            {"likeOff", popup->likeOff.Get()},
            {"likeOn", popup->likeOn.Get()},
            {"dislikeOff", popup->dislikeOff.Get()},
            {"dislikeOn", popup->dislikeOn.Get()}};
        // The empty name of the first step matches no button, so nothing is pressed and the checks
        // see the state on showing.
        if (const auto it = buttons.find(step.press); it != buttons.end()) {
            ASSERT_TRUE(Click(it->second));
        }
        world->TickFrames(1);
        EXPECT_EQ(popup->likeState(), step.state);
        EXPECT_EQ(Shown(popup->likeOn), step.likeOn);
        // Each thumb is a pair of buttons, on and off, of which exactly one may be visible at a
        // time.
        EXPECT_EQ(Shown(popup->likeOff), !step.likeOn);
        EXPECT_EQ(Shown(popup->dislikeOn), step.dislikeOn);
        EXPECT_EQ(Shown(popup->dislikeOff), !step.dislikeOn);
        EXPECT_EQ(popup->OkButton()->IsInteractable(), step.state != LikeState::None);
    }
    // The last step left the choice at None, so OK must refuse the click and no payload may exist.
    EXPECT_FALSE(Click(popup->OkButton()));
    EXPECT_TRUE(functions->payloads.empty());
}

TEST_F(FeedbackPopup, EachShowingStartsAfreshAndClosingReportsIt) {
    auto* popup = ShowPopup();
    ASSERT_TRUE(Click(popup->likeOff.Get()));
    Type("half a thought");
    ASSERT_TRUE(Click(popup->CancelButton()));
    EXPECT_FALSE(Open());

    ShowPopup();
    // The popup pointer from the first showing is still used: one component serves every showing,
    // so the choice and the comment have to be reset rather than start out fresh.
    EXPECT_EQ(popup->likeState(), LikeState::None);
    EXPECT_EQ(popup->feedbackText->text(), "");
    ASSERT_TRUE(Click(popup->closeButton.Get()));
    ShowPopup();
    world->device().PressBackKey();
    world->TickFrames(2);
    EXPECT_FALSE(Open());

    // Three showings are matched by three closings: the cancel button, the close button and the
    // back key.
    ASSERT_TRUE(world->WaitForAnalytics("event", "popup_feedback_lr_shown", 3));
    ASSERT_TRUE(world->WaitForAnalytics("event", "popup_feedback_lr_closed", 3));
    for (const auto& closed : world->Events("popup_feedback_lr_closed")) {
        EXPECT_EQ(Param(closed, "closing_reason"), "popup_closed");
        // This holds for the first closing too, although Like was chosen by then: a choice that
        // was not sent is not reported.
        EXPECT_EQ(Param(closed, "like_state"), "");
    }
    EXPECT_TRUE(functions->payloads.empty());
}

TEST_F(FeedbackPopup, AnOkAnswerStoresTheFlagAndHidesThePopup) {
    auto* popup = ShowPopup();
    ASSERT_TRUE(Click(popup->dislikeOff.Get()));
    Type("The videos stutter on my phone");
    ASSERT_TRUE(SendAndWait());
    EXPECT_FALSE(Open());
    EXPECT_TRUE(system->IsFeedbackSent());
    EXPECT_FALSE(mainMenu::Instance()->IsSpinningWheelActive());

    ASSERT_EQ(functions->payloads.size(), 1u);
    const auto& sent = functions->payloads[0];
    EXPECT_EQ(sent["email"], "fan@example.com");
    EXPECT_EQ(sent["feedback"], "The videos stutter on my phone");
    // Dislike travels as 1 and like as 0, as the empty-comment test shows; the closing event
    // carries the same number as text.
    EXPECT_EQ(sent["sentiment"], 1);
    EXPECT_EQ(sent["languageCode"], system->GetSystemLanguage());
    EXPECT_TRUE(sent["application"].is_string());
    EXPECT_TRUE(sent["appVersion"].is_string());

    ASSERT_TRUE(world->WaitForAnalytics("event", "popup_feedback_lr_closed"));
    const auto closed = world->Events("popup_feedback_lr_closed").back();
    EXPECT_EQ(Param(closed, "closing_reason"), "feedback_sent");
    EXPECT_EQ(Param(closed, "like_state"), "1");

    // Once sent, only the unconditional call shows the popup.
    system->ShowFeedbackLRIfNotSent();
    world->TickFrames(1);
    EXPECT_FALSE(Open());
    system->ShowFeedbackLR();
    world->TickFrames(1);
    EXPECT_TRUE(Open());
}

TEST_F(FeedbackPopup, AnEmptyCommentIsSentAsEmptyText) {
    auto* popup = ShowPopup();
    ASSERT_TRUE(Click(popup->likeOff.Get()));
    ASSERT_TRUE(SendAndWait());
    ASSERT_EQ(functions->payloads.size(), 1u);
    EXPECT_EQ(functions->payloads[0]["feedback"], "");
    EXPECT_EQ(functions->payloads[0]["sentiment"], 0);
}

TEST_F(FeedbackPopup, FailuresKeepThePopupWithTheUsersChoiceAndComment) {
    using A = ScriptedFeedback::Answer;
    // lastError is compared as a prefix of the stored error, while logged only has to match within
    // the error log.
    struct Case {
        A answer;
        std::string text;
        std::string lastError;
        AuthError code;
        std::string logged;
    };
    const Case cases[] = {
        {A::Text, "quota exceeded", "encountered an error: quota exceeded", AuthError::Failure,
         "feedback sent failed. quota exceeded"},
        {A::Fault, "server down", "encountered an error: ", AuthError::Failure,
         "SendFeedback encountered an error: "},
        {A::Cancel, "", "SendFeedback was canceled", AuthError::Cancelled,
         "SendFeedback was canceled."},
    };
    // The popup is shown once for all three cases. Each failure must leave the like in place, or
    // OK would be disabled and the next SendAndWait would return false.
    auto* popup = ShowPopup();
    ASSERT_TRUE(Click(popup->likeOff.Get()));
    Type("Love the catalogue");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastError);
        functions->answer = c.answer;
        functions->text = c.text;
        // Without clearing, a line logged by an earlier case could satisfy the check for this one.
        world->log().Clear();
        ASSERT_TRUE(SendAndWait());
        EXPECT_TRUE(Open());
        EXPECT_EQ(popup->likeState(), LikeState::Like);
        EXPECT_EQ(popup->feedbackText->text(), "Love the catalogue");
        // rfind with position 0 returns 0 only when the error starts with the expected text, so
        // whatever follows the prefix is left open.
        EXPECT_EQ(system->m_lastError.rfind(c.lastError, 0), 0u) << system->m_lastError;
        EXPECT_EQ(system->GetLastErrorCode(), c.code);
        EXPECT_TRUE(world->log().Contains(Engine::LogLevel::Error, c.logged));
        EXPECT_TRUE(mainMenu::Instance()->errorPopup->IsPlaying());
        EXPECT_FALSE(mainMenu::Instance()->IsSpinningWheelActive());
        EXPECT_FALSE(system->IsFeedbackSent());
    }
}

}  // namespace
}  // namespace Vantor
