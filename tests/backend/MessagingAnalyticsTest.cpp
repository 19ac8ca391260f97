/*
 * Checks the messaging, analytics and crash-report clients against the fake server. The messaging
 * tests script the answer to registration, push over the stream and look at what the handlers
 * heard. The analytics tests log, flush and then read back the requests the server recorded. Some
 * go offline, drop the stream or start another app on the same data folder, to show that tokens,
 * messages and events are neither lost nor repeated.
 */
#include <nlohmann/json.hpp>
#include <set>

#include "platform/engine/net/Network.h"
#include "tests/backend/BackendFixture.h"

namespace Vantor::Backend::Testing {
namespace {

class MessagingClientTest : public BackendTest {};

TEST_F(MessagingClientTest, RegistersWithTheStreamAndDeliversTokenAndMessages) {
    // The answer has to be in place before the app exists, because the client registers without
    // being asked for a token.
    server.Reply("POST", "/messaging/register", 200, Json{{"token", "tok-1"}});
    App& app = MakeApp();
    std::vector<std::string> tokens;
    std::vector<PushMessage> messages;
    const auto tokenSub =
        app.GetMessaging().AddTokenReceived([&](const std::string& t) { tokens.push_back(t); });
    const auto messageSub =
        app.GetMessaging().AddMessageReceived([&](const PushMessage& m) { messages.push_back(m); });
    ASSERT_TRUE(Until([&] { return tokens.size() == 1; }));
    EXPECT_EQ(tokens.front(), "tok-1");
    const auto body = server.LastTo("/messaging/register")->JsonBody();
    // The registration names the stream that pushes are to arrive on, which is why a new stream
    // needs a new registration.
    EXPECT_EQ(body["streamId"], "st1");
    EXPECT_EQ(body["instanceId"].get<std::string>().size(), 32u);

    server.Push("push", {{"messageId", "m1"},
                         {"title", "Hi"},
                         {"body", "There"},
                         {"data", {{"deep_link", "vantorplus://game/skyfarm"}}},
                         {"link", ""}});
    ASSERT_TRUE(Until([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0].messageId, "m1");
    EXPECT_EQ(messages[0].data.at("deep_link"), "vantorplus://game/skyfarm");

    // A handler added later is given the token it missed.
    std::string late;
    const auto lateSub =
        app.GetMessaging().AddTokenReceived([&](const std::string& t) { late = t; });
    ASSERT_TRUE(Until([&] { return late == "tok-1"; }));

    // After a reconnect the same token is bound again without a second announcement.
    server.DropStreams();
    // The dropped stream leads to a second registration under the id of the new one, st2.
    ASSERT_TRUE(Until([&] { return server.CountOf("/messaging/register") == 2; }));
    EXPECT_EQ(server.LastTo("/messaging/register")->JsonBody()["streamId"], "st2");
    queue->Drain();
    // The first handler still has its single token: neither the late handler's copy nor the second
    // registration was announced to it.
    EXPECT_EQ(tokens.size(), 1u);
}

TEST_F(MessagingClientTest, MessagesBeforeAnyHandlerAreHeld) {
    server.Reply("POST", "/messaging/register", 200, Json{{"token", "tok"}});
    App& app = MakeApp();
    // Asking for the token is enough to bring about the registration, with no handler added.
    // Waiting for it makes sure the push below has a registered client to go to.
    auto token = app.GetMessaging().GetTokenAsync();
    ASSERT_TRUE(Wait(token));
    EXPECT_EQ(token.Result(), "tok");
    server.Push("push",
                {{"messageId", "early"}, {"title", ""}, {"body", ""}, {"data", Json::object()}});
    ASSERT_TRUE(Until([&] { return queue->Pending() == 0 && server.OpenStreams() == 1; }));
    queue->Drain();
    std::vector<std::string> ids;
    // Added only after the push was sent. The message has to be kept for this handler rather than
    // dropped for want of one.
    const auto idSub = app.GetMessaging().AddMessageReceived(
        [&](const PushMessage& m) { ids.push_back(m.messageId); });
    ASSERT_TRUE(Until([&] { return ids.size() == 1; }));
    EXPECT_EQ(ids.front(), "early");
}

class AnalyticsClientTest : public BackendTest {};

TEST_F(AnalyticsClientTest, SendsTypedParametersAndKeepsCallOrder) {
    server.Reply("POST", "/analytics/events", 200, Json::object());
    server.Reply("POST", "/analytics/userProperty", 200, Json::object());
    server.Reply("POST", "/analytics/userId", 200, Json::object());
    server.Reply("POST", "/analytics/screen", 200, Json::object());
    App& app = MakeApp();
    auto& analytics = app.GetAnalytics();
    analytics.SetUserId("vendor-1");
    // The C++ type of a value decides the type it is sent with: std::string gives "string",
    // std::int64_t gives "long" and a double gives "double". That is why the string and the
    // integer are spelled out here.
    analytics.LogEvent(
        "login_attempt",
        {{"screen", std::string("Login")}, {"is_success", std::int64_t{1}}, {"ratio", 0.5}});
    analytics.LogEvent("skip_login", {});
    analytics.SetUserProperty("install_version", std::string("1.0.193"));
    analytics.LogScreenView("inbox", "login");
    auto flushed = analytics.FlushAsync();
    ASSERT_TRUE(Wait(flushed));

    // The calls go to four different endpoints, so the recorded paths show whether their order was
    // kept: the user id first, events before the property, the screen last.
    std::vector<std::string> order;
    for (const auto& r : server.Requests()) order.push_back(r.path);
    EXPECT_EQ(order.front(), "/analytics/userId");
    EXPECT_EQ(order.back(), "/analytics/screen");
    EXPECT_LT(std::find(order.begin(), order.end(), "/analytics/events"),
              std::find(order.begin(), order.end(), "/analytics/userProperty"));

    // The two events may travel in one request or in two. Gathering them from every request makes
    // the checks independent of how they were batched.
    Json events = Json::array();
    for (const auto& r : server.RequestsTo("/analytics/events")) {
        const auto body = r.JsonBody();
        EXPECT_EQ(body["userId"], "vendor-1");
        for (const auto& e : body["events"]) events.push_back(e);
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["name"], "login_attempt");
    EXPECT_EQ(events[0]["params"]["screen"], Json({{"type", "string"}, {"value", "Login"}}));
    EXPECT_EQ(events[0]["params"]["is_success"], Json({{"type", "long"}, {"value", 1}}));
    EXPECT_EQ(events[0]["params"]["ratio"], Json({{"type", "double"}, {"value", 0.5}}));
    EXPECT_EQ(events[1]["name"], "skip_login");
    EXPECT_EQ(server.LastTo("/analytics/userProperty")->JsonBody()["value"], "1.0.193");
}

// Events logged without a connection wait on the phone (a flush says they are kept) and leave
// together, each with an id of its own, once the network returns.
TEST_F(AnalyticsClientTest, OfflineEventsLeaveOnceTheNetworkReturns) {
    server.Reply("POST", "/analytics/events", 200, Json::object());
    auto network = std::make_shared<Engine::Network>();
    // Set before the app is made, so that it starts offline.
    network->SetOnline(false);
    App& app = MakeApp([&](BackendConfig& c) { c.network = network; });
    // One name appears twice on purpose: two events that are otherwise alike still need different
    // ids.
    for (const char* name : {"login_attempt", "skip_login", "login_attempt"})
        app.GetAnalytics().LogEvent(name, {});
    // The flush completes although nothing can be sent, and the count below confirms that no
    // request went out.
    ASSERT_TRUE(Wait(app.GetAnalytics().FlushAsync()));
    EXPECT_EQ(server.CountOf("/analytics/events"), 0u);

    network->SetOnline(true);
    ASSERT_TRUE(Until([&] { return server.CountOf("/analytics/events") == 1; }));
    const auto events = server.LastTo("/analytics/events")->JsonBody()["events"];
    ASSERT_EQ(events.size(), 3u);
    std::set<std::string> ids;
    // The set drops duplicates, so three entries for three events mean that no id was used twice.
    for (const auto& e : events) ids.insert(e["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 3u);
    // A second flush finds nothing left to send, so the count stays at one.
    ASSERT_TRUE(Wait(app.GetAnalytics().FlushAsync()));
    EXPECT_EQ(server.CountOf("/analytics/events"), 1u);
}

// A backend that fails keeps the events on the phone, across an app kill: the next run sends
// them under the ids they had, so a batch whose answer was lost is stored once.
TEST_F(AnalyticsClientTest, EventsOutliveAFailingBackendAndAKill) {
    server.ReplyError("POST", "/analytics/events", 503, "UNAVAILABLE", "down");
    std::string firstId;
    {
        App& app = MakeApp();
        app.GetAnalytics().LogEvent("login_attempt", {{"is_success", std::int64_t{0}}});
        // At least one, because the client may try again while the queue is being pumped.
        ASSERT_TRUE(Until([&] { return server.CountOf("/analytics/events") >= 1; }));
        // Taken from the latest attempt, and compared further down with the id that the second run
        // sends.
        firstId = server.LastTo("/analytics/events")->JsonBody()["events"][0]["id"];
        // Ends the first run without a flush, while its event is still undelivered.
        apps.clear();
    }
    server.Reply("POST", "/analytics/events", 200, Json::object());
    // The number of failed attempts depends on timing, so the later checks count from here. It is
    // read after the first app is gone, so the attempts belong to that run.
    const size_t before = server.CountOf("/analytics/events");
    // Uses the same data folder as the first run, which is where the kept event comes from.
    App& second = MakeApp();
    // The flush ends once the kept events have been answered.
    ASSERT_TRUE(Wait(second.GetAnalytics().FlushAsync()));
    ASSERT_EQ(server.CountOf("/analytics/events"), before + 1);
    const auto events = server.LastTo("/analytics/events")->JsonBody()["events"];
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"], firstId);
    EXPECT_EQ(events[0]["params"]["is_success"], Json({{"type", "long"}, {"value", 0}}));
    // Delivered: a third run has nothing left to send.
    apps.clear();
    App& third = MakeApp();
    ASSERT_TRUE(Wait(third.GetAnalytics().FlushAsync()));
    // The count has not moved since the second run, so the delivered event was also removed from
    // the folder.
    EXPECT_EQ(server.CountOf("/analytics/events"), before + 1);
}

TEST_F(AnalyticsClientTest, DisabledCollectionSendsNothing) {
    App& app = MakeApp();
    // Has to come before the event is logged. The flush still completes, and the request log stays
    // empty.
    app.GetAnalytics().SetAnalyticsCollectionEnabled(false);
    app.GetAnalytics().LogEvent("x", {});
    ASSERT_TRUE(Wait(app.GetAnalytics().FlushAsync()));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AnalyticsClientTest, CrashReportsCarryUserKeysAndFatality) {
    server.Reply("POST", "/crash/report", 200, Json::object());
    App& app = MakeApp();
    auto& crash = app.GetCrashReporter();
    // The user id and keys are set once on the reporter, and the report made afterwards carries
    // them without being passed them.
    crash.SetUserId("vendor-1");
    crash.SetCustomKey("screen", "hub");
    // Affects uncaught exceptions alone: of the two reports below, the first stays non-fatal and
    // the second is sent as fatal.
    crash.SetReportUncaughtExceptionsAsFatal(true);
    auto nonFatal = crash.ReportNonFatal("FeedbackLRSentFailure: feedback sent failed. x", "at A");
    auto uncaught = crash.ReportUncaught("std::runtime_error: boom", "at B");
    ASSERT_TRUE(Wait(nonFatal) && Wait(uncaught));
    // The requests are recorded in the order the reports were made, so index 0 is the non-fatal
    // one.
    const auto reports = server.RequestsTo("/crash/report");
    ASSERT_EQ(reports.size(), 2u);
    const auto first = reports[0].JsonBody();
    EXPECT_EQ(first["userId"], "vendor-1");
    EXPECT_EQ(first["fatal"], false);
    EXPECT_EQ(first["customKeys"]["screen"], "hub");
    EXPECT_EQ(first["message"], "FeedbackLRSentFailure: feedback sent failed. x");
    EXPECT_EQ(reports[1].JsonBody()["fatal"], true);
}

}  // namespace
}  // namespace Vantor::Backend::Testing
