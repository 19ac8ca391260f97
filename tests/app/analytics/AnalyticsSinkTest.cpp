// Analytics through the running app to the emulator's sink.
#include <gtest/gtest.h>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/zirivaDadoSystem.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Emulator::EventParam;
using Testing::TestWorld;

// Emits one event while start-up is still pending, waits until the sink holds it and a user
// property, then reads both back to compare arrival order and parameter types. A second event and
// a screen view follow in the same world, on the path taken once start-up is over. The steps can't
// be swapped: the first emit only tests the queue while the backend is still uninitialised.
TEST(AnalyticsSink, StartUpFlushSendsEventsBeforePropertiesWithTypes) {
    Testing::TestWorldOptions options;
    options.sceneFile = "app/scenes/core.json";
    TestWorld world(options);
    // Scene 0 is up but the dependency check has not answered: this is queued.
    ASSERT_FALSE(zirivaDadoSystem::Instance()->IsBackendInitialized());
    login_attempt attempt;
    attempt.auth_error_message = "MissingEmail";
    attempt.number_of_login_attempts = 2;
    AnalyticsManager::Instance()->EmitEvent(attempt);
    // Both waits come before the reads below, since at(0) throws on an empty list.
    ASSERT_TRUE(world.WaitForAnalytics("userProperty", "rollingPlayedDay"));
    ASSERT_TRUE(world.WaitForAnalytics("event", "login_attempt"));

    const auto event = world.Events("login_attempt").at(0);
    const auto property = world.UserProperties("install_version").at(0);
    // A smaller id is read as an earlier arrival: the queued event must not be overtaken by the
    // properties.
    EXPECT_LT(event.id, property.id);

    const auto* attempts = TestWorld::Param(event, "number_of_login_attempts");
    ASSERT_NE(attempts, nullptr);
    EXPECT_EQ(attempts->type, EventParam::Type::Long);
    EXPECT_EQ(attempts->longValue, 2);
    const auto* message = TestWorld::Param(event, "auth_error_message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->type, EventParam::Type::String);
    EXPECT_EQ(message->stringValue, "MissingEmail");

    // After start-up events go out at once, doubles included.
    struct rated : analytics_record<rated> {
        // 0.75 has an exact binary form, so the round trip can't blur it.
        double score = 0.75;
        static void Describe(EventFields<rated>& f) { f.Field("score", &rated::score); }
    };
    AnalyticsManager::Instance()->EmitEvent(rated{});
    ASSERT_TRUE(world.WaitForAnalytics("event", "rated"));
    const auto ratedEvent = world.Events("rated").at(0);
    const auto* score = TestWorld::Param(ratedEvent, "score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->type, EventParam::Type::Double);
    EXPECT_DOUBLE_EQ(score->doubleValue, 0.75);

    AnalyticsManager::Instance()->SetCurrentScreen("Landing");
    ASSERT_TRUE(world.TickUntil([&] { return !world.ScreenViews().empty(); }));
    EXPECT_NE(world.ScreenViews().at(0).detailsJson.find("Landing"), std::string::npos);
}

}  // namespace
}  // namespace Vantor
