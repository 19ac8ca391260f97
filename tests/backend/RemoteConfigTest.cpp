/*
 * Follows remote config values through their stages: fetched from `/config`, activated, and kept
 * on the device for the next start. A fetch alone changes only the fetch info; GetValue sees new
 * values after ActivateAsync. Each value carries a source, which tells a remote value from a
 * default and from a key that has neither.
 */
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/backend/BackendFixture.h"

namespace Vantor::Backend::Testing {
namespace {

using namespace std::chrono_literals;

class RemoteConfigClientTest : public BackendTest {};

TEST_F(RemoteConfigClientTest, FetchActivateAndReadWithSources) {
    // The nested braces become a JSON object because each inner pair starts with a string. `n` is
    // sent as a number to show that it can be read back through LongValue.
    server.Reply("GET", "/config", 200,
                 Json{{"values", {{"vozedo_index", "{\"games\":[]}"}, {"n", 5}}},
                      {"fetchTime", 1714558830000}});
    App& app = MakeApp();
    auto& rc = app.GetRemoteConfig();
    EXPECT_EQ(rc.Info().lastFetchStatus, LastFetchStatus::Pending);
    ASSERT_TRUE(Wait(rc.SetDefaultsAsync({{"skip_variant_all_slides", "false"}})));

    auto fetch = rc.FetchAsync(0s);
    ASSERT_TRUE(Wait(fetch));
    ASSERT_TRUE(fetch.IsCompletedSuccessfully()) << fetch.Error();
    EXPECT_EQ(rc.Info().lastFetchStatus, LastFetchStatus::Success);
    EXPECT_EQ(rc.Info().fetchTimeMs, 1714558830000);
    // Fetched values wait for activation.
    EXPECT_EQ(rc.GetValue("vozedo_index").source, ValueSource::StaticValue);

    auto activate = rc.ActivateAsync();
    ASSERT_TRUE(Wait(activate));
    // The result tells whether activation brought in anything new. After a failed fetch it is
    // false, as the next test checks.
    EXPECT_TRUE(activate.Result());
    EXPECT_EQ(rc.GetValue("vozedo_index").stringValue, "{\"games\":[]}");
    EXPECT_EQ(rc.GetValue("vozedo_index").source, ValueSource::RemoteValue);
    EXPECT_EQ(rc.GetValue("n").LongValue(), 5);
    EXPECT_EQ(rc.GetValue("skip_variant_all_slides").source, ValueSource::DefaultValue);
    // An unknown key is not an error: it still yields a value, so `source` is what tells it apart.
    const auto absent = rc.GetValue("zad_placements");
    EXPECT_EQ(absent.source, ValueSource::StaticValue);
    EXPECT_EQ(absent.stringValue, "");
}

TEST_F(RemoteConfigClientTest, FailedFetchKeepsTheActiveValues) {
    server.Reply("GET", "/config", 200, Json{{"values", {{"k", "v1"}}}, {"fetchTime", 1}});
    App& app = MakeApp();
    auto& rc = app.GetRemoteConfig();
    ASSERT_TRUE(Wait(rc.FetchAsync(0s)));
    ASSERT_TRUE(Wait(rc.ActivateAsync()));

    // Takes the place of the good reply for the same route, so the next fetch fails on a server
    // that can be reached.
    server.ReplyError("GET", "/config", 500, "INTERNAL", "down");
    auto fetch = rc.FetchAsync(0s);
    ASSERT_TRUE(Wait(fetch));
    EXPECT_TRUE(fetch.IsFaulted());
    EXPECT_EQ(rc.Info().lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(rc.Info().lastFailure, "INTERNAL: down");
    // Still the time of the last good fetch, although the status and the failure text describe the
    // newest one.
    EXPECT_EQ(rc.Info().fetchTimeMs, 1);
    auto activate = rc.ActivateAsync();
    ASSERT_TRUE(Wait(activate));
    EXPECT_FALSE(activate.Result());
    EXPECT_EQ(rc.GetValue("k").stringValue, "v1");

    // The status is 200 but `values` has the wrong type. That must fault the fetch and leave the
    // active values alone.
    server.Reply("GET", "/config", 200, Json{{"values", "not a map"}});
    auto malformed = rc.FetchAsync(0s);
    ASSERT_TRUE(Wait(malformed));
    EXPECT_TRUE(malformed.IsFaulted());
    EXPECT_EQ(rc.GetValue("k").stringValue, "v1");
}

// Activated values are kept on the device: the next run has them before any fetch (a phone
// without a connection still opens its hub), and a damaged copy is ignored.
TEST_F(RemoteConfigClientTest, ActivatedValuesAreThereAtTheNextStart) {
    server.Reply("GET", "/config", 200,
                 Json{{"values", {{"vozedo_index", "{}"}}}, {"fetchTime", 7}});
    {
        App& app = MakeApp();
        ASSERT_TRUE(Wait(app.GetRemoteConfig().FetchAsync(0s)));
        ASSERT_TRUE(Wait(app.GetRemoteConfig().ActivateAsync()));
        // The first app is gone before the second starts, so what the second one shows comes from
        // the stored copy.
        apps.clear();
    }
    App& next = MakeApp();
    const auto kept = next.GetRemoteConfig().GetValue("vozedo_index");
    EXPECT_EQ(kept.stringValue, "{}");
    EXPECT_EQ(kept.source, ValueSource::RemoteValue);
    EXPECT_EQ(next.GetRemoteConfig().Info().fetchTimeMs, 7);
    // Still the one request of the first run: the second app had its values without fetching.
    EXPECT_EQ(server.CountOf("/config"), 1u);
    apps.clear();

    // The search covers the whole data folder, so the test does not depend on where the file lies
    // in it. Each temporary stream truncates the file and closes it at the end of the statement,
    // so the damage is on disk before the next app starts.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dataDir))
        if (entry.path().filename() == "remote_config.json") std::ofstream(entry.path()) << "{[";
    App& damaged = MakeApp();
    EXPECT_EQ(damaged.GetRemoteConfig().GetValue("vozedo_index").source, ValueSource::StaticValue);
}

TEST_F(RemoteConfigClientTest, CacheExpiryDecidesWhetherToAskTheServer) {
    server.Reply("GET", "/config", 200, Json{{"values", Json::object()}, {"fetchTime", 1}});
    App& app = MakeApp();
    auto& rc = app.GetRemoteConfig();
    ASSERT_TRUE(Wait(rc.FetchAsync(0s)));
    // The values are only moments old, so an expiry of one hour is met without a request and the
    // count stays at 1. An expiry of zero asks again and makes it 2.
    ASSERT_TRUE(Wait(rc.FetchAsync(std::chrono::hours(1))));
    EXPECT_EQ(server.CountOf("/config"), 1u);
    ASSERT_TRUE(Wait(rc.FetchAsync(0s)));
    EXPECT_EQ(server.CountOf("/config"), 2u);
}

}  // namespace
}  // namespace Vantor::Backend::Testing
