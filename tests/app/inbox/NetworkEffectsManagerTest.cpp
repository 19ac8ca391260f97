// The inbox manager in the app against the emulator: the language mapping, time windows judged
// on the reliable clock while the device clock runs a day ahead, the unread count through a read,
// a new post and a refetch, post buttons and index problems.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "app/core/zirivaDadoSystem.h"
#include "app/inbox/NetworkEffectsManager.h"
#include "app/time/ReliableTimeManager.h"
#include "app/time/TimeService.h"
#include "platform/engine/services/DesktopOsActions.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using namespace std::chrono_literals;

// The first table feeds codes straight to MapLanguageCode, the second starts from a device locale
// and goes through InboxSystemLanguage first. The two can differ for the same text: "pt_BR" gives
// "pt-br" directly but "pt" from a locale. Entries such as "ES", "AR" and "zh_cn" show that letter
// case does not matter.
TEST(InboxLanguageCode, SystemLanguagesMapToTheInboxsCodes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"es_MX", "es-419"}, {"ES", "es-es"},
        {"es", "es-es"},     {"zh_TW", "zh-hant"},
        {"zh", "zh-hans"},   {"zh_cn", "zh-hans"},
        {"pt_BR", "pt-br"},  {"en", "en"},
        {"AR", "ar"},        {"", ""},
    };
    for (const auto& [system, expected] : cases)
        EXPECT_EQ(MapLanguageCode(system), expected) << system;

    // From the device's locale: the region and script reach the codes that need them.
    const std::vector<std::pair<std::string, std::string>> locales = {
        {"es_MX", "es-419"},  {"es-419", "es-419"}, {"es_ES", "es-es"},
        {"es", "es-es"},      {"zh_TW", "zh-hant"}, {"zh-Hant", "zh-hant"},
        {"zh_HK", "zh-hant"}, {"zh_CN", "zh-hans"}, {"zh-Hans-TW", "zh-hans"},
        {"zh", "zh-hans"},    {"fr_CA", "fr"},      {"pt_BR", "pt"},
    };
    // For Chinese an explicit script wins over the region: "zh-Hans-TW" stays simplified although
    // "zh_TW" alone is traditional. French and Portuguese lose their region on this path, so
    // "fr_CA" ends as "fr".
    for (const auto& [locale, expected] : locales)
        EXPECT_EQ(MapLanguageCode(InboxSystemLanguage(Engine::ParseLocale(locale))), expected)
            << locale;
}

int UnixNow() {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count());
}

// A post of the sample's shape, live between `start` and `end`.
std::string PostJson(const std::string& id, int start, int end, const std::string& body,
                     const std::string& gameVersion = "") {
    // The id, body and version are pasted in without escaping, so a caller whose body contains
    // quotes must pass them already escaped for JSON.
    std::ostringstream out;
    out << R"({"id": ")" << id
        << R"(", "group": "tests", "version": 1, "status": "live", "title": ")" << id
        << R"(", "createdOn": 1704067200, "updatedOn": 1704067200, "startDatetime": )" << start
        << R"(, "endDatetime": )" << end
        << R"(, "sortOrder": 1, "thumbnailUrl": "", "platforms": [], "categories": ["News"],
        "gameVersion": ")"
        << gameVersion << R"(", "rating": "everyone", "isFilteredByCountries": false,
        "filteringCountries": [], "isFilteredByLanguages": false, "translations": [
        {"languageCode": "en", "languageName": "English", "subject": ")"
        << id << R"(", "body": ")" << body << R"(", "imageUrls": []}]})";
    return out.str();
}

// The base and filename must join to an address the emulator serves: for "today" they end in
// "/content/liveops/posts/today.json", matching the "liveops/posts/today.json" entry in the
// content overrides. An empty id list gives a valid index with no posts.
std::string IndexJson(const std::string& base, const std::vector<std::string>& ids) {
    std::string posts;
    for (const auto& id : ids) {
        if (!posts.empty()) posts += ",";
        posts += R"({"group": "tests", "version": 1, "status": "live", "filename": ")" + id +
                 R"(.json"})";
    }
    return R"({"indexVersion": 1, "baseUrl": ")" + base + R"(/liveops/posts/", "posts": [)" +
           posts + "]}";
}

// The device's clock a day ahead of the real one.
class DayAheadClock final : public DeviceUtcClock {
  public:
    // Runs along with the real clock and keeps the gap at 24 hours, so time still passes for code
    // that reads it.
    std::chrono::system_clock::time_point UtcNow() const override {
        return std::chrono::system_clock::now() + 24h;
    }
};

// Every request ends at once in an error, so the reliable clock gets no answer and IsReliable
// stays false, which the device-clock case below waits for. Nothing is ever pending, hence the
// empty Cancel.
class NoTimeService final : public TimeService {
  public:
    Engine::Task<std::string> Request() override {
        return Engine::Task<std::string>::FromError("offline");
    }
    void Cancel() override {}
};

class InboxWorld {
  public:
    using Adjust = std::function<void(Testing::TestWorldOptions&, int now)>;
    explicit InboxWorld(bool timeServiceAnswers, std::vector<std::string> indexIds = {},
                        const Adjust& adjust = {})
        : now(UnixNow()), world(Options(timeServiceAnswers, now, adjust)) {
        // The world is built without starting, so the index is in the remote config before the
        // app's first fetch of it. With no ids the index is left unset, which the index failure
        // test starts from.
        if (!indexIds.empty()) SetIndex(indexIds);
        world.Start();
    }

    static Testing::TestWorldOptions Options(bool timeServiceAnswers, int now,
                                             const Adjust& adjust) {
        Testing::TestWorldOptions options;
        options.startImmediately = false;
        const std::string button =
            R"(<p>Hello</p><a href=\"https://vantor.example/go?utm_campaign=spring&gamePromoted=skyfarm\">Go</a>)";
        // Windows are offsets from one shared now, in seconds. "today" is live from now - 3600 to
        // now + 3600, and "tomorrow" covers the same two hours 86400 later. A clock at now sees
        // only the first, a clock at now + 86400 only the second. "always" spans thirty days
        // either way, so it is live on both.
        options.contentOverrides = {
            {"liveops/posts/today.json", PostJson("today", now - 3600, now + 3600, button)},
            {"liveops/posts/tomorrow.json",
             PostJson("tomorrow", now + 86400 - 3600, now + 86400 + 3600, "<p>Later</p>")},
            {"liveops/posts/always.json",
             PostJson("always", now - 86400 * 30, now + 86400 * 30, "<p>Hi</p>")},
            {"liveops/posts/extra.json",
             PostJson("extra", now - 86400, now + 86400 * 30, "<p>New</p>")},
        };
        // The flag is captured by value because this callback runs after Options has returned. The
        // day-ahead device clock is provided in both cases; only the time service differs.
        options.provide = [timeServiceAnswers](Engine::Runtime& runtime) {
            runtime.Provide<DeviceUtcClock>(std::make_shared<DayAheadClock>());
            if (!timeServiceAnswers)
                runtime.Provide<TimeService>(std::make_shared<NoTimeService>());
        };
        options.adjustServices = [](AppServices&) {};
        // Runs last, so a test can add posts or replace adjustServices without being overwritten
        // by the defaults above.
        if (adjust) adjust(options, now);
        return options;
    }

    // Changes only what the emulator serves. A running app sees the new index after it has fetched
    // its configuration again, so callers follow this with RefetchRemoteConfig.
    void SetIndex(const std::vector<std::string>& ids) {
        world.SetRemoteConfig("zuza_index",
                              IndexJson(world.emulator().BaseUrl() + "/content", ids));
    }

    // Looked up on every call instead of being kept: it is null until the app has created the
    // manager, and Restart begins a new run in which an older pointer may no longer hold.
    NetworkEffectsManager* Manager() { return NetworkEffectsManager::Instance(); }

    bool WaitForCount(int count) {
        return world.TickUntil([&] { return Manager() && Manager()->UnreadCount() == count; });
    }

    // Waits for the reliable clock, then for one fetch judged on it: the app's own first fetch
    // may have started on the device's clock, and a fetch asked for while it runs is handed its
    // posts (and leaves its count).
    bool SettleOnTheReliableClock() {
        // Both conditions are needed, since Fetch uses the manager without checking it. The ids
        // from the two fetches are dropped; what matters is that the second one starts after the
        // clock is known and leaves its count behind.
        if (!world.TickUntil([&] {
                const auto* time = ReliableTimeManager::Instance();
                return time && time->IsReliable() && Manager();
            }))
            return false;
        Fetch();
        Fetch();
        return true;
    }

    // The ids one inbox fetch delivers; "failed: <why>" when it failed.
    std::set<std::string> Fetch() {
        // The optional separates "no answer yet" from "answered with no posts": the success
        // callback puts in an empty set before its loop, so a delivery of zero posts still ends
        // the wait. Being a set, the result does not depend on delivery order.
        std::optional<std::set<std::string>> ids;
        Manager()->FetchInboxMessages(
            [&](const NetworkEffectsManager::PostList& posts) {
                ids.emplace();
                for (const auto& post : posts) ids->insert(post->id);
                lastPosts = posts;
            },
            [&](const Engine::Failure& failure) {
                // The failure becomes the only entry of the set, so a test can compare success and
                // failure through the same return value.
                ids = std::set<std::string>{"failed: " + failure.message};
                lastFailure = failure;
            });
        EXPECT_TRUE(world.TickUntil([&] { return ids.has_value(); }));
        return ids.value_or(std::set<std::string>{});
    }

    // Only starts the routine and returns, so callers must tick the world afterwards before
    // relying on the new configuration.
    void RefetchRemoteConfig() {
        auto* system = zirivaDadoSystem::Instance();
        system->StartRoutine(system->StartFetch(true));
    }

    // Must stay declared before world: members are initialized in declaration order, and the
    // options for world are computed from now.
    int now;
    Testing::TestWorld world;
    // Holds the latest successful delivery; a failed fetch leaves it as it was, just as a success
    // leaves lastFailure alone.
    NetworkEffectsManager::PostList lastPosts;
    Engine::Failure lastFailure;
};

TEST(InboxTimeWindows, PostsAreJudgedOnTheReliableClockWhileTheDeviceRunsADayAhead) {
    struct Case {
        bool timeServiceAnswers;
        std::set<std::string> shown;
    };
    // Without an answer the device's clock is all there is, and tomorrow's post shows instead.
    for (const auto& c : {Case{true, {"always", "today"}}, Case{false, {"always", "tomorrow"}}}) {
        SCOPED_TRACE(c.timeServiceAnswers ? "reliable" : "device clock only");
        InboxWorld inbox(c.timeServiceAnswers, {"today", "tomorrow", "always"});
        // The count reaches 3, one for each indexed post, although either clock finds only two of
        // them live. At this stage it therefore reflects the index, not the time windows.
        ASSERT_TRUE(inbox.world.TickUntil([&] {
            const auto* time = ReliableTimeManager::Instance();
            return inbox.Manager() && time && time->IsReliable() == c.timeServiceAnswers &&
                   inbox.Manager()->UnreadCount() == 3;
        }));
        if (c.timeServiceAnswers) {
            // A minute of tolerance covers a slow run and still tells the clocks apart, since the
            // device clock would be off by 86400. Zero, in the other branch, means no reliable
            // time is known.
            EXPECT_NEAR(NetworkEffectsManager::GetReliableUtcTimeSeconds(), inbox.now, 60);
        } else {
            EXPECT_EQ(NetworkEffectsManager::GetReliableUtcTimeSeconds(), 0);
        }
        inbox.Fetch();  // hands over a fetch begun before the clock was known
        EXPECT_EQ(inbox.Fetch(), c.shown);
    }
}

TEST(InboxUnreadCount, FollowsAReadANewPostAndARefetch) {
    InboxWorld inbox(true, {"today", "always"});
    // Until the time service answers, the day-ahead device clock hides "today".
    ASSERT_TRUE(inbox.SettleOnTheReliableClock());
    ASSERT_TRUE(inbox.WaitForCount(2));
    std::vector<int> reported;
    // Subscribed before the next fetch, so the first value collected is the 2 that this fetch
    // reports.
    auto reporting =
        inbox.Manager()->OnUnreadCountChanged.Add([&](int count) { reported.push_back(count); });

    ASSERT_EQ(inbox.Fetch(), (std::set<std::string>{"always", "today"}));
    // The ASSERT above guarantees that "today" is in the list, so the search result can be
    // dereferenced. The element is copied out because a later fetch replaces lastPosts.
    auto today = *std::find_if(inbox.lastPosts.begin(), inbox.lastPosts.end(),
                               [](const auto& p) { return p->id == "today"; });
    inbox.Manager()->MarkRead(*today);
    EXPECT_TRUE(today->isRead);
    EXPECT_TRUE(inbox.WaitForCount(1));

    // A new post in the index counts once the app has fetched its configuration again.
    inbox.SetIndex({"today", "always", "extra"});
    inbox.RefetchRemoteConfig();
    // "today" is read, which leaves "always" and the new "extra" unread: 2 again, though not the
    // same two as at the start.
    EXPECT_TRUE(inbox.WaitForCount(2));
    // Refetching the same index changes nothing; the read mark survives a new run.
    inbox.RefetchRemoteConfig();
    // The count is already 2, so waiting for it would succeed at once and prove nothing. A fixed
    // number of frames gives the refetch time to do its work first.
    inbox.world.TickFrames(30);
    EXPECT_EQ(inbox.Manager()->UnreadCount(), 2);
    // The engine reports a count after every look at the index, changed or not.
    reported.erase(std::unique(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(reported, (std::vector<int>{2, 1, 2}));
    // Ends the subscription while this run's manager still exists, and before the restarted app
    // can report counts of its own.
    reporting.Reset();

    inbox.world.Restart();
    ASSERT_TRUE(inbox.SettleOnTheReliableClock());
    // Three posts are indexed, so 2 here means the read mark was restored; without it the count
    // would be 3.
    EXPECT_TRUE(inbox.WaitForCount(2));
    const auto again = inbox.Fetch();
    EXPECT_EQ(again, (std::set<std::string>{"always", "today", "extra"}));
    // A read post is still delivered. Reading changes its flag and the count, not whether it is
    // shown.
    for (const auto& post : inbox.lastPosts)
        EXPECT_EQ(post->isRead, post->id == "today") << post->id;
}

TEST(InboxVersionFilters, PostsAreJudgedAgainstTheAppsStoreVersion) {
    InboxWorld inbox(true, {"forNew", "forOld"}, [](Testing::TestWorldOptions& options, int now) {
        options.contentOverrides["liveops/posts/forNew.json"] =
            PostJson("forNew", now - 3600, now + 3600, "<p>New</p>", ">=2.0.0");
        options.contentOverrides["liveops/posts/forOld.json"] =
            PostJson("forOld", now - 3600, now + 3600, "<p>Old</p>", "<2.0.0");
        // Replaces the empty callback from Options. Version 2.1.0 satisfies ">=2.0.0" and fails
        // "<2.0.0", and both posts share the same open window, so the version alone decides which
        // one is delivered.
        options.adjustServices = [](AppServices& services) {
            services.appSettings.appStoreVersion = "2.1.0";
        };
    });
    // Both posts count at first, "forOld" included, although the fetch below leaves it out.
    ASSERT_TRUE(inbox.WaitForCount(2));
    // The posts' windows are judged on the reliable clock, not the day-ahead device clock.
    ASSERT_TRUE(inbox.SettleOnTheReliableClock());
    EXPECT_EQ(inbox.Fetch(), std::set<std::string>{"forNew"});
}

TEST(InboxButtons, AButtonOpensTheAddressWithTheVendorIdAndReportsItWithout) {
    InboxWorld inbox(true, {"today"});
    ASSERT_TRUE(inbox.SettleOnTheReliableClock());
    ASSERT_TRUE(inbox.WaitForCount(1));
    ASSERT_EQ(inbox.Fetch(), std::set<std::string>{"today"});
    const std::string url = "https://vantor.example/go?utm_campaign=spring&gamePromoted=skyfarm";
    inbox.Manager()->ButtonClickURLOpen(*inbox.lastPosts.front(), url);
    const auto opened = inbox.world.host().os->OpenedUrls();
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened.back(), url);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. With the inequality above, it shows that something was appended to the address and the
    // rest left unchanged.
    EXPECT_EQ(opened.back().rfind(url, 0), 0u) << opened.back();

    // The event reaches the emulator some time after the click, so it is awaited before the
    // records are read.
    ASSERT_TRUE(inbox.world.WaitForAnalytics("event", "zad_inbox_interaction"));
    const auto events = inbox.world.Events("zad_inbox_interaction");
    const auto& record = events.back();
    // A missing parameter reads as "<absent>", which keeps it distinct from one sent with an empty
    // value.
    const auto text = [&](const char* name) {
        const auto* param = Testing::TestWorld::Param(record, name);
        return param ? param->stringValue : std::string("<absent>");
    };
    EXPECT_EQ(text("interaction_type"), "button_click");
    // This parameter carries the utm_campaign value from the link, the same as campaign_id, and
    // not the address itself.
    EXPECT_EQ(text("button_url"), "spring");
    EXPECT_EQ(text("campaign_id"), "spring");
    EXPECT_EQ(text("game_promoted"), "skyfarm");
    EXPECT_EQ(text("post_id"), "today");
}

TEST(InboxIndex, AnIndexThatIsMissingOrBrokenEndsTheFetchWithTheIndexFailure) {
    InboxWorld inbox(true);
    ASSERT_TRUE(inbox.world.TickUntil([&] { return inbox.Manager() != nullptr; }));
    // Text that is not JSON and valid JSON whose posts is a number instead of a list must both end
    // in the same failure, so a caller has one code to handle.
    for (const std::string bad : {"", "not json", "{\"posts\": 5}"}) {
        SCOPED_TRACE(bad);
        inbox.world.SetRemoteConfig("zuza_index", bad);
        inbox.RefetchRemoteConfig();
        // A bad index gives no count to wait for, so a fixed number of frames lets the
        // configuration arrive before the fetch reads it.
        inbox.world.TickFrames(30);
        EXPECT_EQ(inbox.Fetch(),
                  std::set<std::string>{"failed: unable to retrieve remote config index"});
        EXPECT_EQ(inbox.lastFailure.code, "NO_INDEX");
    }
}

}  // namespace
}  // namespace Vantor
