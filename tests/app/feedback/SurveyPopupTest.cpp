// The survey popup in a running app: what accepting and declining open and report.
#include <gtest/gtest.h>

#include "app/core/zirivaDadoSystem.h"
#include "app/feedback/popupSurvey.h"
#include "platform/engine/core/GameObject.h"
#include "platform/plugins/VantorPlugins.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Testing::Click;

// Builds the popup from bare objects instead of taking it from a scene, so a test sees only the
// two buttons wired here. The user is signed in first because the survey is opened with that
// user's address.
struct SurveyWorld {
    explicit SurveyWorld(Engine::RuntimePlatform platform) {
        Testing::TestWorldOptions options;
        options.platform = platform;
        options.startImmediately = false;
        world = std::make_unique<Testing::TestWorld>(options);
        std::string error;
        EXPECT_TRUE(world->SignInEarlier("player@example.com", &error)) << error;
        world->Start();
        EXPECT_TRUE(world->TickUntil([] {
            auto* s = zirivaDadoSystem::Instance();
            return s && s->IsBackendInitialized() && s->isSignedIn();
        }));
        auto& rt = world->runtime();
        auto* root = rt.CreateObject("popupSurvey");
        // The root stays inactive while the component is added and its buttons are assigned, so
        // the popup first becomes active in Show(), with both references set.
        root->SetActive(false);
        auto* start = rt.CreateObject("Start", root)->AddComponent<Engine::Button>();
        auto* close = rt.CreateObject("Close", root)->AddComponent<Engine::Button>();
        popup = root->AddComponent<popupSurvey>();
        popup->startSurvey = start;
        popup->closePopup = close;
    }
    // Can be called again after any closing; the frame after activation lets the popup come up
    // before a test presses something.
    void Show() {
        popup->gameObject().SetActive(true);
        world->TickFrames(1);
    }
    // Waits for the given number of events, then returns the option of every recorded one in
    // order. Comparing the whole list therefore also catches a surplus report.
    std::vector<std::string> ReportedOptions(size_t count) {
        EXPECT_TRUE(world->WaitForAnalytics("event", "popup_survey", count));
        std::vector<std::string> options;
        for (const auto& e : world->Events("popup_survey")) {
            EXPECT_EQ(Testing::TestWorld::Param(e, "src")->stringValue, "popup");
            options.push_back(Testing::TestWorld::Param(e, "option")->stringValue);
        }
        return options;
    }

    std::unique_ptr<Testing::TestWorld> world;
    // Borrowed: the popup lives on an object in the world's runtime.
    popupSurvey* popup = nullptr;
};

TEST(SurveyPopup, OnAndroidStartOpensTheSurveyWithTheUsersAddress) {
    SurveyWorld w(Engine::RuntimePlatform::Android);
    w.Show();
    w.popup->gameObject().SetActive(false);  // hidden by the scene before any choice
    w.Show();
    ASSERT_TRUE(Click(w.popup->startSurvey.Get()));
    EXPECT_FALSE(w.popup->gameObject().activeSelf());
    w.Show();
    ASSERT_TRUE(Click(w.popup->closePopup.Get()));
    w.Show();
    // The back key has to act like the close button, so it is reported as "closePopup" too.
    w.world->device().PressBackKey();
    w.world->TickFrames(2);
    EXPECT_FALSE(w.popup->gameObject().activeSelf());

    const auto surveys = w.world->host().plugins->Surveys();
    // Four showings lead to a single survey, because only the start button opens one.
    ASSERT_EQ(surveys.size(), 1u);
    EXPECT_EQ(surveys[0].email, "player@example.com");
    EXPECT_EQ(surveys[0].surveyId, "HXSKSF2");
    // One entry per showing, in order: hidden without a choice gives empty text, then come the
    // start button, the close button and the back key.
    EXPECT_EQ(w.ReportedOptions(4),
              (std::vector<std::string>{"", "startSurvey", "closePopup", "closePopup"}));
    // The flag is reported as a number, 1 for a verified address and 0 otherwise, and is compared
    // with the user's current state.
    const auto last = w.world->Events("popup_survey").back();
    EXPECT_EQ(Testing::TestWorld::Param(last, "is_user_validated")->longValue,
              zirivaDadoSystem::Instance()->user->emailVerified ? 1 : 0);
}

// Off Android the start button still closes the popup and reports "startSurvey", so the event
// alone does not prove that a survey was opened.
TEST(SurveyPopup, ElsewhereStartOnlyClosesAndReports) {
    SurveyWorld w(Engine::RuntimePlatform::Desktop);
    w.Show();
    ASSERT_TRUE(Click(w.popup->startSurvey.Get()));
    EXPECT_FALSE(w.popup->gameObject().activeSelf());
    EXPECT_TRUE(w.world->host().plugins->Surveys().empty());
    EXPECT_EQ(w.ReportedOptions(1), (std::vector<std::string>{"startSurvey"}));
}

}  // namespace
}  // namespace Vantor
