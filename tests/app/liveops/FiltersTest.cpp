// Which fetched posts are shown, in which order, and how read marks make the unread count.

#include <gtest/gtest.h>

#include "tests/app/liveops/LiveopsWorld.h"

namespace Vantor::Dadadez::Messaging {
namespace {

using Testing::Ids;
using Testing::LiveopsWorld;

constexpr int kNow = 1'750'000'000;

// Gives a post that passes the filters under the options of the table below: its window reaches
// 100 seconds to both sides of kNow, and it sets no platform and no game version. A case can then
// change one thing and know what made the post drop out. The title stays empty, hence the bare
// title= in the expected log lines.
std::shared_ptr<RichInboxPost> LivePost(std::string id) {
    auto post = std::make_shared<RichInboxPost>();
    post->id = std::move(id);
    post->group = "g";
    post->version = 1;
    post->status = "live";
    post->startDatetime = kNow - 100;
    post->endDatetime = kNow + 100;
    for (const char* code : {"en", "fr"}) {
        PostTranslation t;
        t.languageCode = code;
        post->translations.push_back(t);
    }
    return post;
}

struct FilterCase {
    const char* name;
    std::function<void(RichInboxPost&)> post;
    std::function<void(RichInboxFetchOptions&)> options;
    bool shown;
    const char* logFragment;  // the line a dropped post leaves ("" when none is expected)
};

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, KeepsOrDropsThePost) {
    const FilterCase& c = GetParam();
    LiveopsWorld world(0, false);
    // The last texts are the language en and the country fr. They are set before c.options runs,
    // so a case can replace or clear them. SetOptions() must come before FilterPosts(), which is
    // given only the posts and works from the stored options.
    auto options = std::make_shared<RichInboxFetchOptions>(30.0f, nullptr, nullptr, kNow, "en",
                                                           "fr", Platform::Android);
    if (c.options) c.options(*options);
    world.messaging->SetOptions(options);
    auto post = LivePost("p");
    if (c.post) c.post(*post);
    const auto kept = world.messaging->FilterPosts({post});
    EXPECT_EQ(kept.size(), c.shown ? 1u : 0u) << c.name;
    // Looks at the first character: an empty text begins with the terminating zero, and the log
    // check is skipped.
    if (*c.logFragment) {
        EXPECT_TRUE(world.log->Contains(c.logFragment)) << c.name;
    }
}

// Both ends of the time window belong to it: a post ending or starting at kNow is shown, one that
// ended at kNow - 1 or starts at kNow + 1 is not. Status is compared with case, so Live does not
// pass for live.
const FilterCase kFilterCases[] = {
    {"live", nullptr, nullptr, true, ""},
    {"draft", [](RichInboxPost& p) { p.status = "draft"; }, nullptr, false,
     "[ZAD+] FilterPosts() filtered by status: id=p group=g version=1 title= status=draft"},
    {"Live is not live", [](RichInboxPost& p) { p.status = "Live"; }, nullptr, false, "by status"},
    {"ends now", [](RichInboxPost& p) { p.endDatetime = kNow; }, nullptr, true, ""},
    {"ended a second ago", [](RichInboxPost& p) { p.endDatetime = kNow - 1; }, nullptr, false,
     "[ZAD+] FilterPosts() filtered by endDatetime: id=p group=g version=1 title= endDatetime="},
    {"starts now", [](RichInboxPost& p) { p.startDatetime = kNow; }, nullptr, true, ""},
    {"starts in a second", [](RichInboxPost& p) { p.startDatetime = kNow + 1; }, nullptr, false,
     "filtered by startDatetime"},
    {"country listed",
     [](RichInboxPost& p) {
         // The flag and a list are both needed before a country is checked; either of them alone
         // keeps the post, as two later cases show.
         p.isFilteredByCountries = true;
         p.filteringCountries = {"es", "fr"};
     },
     nullptr, true, ""},
    {"country not listed",
     [](RichInboxPost& p) {
         p.isFilteredByCountries = true;
         p.filteringCountries = {"es"};
     },
     nullptr, false, "filtered by country: id=p group=g version=1 title= country=fr"},
    {"upper-case list never matches",
     [](RichInboxPost& p) {
         // SetCountryCode() turns FR into fr, as the log line shows, while the list is compared as
         // written. So FR in a post finds no match.
         p.isFilteredByCountries = true;
         p.filteringCountries = {"FR"};
     },
     [](RichInboxFetchOptions& o) { o.SetCountryCode("FR"); }, false, "country=fr"},
    {"country list off", [](RichInboxPost& p) { p.filteringCountries = {"es"}; }, nullptr, true,
     ""},
    {"country flag without a list", [](RichInboxPost& p) { p.isFilteredByCountries = true; },
     nullptr, true, ""},
    {"no country known",
     [](RichInboxPost& p) {
         // Without a country there is nothing to compare, and the post is kept even though it
         // lists only es.
         p.isFilteredByCountries = true;
         p.filteringCountries = {"es"};
     },
     [](RichInboxFetchOptions& o) { o.SetCountryCode(std::nullopt); }, true, ""},
    {"language translated", [](RichInboxPost& p) { p.isFilteredByLanguages = true; }, nullptr, true,
     ""},
    {"language missing", [](RichInboxPost& p) { p.isFilteredByLanguages = true; },
     [](RichInboxFetchOptions& o) { o.SetLanguageCode("AR"); }, false, "language=ar"},
    {"language off", nullptr, [](RichInboxFetchOptions& o) { o.SetLanguageCode("ar"); }, true, ""},
    {"every platform", [](RichInboxPost& p) { p.platforms = {}; }, nullptr, true, ""},
    {"android listed",
     [](RichInboxPost& p) {
         p.platforms = {"iOS", "Android"};
     },
     nullptr, true, ""},
    {"ios only on android", [](RichInboxPost& p) { p.platforms = {"iOS"}; }, nullptr, false,
     "post_platforms=iOS filter_platform=Android"},
    {"iphone matches iOS", [](RichInboxPost& p) { p.platforms = {"iOS"}; },
     [](RichInboxFetchOptions& o) { o.SetPlatform(Platform::IOS); }, true, ""},
    {"iphone does not match ios",
     [](RichInboxPost& p) {
         // Names are compared with case: neither ios nor Android equals iOS, so the post is
         // dropped.
         p.platforms = {"ios", "Android"};
     },
     [](RichInboxFetchOptions& o) { o.SetPlatform(Platform::IOS); }, false, "by platform"},
    {"unknown platform keeps the post", [](RichInboxPost& p) { p.platforms = {"iOS"}; },
     [](RichInboxFetchOptions& o) { o.SetPlatform(Platform::Desktop); }, true,
     "[ZAD+] FilterPosts() unknown platform: Desktop, platform filtering is disabled."},
    {"no platform given", [](RichInboxPost& p) { p.platforms = {"iOS"}; },
     [](RichInboxFetchOptions& o) { o.SetPlatform(std::nullopt); }, true, ""},
    {"version passes", [](RichInboxPost& p) { p.gameVersion = ">=1.0.0"; }, nullptr, true, ""},
    {"version fails silently", [](RichInboxPost& p) { p.gameVersion = "<1.0.0"; }, nullptr, false,
     ""},
};

// The generated tests are numbered by row, which is why the checks above print c.name.
INSTANTIATE_TEST_SUITE_P(Filters, FilterTable, ::testing::ValuesIn(kFilterCases));

TEST(VersionFilter, ConvertsDottedVersionsAndCompares) {
    struct Case {
        const char* app;
        const char* filter;
        bool passes;
    };
    // The converted numbers are compared as they are, with no padding for missing parts: the
    // filter <1.-1 becomes 1 * 1000 - 1 = 999, and 1.0.0 is 1000000, so it fails. A filter whose
    // number cannot be read lets the post through, as >=abc, >= and >=99999999999 do.
    const Case cases[] = {
        {"1.9.0", ">=1.10", true},  // 1.10 is 1010, 1.9.0 is 1009000
        {"2.0.0", "<2.0.0", false},       {"1.9.9", "<2.0.0", true},
        {"2.0.0", ">=2.0.0", true},       {"1.0.193", ">=1.0.194", false},
        {"1.0.193", ">=abc", true},       {"1.0.0", ">=", true},
        {"1.0.0", "=1.0.0", true},        {"1.0.0", "", true},
        {"1.0.0", ">=1..0", true},        {"1.0.0", "<1.-1", false},
        {"1.0.0", ">=99999999999", true},
    };
    for (const auto& c : cases) {
        LiveopsWorld world(0, false);
        auto env = world.Environment();
        env.appVersion = c.app;
        // A filter check starts no routine, so no host is given. Each case builds its own object
        // because the app version comes in through the environment.
        LiveopsMessaging messaging(nullptr, env);
        EXPECT_EQ(messaging.AppVersionFilterPassed(c.filter), c.passes) << c.app << " " << c.filter;
        if (std::string(c.filter) == ">=abc") {
            EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Warning,
                                            "[ZAD+] Incorrect appVersion filter value (abc): "));
        }
    }
    struct Conversion {
        const char* text;
        int number;
    };
    for (const Conversion c : {Conversion{"1.10", 1010},
                               {"1.9.0", 1009000},
                               {"7", 7},
                               {"1.2.3.4", 1002003004},
                               {" 2.+3", 2003},
                               {"-1.0", -1000},
                               {"0002.01", 2001}}) {
        const auto number = LiveopsMessaging::ConvertAppVersionToNumber(c.text);
        ASSERT_TRUE(number) << c.text;
        EXPECT_EQ(*number, c.number) << c.text;
    }
    // Refused are empty parts, text or spaces after the digits, a sign without a digit directly
    // behind it, and parts too large for an int: 2147483648 is one above the largest value.
    for (const char* bad : {"", "a.b", "1.", "1.2x", "1.2.3.4.5.6.7.8x", ".1", "1..2", "2 ", "+-2",
                            "+", "- 2", "1.2147483648", "1.99999999999999999999"})
        EXPECT_FALSE(LiveopsMessaging::ConvertAppVersionToNumber(bad)) << bad;
}

TEST(SortPosts, BySortOrderThenStartThenIdDescending) {
    // b leads with the highest sort order. The other three tie on 1, where c starts 100 seconds
    // later than a and d and so comes next. a and d tie on both, and the higher id d goes first.
    auto a = LivePost("a"), b = LivePost("b"), c = LivePost("c"), d = LivePost("d");
    a->sortOrder = 1;
    b->sortOrder = 5;
    c->sortOrder = 1;
    c->startDatetime = kNow;  // later start first
    d->sortOrder = 1;
    EXPECT_EQ(Ids(LiveopsMessaging::SortPosts({a, b, c, d})),
              (std::vector<std::string>{"b", "c", "d", "a"}));
}

TEST(ReadMarks, MarkingTwiceLowersTheCountOnceAndPersists) {
    LiveopsWorld world(0, false);
    int changes = 0;
    const auto counting = world.messaging->OnUnreadCountChanged.Add([&](int) { ++changes; });
    auto index = std::make_shared<RichInboxIndex>();
    // A read mark is compared with the file name without .json, and the doubled ending of the
    // third entry still has to match the mark c.
    index->posts = {{.filename = "a.json"}, {.filename = "b.json"}, {.filename = "c.json.json"}};
    world.messaging->SetUnreadMessageCount(index);
    EXPECT_EQ(world.messaging->UnreadMessagesCount(), 3);
    auto post = LivePost("a");
    world.messaging->MarkMessageAsRead(*post);
    world.messaging->MarkMessageAsRead(*post);
    EXPECT_EQ(world.messaging->UnreadMessagesCount(), 2);
    EXPECT_EQ(world.settings->GetString("zediziv_read_messages"), "a");
    auto c = LivePost("c");
    world.messaging->MarkMessageAsRead(*c);
    EXPECT_EQ(world.settings->GetString("zediziv_read_messages"), "a,c");
    // Counts afresh from the stored marks: of the three entries a and c are read, which leaves 1.
    world.messaging->SetUnreadMessageCount(index);
    EXPECT_EQ(world.messaging->UnreadMessagesCount(), 1);
    world.messaging->SetUnreadMessageCount(std::make_shared<RichInboxIndex>());
    EXPECT_EQ(world.messaging->UnreadMessagesCount(), 0);
    // Six calls above could report a change and five do, which fits the repeated mark of a being
    // the silent one.
    EXPECT_EQ(changes, 5);
    EXPECT_TRUE(world.log->Contains("[ZAD+] Unread message count changed to: 0"));
}

TEST(FetchOptions, MissingCallbacksAreReplacedByOnesThatLog) {
    LiveopsWorld world(0, false);
    RichInboxFetchOptions options(12.5f);
    // The first pair of brackets fetches the callback, the second runs it. None was set, so each
    // getter must still return something that can be called.
    options.OnTimeout()();
    EXPECT_EQ(options.GetPlayedDay()(), 0);
    EXPECT_EQ(options.GetVendorId()(), "");
    options.CallbackBeforeWebView()();
    options.SendCrossPromoErrorAnalytic()("e", "c", "g", "p", "s", 1);
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Error,
                                    "[ZAD+]: Failed to retrieve messages within 12.5 seconds"));
    EXPECT_TRUE(
        world.log->Contains(Engine::LogLevel::Error, "[ZAD+]: GetPlayedDay not implemented"));
    EXPECT_TRUE(
        world.log->Contains(Engine::LogLevel::Error, "[ZAD+]: GetVendorId not implemented"));
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Warning,
                                    "[ZAD+]: PauseGameBeforeWebView not implemented"));
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Warning,
                                    "[ZAD+]: CrossPromoPresent not implemented"));
    EXPECT_TRUE(options.handleOpenUrl());
    EXPECT_FALSE(options.IsTestDevice());
    // The code is stored in lower case, which is also why the filter case with AR logs
    // language=ar.
    options.SetLanguageCode("ES-419");
    EXPECT_EQ(options.LanguageCode(), "es-419");
}

}  // namespace
}  // namespace Vantor::Dadadez::Messaging
