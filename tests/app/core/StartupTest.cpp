// Start-up of the app system on a simulated device: install version, day counters, country.
#include <gtest/gtest.h>

#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/services/SettingsStore.h"
#include "platform/plugins/SimulatedDevice.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using namespace std::chrono;
using Testing::TestWorld;
using Testing::TestWorldOptions;

// Unlike a world that must be prepared first, this one keeps the default start. Tests that seed
// settings or need a pointer to the world switch startImmediately off themselves.
TestWorldOptions CoreScene() {
    TestWorldOptions options;
    options.sceneFile = "app/scenes/core.json";
    return options;
}

// Waits until start-up has finished its network work (dependency check, config, country).
bool StartUpSettled(TestWorld& world) {
    return world.TickUntil([] {
        auto* system = zirivaDadoSystem::Instance();
        // The country is not part of this condition, so a test that needs it has to wait for
        // GetCountryCode separately.
        return system && system->IsInit() && system->m_remoteConfigCompleted;
    });
}

// Writes the settings file directly, so it must run before Start for start-up to find the values.
// The folder is created here because nothing has run yet. A failed ASSERT in this helper only
// leaves the helper; the calling test goes on.
void SeedSettings(TestWorld& world, const std::function<void(Engine::SettingsStore&)>& fill) {
    std::filesystem::create_directories(world.AppFolder());
    Engine::SettingsStore store(world.AppFolder() / "settings.json");
    fill(store);
    ASSERT_TRUE(store.Save());
}

TEST(Startup, FirstStartRecordsInstallVersionDayCountersAndCountry) {
    TestWorld world(CoreScene());
    ASSERT_TRUE(StartUpSettled(world));
    ASSERT_TRUE(
        world.TickUntil([] { return zirivaDadoSystem::Instance()->GetCountryCode().has_value(); }));

    auto& store = world.settings();
    EXPECT_EQ(store.GetString("install_version"), "1.0.193");
    // The stamp is the year times 1000 plus the day of the year: 31 + 28 + 31 + 30 + 31 + 15 =
    // 166.
    EXPECT_EQ(store.GetInt("lastPlayedDay"), 2026166);  // 15 June 2026
    EXPECT_EQ(store.GetInt("rollingPlayedDay"), 1);
    EXPECT_EQ(store.GetString("country"), "FR");
    EXPECT_EQ(zirivaDadoSystem::Instance()->GetRollingPlayedDay(), 1);
    EXPECT_EQ(world.runtime().targetFrameRate(), 60);

    // The values were saved: a fresh store on the same file sees them.
    Engine::SettingsStore reread(world.AppFolder() / "settings.json");
    EXPECT_EQ(reread.GetString("country"), "FR");
    EXPECT_EQ(reread.GetInt("rollingPlayedDay"), 1);

    ASSERT_TRUE(world.WaitForAnalytics("userProperty", "rollingPlayedDay"));
    ASSERT_TRUE(world.WaitForAnalytics("userProperty", "install_version"));
    EXPECT_NE(world.UserProperties("install_version")[0].detailsJson.find("1.0.193"),
              std::string::npos);
}

struct DayCase {
    // Becomes the suffix of the generated test name, so it must be unique within the list and made
    // of characters gtest accepts in names.
    const char* name;
    year_month_day first;
    year_month_day second;
    // Both expected values are what the settings hold after the second start; the first start has
    // already brought the rolling count to 1.
    int rolling;
    int lastPlayed;
};

class DayCounters : public testing::TestWithParam<DayCase> {};

// Runs two starts on the same stored settings. The date has to change before Restart, because the
// day is counted during start-up.
TEST_P(DayCounters, SecondStartCountsANewDayOnce) {
    const auto& c = GetParam();
    auto options = CoreScene();
    options.today = c.first;
    TestWorld world(options);
    ASSERT_TRUE(StartUpSettled(world));

    world.SetToday(c.second);
    world.Restart();
    ASSERT_TRUE(StartUpSettled(world));
    EXPECT_EQ(world.settings().GetInt("rollingPlayedDay"), c.rolling);
    EXPECT_EQ(world.settings().GetInt("lastPlayedDay"), c.lastPlayed);
    EXPECT_EQ(world.settings().GetString("install_version"), "1.0.193");
}

// The count rises only when the new stamp is greater than the stored one. New Year goes from
// 2025365 to 2026001 and counts. Setting the clock back to 1 June gives 2026152, below 2026166, so
// both the count and the stored day stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Dates, DayCounters,
    testing::Values(DayCase{"SameDay", 2026y / June / 15, 2026y / June / 15, 1, 2026166},
                    DayCase{"NextDay", 2026y / June / 15, 2026y / June / 16, 2, 2026167},
                    DayCase{"NewYear", 2025y / December / 31, 2026y / January / 1, 2, 2026001},
                    DayCase{"ClockSetBack", 2026y / June / 15, 2026y / June / 1, 1, 2026166}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Startup, DayStampOfLeapYearEnd) {
    // Three digits are kept for the day, enough for 366, so the last day of a year still sorts
    // below the first day of the next: 2025365 < 2026001.
    EXPECT_EQ(zirivaDadoSystem::DayStamp(2024y / December / 31), 2024366);
    EXPECT_LT(zirivaDadoSystem::DayStamp(2025y / December / 31),
              zirivaDadoSystem::DayStamp(2026y / January / 1));
}

TEST(Startup, InstallThatPredatesTheVersionRecordsZeroVersion) {
    auto options = CoreScene();
    options.startImmediately = false;
    TestWorld world(options);
    // A stored day without an install version marks an installation older than that record, hence
    // 0.0.0 instead of the current version. No rolling count is seeded, so the first counted day
    // gives 1.
    SeedSettings(world, [](auto& store) { store.SetInt("lastPlayedDay", 2026100); });
    world.Start();
    ASSERT_TRUE(StartUpSettled(world));
    EXPECT_EQ(world.settings().GetString("install_version"), "0.0.0");
    EXPECT_EQ(world.settings().GetInt("rollingPlayedDay"), 1);
}

TEST(Startup, StoredCountryIsUsedWithoutALookup) {
    auto options = CoreScene();
    options.startImmediately = false;
    // A lookup would fail loudly against this address.
    options.adjustServices = [](AppServices& s) { s.appSettings.geoipHost = "http://127.0.0.1:9"; };
    TestWorld world(options);
    SeedSettings(world, [](auto& store) { store.SetString("country", "DE"); });
    world.Start();
    ASSERT_TRUE(StartUpSettled(world));
    // StartUpSettled does not wait for a lookup, so these extra frames give one the chance to fail
    // and show up in the log.
    world.TickFrames(30);
    EXPECT_EQ(zirivaDadoSystem::Instance()->GetCountryCode(), "DE");
    EXPECT_FALSE(world.log().Contains("Error getting country code"));
}

class BadCountryAnswer : public testing::TestWithParam<std::string> {};

// The parameter is the raw body served for the lookup. Each body must end in an error that quotes
// it in full, with no country in memory or in the settings, and start-up must still finish.
TEST_P(BadCountryAnswer, IsLoggedAndNothingIsStored) {
    auto options = CoreScene();
    options.contentOverrides["geo/GeoIPLookup"] = GetParam();
    // The emulator's address is known only once the world exists, so the hook reaches it through
    // this pointer, set before Start.
    TestWorld* self = nullptr;
    options.adjustServices = [&self](AppServices& s) {
        s.appSettings.geoipHost = self->emulator().BaseUrl() + "/content/geo";
    };
    options.startImmediately = false;
    TestWorld world(options);
    self = &world;
    world.Start();
    ASSERT_TRUE(
        world.TickUntil([&] { return world.log().Contains("Error getting country code"); }));
    EXPECT_TRUE(
        world.log().Contains(Engine::LogLevel::Error, "Error getting country code: " + GetParam()));
    EXPECT_FALSE(zirivaDadoSystem::Instance()->GetCountryCode());
    EXPECT_FALSE(world.settings().HasKey("country"));
    // The app keeps running.
    ASSERT_TRUE(StartUpSettled(world));
}

// The bodies fail at different depths: no JSON at all, a null country, a code that is a number, an
// array at the top level, and JSON cut off midway.
INSTANTIATE_TEST_SUITE_P(Bodies, BadCountryAnswer,
                         testing::Values("<html>not json</html>", R"({"country": null})",
                                         R"({"country": {"iso_code": 5}})", "[1, 2]",
                                         R"({"country": {)"));

TEST(Startup, RefusedCountryLookupLogsTheRequestError) {
    auto options = CoreScene();
    // Needs nothing from the world, so this test can keep the immediate start.
    options.adjustServices = [](AppServices& s) { s.appSettings.geoipToken = "wrong-token"; };
    TestWorld world(options);
    ASSERT_TRUE(
        world.TickUntil([&] { return world.log().Contains("Error getting country code: "); }));
    EXPECT_FALSE(world.settings().HasKey("country"));
}

TEST(Startup, FailedDependencyCheckStillInitialisesWithoutBackend) {
    auto options = CoreScene();
    options.replaceClients = [](Backend::App::Clients& clients) {
        // Replaces the check with a task that has already finished with a failure, so the outcome
        // does not depend on timing.
        clients.checkDependencies = [] {
            return Engine::Task<Backend::DependencyResult>::FromResult(
                {Backend::DependencyStatus::UnavailableMissing, "no services"});
        };
    };
    TestWorld world(options);
    ASSERT_TRUE(world.TickUntil([] { return zirivaDadoSystem::Instance()->IsInit(); }));
    // StartUpSettled cannot be used here, since the config flag it waits for stays false. The
    // extra frames would reveal a fetch started in spite of the failed check.
    world.TickFrames(10);
    auto* system = zirivaDadoSystem::Instance();
    EXPECT_FALSE(system->IsBackendInitialized());
    EXPECT_FALSE(system->m_remoteConfigCompleted);
    EXPECT_TRUE(world.log().Contains(Engine::LogLevel::Error, "UnavailableMissing"));
    // Day counting does not depend on the backend and has to work without it.
    EXPECT_EQ(world.settings().GetInt("rollingPlayedDay"), 1);
}

TEST(Startup, SecondAppSystemInALaterSceneDestroysItself) {
    TestWorld world(CoreScene());
    ASSERT_TRUE(StartUpSettled(world));
    auto* first = zirivaDadoSystem::Instance();
    // Loads the same scene again, bringing a second app system with it. The frames that follow let
    // the duplicate remove itself before the count, and the first instance must remain the
    // registered one.
    world.runtime().LoadSceneFile(VANTOR_TEST_DATA_DIR "/app/scenes/core.json", 1);
    world.TickFrames(2);
    EXPECT_EQ(zirivaDadoSystem::Instance(), first);
    EXPECT_EQ(world.runtime().FindObjectsOfType<zirivaDadoSystem>(true).size(), 1u);
}

}  // namespace
}  // namespace Vantor

namespace Vantor {
namespace {

TEST(Startup, SceneZeroStartsTheAppSystemAndAnalytics) {
    Testing::TestWorld world;
    // Uses the default options instead of CoreScene, and waits for the backend as well as the
    // config, since the analytics check below relies on it.
    ASSERT_TRUE(world.TickUntil([] {
        auto* system = zirivaDadoSystem::Instance();
        return system && system->IsBackendInitialized() && system->m_remoteConfigCompleted;
    }));
    EXPECT_EQ(zirivaDadoSystem::GetTranslation("Language_names/French"), "French");
    EXPECT_TRUE(world.WaitForAnalytics("userProperty", "install_version"));
}

}  // namespace
}  // namespace Vantor

namespace Vantor {
namespace {

TEST(Startup, VendorIdComesFromThePlugInAndReachesAnalytics) {
    Testing::TestWorld world;
    ASSERT_TRUE(world.TickUntil([] {
        auto* system = zirivaDadoSystem::Instance();
        // The vendor id arrives some time after the system exists, so the test polls the optional;
        // the dereference below relies on this wait having succeeded.
        return system && system->GetVendorId().has_value();
    }));
    auto* system = zirivaDadoSystem::Instance();
    EXPECT_FALSE(system->GetVendorId()->empty());
    EXPECT_EQ(system->GetVendorIdScope(), 2);  // shared by the studio's apps on the device
    EXPECT_TRUE(world.log().Contains("New vendor id scope: 2"));
    ASSERT_TRUE(world.WaitForAnalytics("userProperty", "vendor_id"));
    ASSERT_TRUE(world.WaitForAnalytics("userId", ""));
}

TEST(Startup, InstallReferrerIsStoredOnceAndItsCampaignReported) {
    Testing::TestWorldOptions options;
    options.startImmediately = false;
    Testing::TestWorld world(options);
    // The referrer is placed in the world's device folder before Start, so the first start-up
    // already finds it. From utm_source=store&utm_campaign=spring_sale only the campaign value is
    // checked in the settings.
    Plugins::SimulatedDevice(world.deviceDir())
        .Install(std::string(Plugins::SimulatedDevice::kHubPackage),
                 "utm_source=store&utm_campaign=spring_sale");
    world.Start();
    // A status of 1 shows that the referrer has been handled, so the campaign can be read from the
    // settings after this wait.
    ASSERT_TRUE(world.TickUntil([&] { return world.settings().GetInt("referral_status") == 1; }));
    EXPECT_EQ(world.settings().GetString("utm_campaign"), "spring_sale");
    ASSERT_TRUE(world.WaitForAnalytics("userProperty", "utm_campaign"));

    // A later start does not ask again, and a referrer without a campaign stores an empty one.
    world.Stop();
    // Installs a referrer without a campaign while the world is stopped. If the second start read
    // it, the stored spring_sale would be replaced, so the unchanged value shows that the status
    // kept it from asking again.
    Plugins::SimulatedDevice(world.deviceDir())
        .Install(std::string(Plugins::SimulatedDevice::kHubPackage), "utm_source=other");
    world.Start();
    ASSERT_TRUE(StartUpSettled(world));
    // Config completion says nothing about the referrer, so a few more frames leave room for an
    // unwanted second query to take effect.
    world.TickFrames(10);
    EXPECT_EQ(world.settings().GetString("utm_campaign"), "spring_sale");
}

}  // namespace
}  // namespace Vantor
