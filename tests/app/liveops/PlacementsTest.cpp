// Placements over a manual clock: conditions, counters kept in the settings store, the random
// percentile, content rotation, the interstitial web view and its messages, and link values.

#include <gtest/gtest.h>

#include "app/liveops/UrlParams.h"
#include "tests/app/liveops/LiveopsWorld.h"

namespace Vantor::Dadadez::Messaging {
namespace {

using Testing::LiveopsWorld;
using Type = Condition::Type;

// The two arguments are pasted in as raw text, so each must be a complete JSON array of its own.
// The default content carries a query parameter in `url` and the promoted game and campaign in
// `click_url`, which the interstitial test later finds again in the page address, the opened link
// and the analytics.
std::string Document(
    const std::string& conditions,
    const std::string& contents =
        R"([{"url": "http://promo/a.html?k=v", "click_url": "http://store/x?gamePromoted=skyfarm&utm_campaign=spring", "type": "inter"}])") {
    return R"({"version": 1, "placements": [{"id": "p", "conditions": )" + conditions +
           R"(, "content": )" + contents + "}]}";
}

// Requests placement "p" `times` times, one `step` of seconds apart; the requests that showed.
std::vector<int> Requests(LiveopsWorld& world, const std::string& document, int times, int step) {
    // Request numbers start at 1, and request i is made (i - 1) * step seconds after the first
    // one, because the clock moves after the request.
    std::vector<int> shown;
    for (int i = 1; i <= times; ++i) {
        // The document is handed over on every request, but the library keeps the first one it
        // could read, so one call of this helper tests one document only.
        if (world.messaging->ShowPlacement("p", [&] { return document; })) {
            shown.push_back(i);
            // The ad is closed before the clock moves, so no request of the series is made while
            // an earlier ad is still up.
            world.os->LastWebView()->SimulateMessage("vantorweb://close");
        }
        // Time passes after refused requests too, so the schedule does not depend on which
        // requests showed.
        world.clock->Advance(step);
    }
    return shown;
}

// Each row gives a condition list, a number of evenly spaced requests and the requests expected to
// show. The rows pin the edges of the comparisons, which is where a change from `>` to `>=` would
// show up.
TEST(PlacementConditions, OverAManualClock) {
    struct Case {
        const char* name;
        std::string conditions;
        // Both numbers go to Requests: how many requests to make, and the seconds between them.
        int requests;
        int step;
        // Positions of the requests that showed, counted from 1; an empty list means that every
        // request was refused.
        std::vector<int> shown;
    };
    // Time limits are strict. With cooldown 3600 and step 1800 the requests come at 0, 1800, 3600
    // and 5400 s: the first shows, 3600 s later is still refused, and 5400 shows, giving {1, 4}.
    // The boot cooldown of 5 s sees 0, 2, 4 and 6 s, so only the fourth passes. The local trigger
    // count includes refused requests and starts over after a showing, hence {3, 6}; the boot
    // variant reads the daily count, which a showing leaves alone, hence {2, 3}. Ranges include
    // the lower bound and exclude the upper.
    const Case cases[] = {
        {"no conditions", "[]", 3, 1, {1, 2, 3}},
        {"type none", R"([{"type": "none"}])", 3, 1, {}},
        {"unknown type", R"([{"type": 77}])", 2, 1, {}},
        {"cooldown 3600: exactly 3600 is not enough",
         R"([{"type": "cooldown", "constant_int": 3600}])",
         4,
         1800,
         {1, 4}},
        {"global cooldown",
         R"([{"type": "cooldown", "constant_int": 10, "cooldown_type": "global"}])",
         4,
         6,
         {1, 3}},
        {"cooldown without constant",
         R"([{"type": "cooldown", "constant_int": null}])",
         3,
         100,
         {1}},
        {"times triggered 3 (local)",
         R"([{"type": "cooldown_times_triggered", "constant_int": 3, "cooldown_type": "local"}])",
         7,
         1,
         {3, 6}},
        {"times triggered boot 2 (own daily count)",
         R"([{"type": "cooldown_times_triggered_boot", "constant_int": 2}])",
         3,
         1,
         {2, 3}},
        {"boot cooldown 5 s", R"([{"type": "cooldown_boot", "constant_int": 5}])", 4, 2, {4}},
        {"first trigger 10 s",
         R"([{"type": "cooldown_first_trigger", "constant_int": 10}])",
         4,
         5,
         {4}},
        {"played day >= 3",
         R"([{"type": "compare_greater_equal", "value": "played_day", "constant_int": 3}])",
         1,
         1,
         {}},
        {"played day >= 1",
         R"([{"type": "compare_greater_equal", "value": 1, "constant_int": 1}])",
         1,
         1,
         {1}},
        {"percentile in [60, 70)",
         R"([{"type": "compare_range", "value": "random_percentile", "constant_int": 60, "constant1_int": 70}])",
         1,
         1,
         {1}},
        {"percentile in [0, 64)",
         R"([{"type": "compare_range", "value": "random_percentile", "constant_int": 0, "constant1_int": 64}])",
         1,
         1,
         {}},
        {"range without upper bound",
         R"([{"type": "compare_range", "value": "random_percentile", "constant_int": 0}])",
         1,
         1,
         {}},
        {"any installed",
         R"([{"type": "compare_any", "value": "game", "constant_string": "zenblocks,gemrush"}])",
         1,
         1,
         {1}},
        {"any, ids not trimmed",
         R"([{"type": "compare_any", "value": "game", "constant_string": "zenblocks, gemrush"}])",
         1,
         1,
         {}},
        {"none installed",
         R"([{"type": "compare_none", "value": "game", "constant_string": "skyfarm,oldtown"}])",
         1,
         1,
         {1}},
        {"none, but one is",
         R"([{"type": "compare_none", "value": "game", "constant_string": "gemrush"}])",
         1,
         1,
         {}},
        {"any needs the game value",
         R"([{"type": "compare_any", "value": "played_day", "constant_string": "gemrush"}])",
         1,
         1,
         {}},
        {"all must hold",
         R"([{"type": "cooldown_boot", "constant_int": -1}, {"type": "none"}])",
         2,
         1,
         {}},
    };
    for (const auto& c : cases) {
        // Every case gets a world of its own, since trigger counts and last-shown times are kept
        // in the settings and would leak into the next case.
        LiveopsWorld world(0, false);
        // The only installed game. The game rows depend on it: "zenblocks,gemrush" matches through
        // its second id, while "zenblocks, gemrush" does not, because the space stays part of the
        // id.
        world.installed = {"com.vantor.gemrush"};
        auto options = LiveopsWorld::Options();  // played day 1, vendor "vendor-1" (percentile 64)
        world.messaging->SetOptions(options);
        EXPECT_EQ(Requests(world, Document(c.conditions), c.requests, c.step), c.shown) << c.name;
    }
}

// Conditions can be checked without a placement's stored counters, by passing a null instance and
// zeros for the numbers.
TEST(PlacementConditions, ConditionalPostsEvaluateWithoutAnInstance) {
    LiveopsWorld world(0, false);
    // With no instance there is no local count to compare, so the condition holds although 5
    // triggers are asked for and every number passed is 0.
    Condition localCooldown{.constant_int = 5, .type = Type::cooldown_times_triggered};
    EXPECT_TRUE(world.messaging->CheckConditions({localCooldown}, nullptr, 0, 0, 0, 0, 0));
    // An empty list holds: there is no condition left to fail.
    EXPECT_TRUE(world.messaging->CheckConditions({}, nullptr, 0, 0, 0, 0, 0));
    // The range is half open: days 5 to 9 pass, day 10 does not.
    Condition range{.constant_int = 5,
                    .constant1_int = 10,
                    .type = Type::compare_range,
                    .value = Condition::Value::played_day};
    // Days 3 to 11 cover both sides of both bounds.
    for (int day = 3; day <= 11; ++day) {
        auto options = LiveopsWorld::Options();
        // The day is captured by value, so the callback stays valid for as long as the options
        // keep it, even after this pass of the loop.
        options->SetGetPlayedDay([day] { return day; });
        world.messaging->SetOptions(options);
        EXPECT_EQ(world.messaging->CheckConditions({range}, nullptr, 0, 0, 0, 0, 0),
                  day >= 5 && day < 10)
            << day;
    }
}

// The percentile is derived from the vendor id alone, so the same id gives the same number in
// every run. Percentile conditions rely on that to keep a user in the same group.
TEST(RandomPercentile, FromTheVendorIdsHash) {
    struct Case {
        const char* vendorId;
        int percentile;
    };
    // Fixed pairs rather than a range check: a different hash would still give numbers that look
    // right, but would move existing users to other percentiles.
    const Case cases[] = {{"vendor-1", 64},
                          {"abc", 54},
                          {"00000000-0000-0000-0000-000000000000", 42},
                          {"Ünïcode-id", 66}};
    // A new world per id, because a percentile once computed from a real id is kept and the next
    // id would not be asked for.
    for (const auto& c : cases) {
        LiveopsWorld world(0, false);
        auto options = LiveopsWorld::Options();
        const std::string id = c.vendorId;
        options->SetGetVendorId([id] { return id; });
        world.messaging->SetOptions(options);
        EXPECT_EQ(world.messaging->GetRandomPercentile(), c.percentile) << c.vendorId;
    }
    // An empty vendor id gives 0 and is asked again next time.
    LiveopsWorld world(0, false);
    // The callback reads this variable by reference, so the id can appear later without setting
    // the options again.
    std::string vendor;
    int asked = 0;
    auto options = LiveopsWorld::Options();
    options->SetGetVendorId([&] {
        ++asked;
        return vendor;
    });
    world.messaging->SetOptions(options);
    // First question to the callback: the id is still empty, so the 0 must not be remembered as
    // the user's percentile.
    EXPECT_EQ(world.messaging->GetRandomPercentile(), 0);
    vendor = "abc";
    EXPECT_EQ(world.messaging->GetRandomPercentile(), 54);
    // Answered from the kept value; the callback is not asked a third time.
    EXPECT_EQ(world.messaging->GetRandomPercentile(), 54);
    // One question for the empty id and one for "abc".
    EXPECT_EQ(asked, 2);
}

// Successive showings of one placement walk through its contents in document order and start again
// after the last.
TEST(Placements, CountersPersistAndContentsRotate) {
    LiveopsWorld world(0, false);
    world.messaging->SetOptions(LiveopsWorld::Options());
    // The entries have only a page address: neither a link nor a type is needed for a content to
    // be shown.
    const std::string doc =
        Document("[]", R"([{"url": "http://p/A"}, {"url": "http://p/B"}, {"url": "http://p/C"}])");
    std::vector<std::string> pages;
    // One showing more than there are contents, so that the wrap from C back to A is seen.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(world.messaging->ShowPlacement("p", [&] { return doc; }));
        pages.push_back(world.os->LastWebView()->url.substr(0, 10));
        world.os->LastWebView()->SimulateMessage("close");
    }
    EXPECT_EQ(pages,
              (std::vector<std::string>{"http://p/A", "http://p/B", "http://p/C", "http://p/A"}));
}

// A request counts as a trigger even when its conditions refuse it, and the counts live in the
// settings, not in the library object.
TEST(Placements, RefusedRequestsAreCountedAndCountersOutliveARun) {
    LiveopsWorld other(0, false);
    other.messaging->SetOptions(LiveopsWorld::Options());
    // A condition of type none never holds, so these requests can only raise counters.
    const std::string never = Document(R"([{"type": "none"}])");
    EXPECT_FALSE(other.messaging->ShowPlacement("p", [&] { return never; }));
    EXPECT_FALSE(other.messaging->ShowPlacement("p", [&] { return never; }));
    // Read back from the settings store, where a placement's state is kept under "placement_"
    // followed by its id.
    const auto stored = ReadPlacementInstance(other.settings->GetString("placement_p"));
    // The read gives an empty result if nothing usable is stored, so this has to stop the test
    // before the value is used.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->timesTriggeredDaily, 2);
    EXPECT_EQ(stored->timesTriggeredCooldown, 2);
    // The clock has not moved since the first request, so its time is still the current one.
    EXPECT_EQ(stored->timeStampFirstTriggered, other.clock->utcNow);
    // The same counts are also kept over all placements, under keys of their own.
    EXPECT_EQ(other.settings->GetInt("timesTriggeredDaily"), 2);
    EXPECT_EQ(other.settings->GetInt("timesTriggeredCooldown"), 2);
    // The key is listed once although the placement was requested twice.
    EXPECT_EQ(other.settings->GetString("listPlacements"), "placement_p");

    // A new run (a new library on the same settings) carries the counters on.
    auto again = std::make_unique<LiveopsMessaging>(other.host, other.Environment());
    again->SetOptions(LiveopsWorld::Options());
    // Two refused requests are already counted and this one makes three, so the condition holds
    // only if the new library object picked up the stored count.
    const std::string third =
        Document(R"([{"type": "cooldown_times_triggered_boot", "constant_int": 3}])");
    EXPECT_TRUE(again->ShowPlacement("p", [&] { return third; }));
    // A showing sets the cooldown count back to 0; the daily count is left for ResetPlacementKeys.
    EXPECT_EQ(other.settings->GetInt("timesTriggeredCooldown"), 0);
    EXPECT_EQ(other.settings->GetInt("interstitialTimeStampLastShown"), other.clock->utcNow);
    // The reset has to reach both the overall count and the count stored with each placement,
    // which the next two checks read separately.
    again->ResetPlacementKeys();
    EXPECT_EQ(other.settings->GetInt("timesTriggeredDaily"), 0);
    EXPECT_EQ(ReadPlacementInstance(other.settings->GetString("placement_p"))->timesTriggeredDaily,
              0);
}

// Whatever is wrong with the document, a request returns false and no web view is created. The
// order of the requests matters, since the first readable document is the one that stays.
TEST(Placements, DocumentProblemsShowNothing) {
    LiveopsWorld world(0, false);
    EXPECT_FALSE(world.messaging->ShowPlacement("p", [] { return std::string(); }));
    EXPECT_FALSE(world.messaging->ShowPlacement("p", [] { return std::string("{ broken"); }));
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Error, "!!! : "));
    // Neither the empty nor the broken document counts as loaded, so a later request can still
    // supply a good one.
    EXPECT_FALSE(world.messaging->PlacementsLoaded());
    const std::string doc = Document("[]", "[]");
    // The id is not in the document, yet the document itself was read, and from here on the
    // placements count as loaded.
    EXPECT_FALSE(world.messaging->ShowPlacement("unknown", [&] { return doc; }));
    EXPECT_TRUE(world.messaging->PlacementsLoaded());
    EXPECT_FALSE(world.messaging->ShowPlacement("p", [&] { return doc; }));  // no content
    EXPECT_EQ(world.os->webViewsCreated, 0u);
    // Loaded once: a later document is not read.
    EXPECT_FALSE(world.messaging->ShowPlacement("p", [&] { return Document("[]"); }));
}

// Follows one ad from request to close, then a second one whose page fails to load. All callbacks
// write into one list, so their order is checked as well as their arguments.
TEST(Interstitial, MessagesAnalyticsAndTheWebViewLifecycle) {
    LiveopsWorld world(0, false);
    std::vector<std::string> events;
    auto options = LiveopsWorld::Options();
    options->SetCallbackBeforeWebView([&] { events.push_back("before"); });
    options->SetCallbackAfterWebView([&] { events.push_back("after"); });
    // The returned callback copies `kind`, because the parameter is gone by the time an analytic
    // is sent; `events` outlives the callbacks and is held by reference.
    auto record = [&](const std::string& kind) {
        return [&events, kind](const std::string& campaign, const std::string& game,
                               const std::string& type, const std::string& sub, int counter) {
            events.push_back(kind + " " + campaign + " " + game + " " + type + " " + sub + " " +
                             std::to_string(counter));
        };
    };
    options->SetSendCrossPromoPresentAnalytic(record("present"));
    options->SetSendCrossPromoClickAnalytic(record("click"));
    // The error analytic has the error text in front of the usual arguments; game, type and
    // counter are left out of the recorded line.
    options->SetSendCrossPromoErrorAnalytic(
        [&](const std::string& error, const std::string& campaign, const std::string&,
            const std::string&, const std::string& sub,
            int) { events.push_back("error " + error + " " + campaign + " " + sub); });
    world.messaging->SetOptions(options);
    const std::string doc = Document("[]");

    ASSERT_TRUE(world.messaging->ShowPlacement("p", [&] { return doc; }));
    EXPECT_TRUE(world.messaging->m_isAdShowing);
    auto* view = world.os->LastWebView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->visible);
    EXPECT_FALSE(view->options.backButtonEnabled);
    // The page address gets the current time as `param`, joined with "&" because the address
    // already has a query.
    EXPECT_EQ(view->url, "http://promo/a.html?k=v&param=" + std::to_string(world.clock->utcNow));
    // Opening goes to the content's click_url, not to the page. The vendor id is added because the
    // link names a promoted game.
    view->SimulateMessage("vantorweb://open");
    EXPECT_EQ(world.os->openedUrls,
              std::vector<std::string>{
                  "http://store/x?gamePromoted=skyfarm&utm_campaign=spring&vendorId=vendor-1"});
    // Following the link does not close the ad; that takes a close message or a load failure.
    EXPECT_TRUE(world.messaging->m_isAdShowing);
    view->SimulateMessage("vantorweb://close");
    EXPECT_FALSE(world.messaging->m_isAdShowing);
    // The flag drops during the message, but the view is gone only after the next frame, so `view`
    // must not be used from here on.
    world.TickFrames(1);
    EXPECT_EQ(world.os->LastWebView(), nullptr);
    // Campaign and game come from utm_campaign and gamePromoted in the click_url, the type from
    // the content and "p" is the placement id. The final number is 1 for the first showing.
    EXPECT_EQ(events, (std::vector<std::string>{"before", "present spring skyfarm inter p 1",
                                                "click spring skyfarm inter p 1", "after"}));

    events.clear();
    ASSERT_TRUE(world.messaging->ShowPlacement("p", [&] { return doc; }));
    // A page that cannot be loaded ends the ad like a close does: the flag drops and the after
    // callback still runs, so whatever the before callback paused can go on.
    world.os->LastWebView()->SimulateLoadFailure("net::ERR_CONNECTION_REFUSED");
    EXPECT_FALSE(world.messaging->m_isAdShowing);
    // The showing is reported before the page has loaded, so a failed page gives both a present
    // and an error line. The counter has gone on to 2.
    EXPECT_EQ(events,
              (std::vector<std::string>{"before", "present spring skyfarm inter p 2",
                                        "error net::ERR_CONNECTION_REFUSED spring p", "after"}));
}

// Looks for the known games by package name and returns their ids.
TEST(InstalledGames, DetectedOncePerRunOnAndroidOnly) {
    LiveopsWorld world(0, false);
    int asked = 0;
    auto env = world.Environment();
    // The package name and the id need not match: "com.vantor.harborheroes" comes back as
    // "harbor".
    env.isAppInstalled = [&](const std::string& package) {
        ++asked;
        return package == "com.vantor.harborheroes" || package == "com.vantor.oldtown";
    };
    LiveopsMessaging android(nullptr, env);
    EXPECT_EQ(android.GetGames(), (std::set<std::string>{"harbor", "oldtown"}));
    android.GetGames();
    // The first GetGames asked for 24 packages; the second was answered from the kept result, or
    // this would be 48.
    EXPECT_EQ(asked, 24);
    // Only the second object sees the change, as the first was built before it. On iOS the result
    // is empty although the check would still find two games.
    env.platform = Engine::RuntimePlatform::IOS;
    LiveopsMessaging ios(nullptr, env);
    EXPECT_TRUE(ios.GetGames().empty());
}

// Reading and writing single query parameters, and the test for cross-promotion links that decides
// whether a vendor id is added.
TEST(UrlParams, Table) {
    EXPECT_EQ(GetURLParam("", "a"), "");
    // An address that is not absolute yields no parameters, even when it has something like a
    // query.
    EXPECT_EQ(GetURLParam("not absolute?a=1", "a"), "");
    // Parameter names are matched without regard to case.
    EXPECT_EQ(GetURLParam("http://h/p?A=1&b=2", "a"), "1");
    // Names and values are decoded before use: "a%20b=c%26d" is found as "a b" and gives "c&d".
    // The bare `x` and the empty piece between the two "&" are skipped over.
    EXPECT_EQ(GetURLParam("http://h/p?x&&a%20b=c%26d&a=2", "a b"), "c&d");
    EXPECT_EQ(GetURLParam("http://h/p?a=1#frag", "a"), "1");
    EXPECT_EQ(GetURLParam("http://h/p", "a"), "");
    // A new parameter goes to the end, and the parts already there stay as they were, including
    // the bare `x`.
    EXPECT_EQ(SetURLParam("http://h/p?k=v&x", "param", "17"), "http://h/p?k=v&x&param=17");
    // An existing parameter keeps its place and its own spelling `K`; only the value changes, and
    // it is escaped so that its "&" does not start another parameter.
    EXPECT_EQ(SetURLParam("http://h/p?K=v&b=1", "k", "a b&c"), "http://h/p?K=a%20b%26c&b=1");
    // The query has to stand before the fragment, or it would become part of it.
    EXPECT_EQ(SetURLParam("http://h/p#top", "n", "1"), "http://h/p?n=1#top");
    EXPECT_EQ(SetURLParam("relative/page", "n", "1"), "relative/page");
    EXPECT_TRUE(IsVNCrossPromoUrl("https://s/x?gamePromoted=skyfarm"));
    // The parameter must have a value; its name alone does not make a cross-promotion link.
    EXPECT_FALSE(IsVNCrossPromoUrl("https://s/x?gamePromoted="));

    LiveopsWorld world(0, false);
    world.messaging->SetOptions(LiveopsWorld::Options());
    // An ordinary link is returned unchanged, so the vendor id is not handed to addresses that
    // promote no game.
    EXPECT_EQ(world.messaging->AddVendorId("https://s/x?utm_campaign=c"),
              "https://s/x?utm_campaign=c");
    // A vendor id already in the link is replaced, not added a second time.
    EXPECT_EQ(world.messaging->AddVendorId("https://s/x?gamePromoted=g&vendorId=old"),
              "https://s/x?gamePromoted=g&vendorId=vendor-1");
}

}  // namespace
}  // namespace Vantor::Dadadez::Messaging
