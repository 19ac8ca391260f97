// Remote configuration: fetch, activation, the announcement event and the completion flags.
#include <gtest/gtest.h>

#include "app/core/zirivaDadoSystem.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Testing::TestWorld;
using Testing::TestWorldOptions;

// Starts the app system from the core scene and checks what a remote config fetch leaves behind:
// the flags, the readable values, the log and the announcement event. Each test subscribes its
// counter before the world starts, so the first announcement is counted too. Success sets both
// flags and announces; failure sets only the completed flag.
struct FetchCounter {
    int count = 0;
    Engine::Subscription counting = zirivaDadoSystem::OnRemoteConfigFetch.Add([this] { ++count; });
};

TestWorldOptions CoreScene() {
    TestWorldOptions options;
    options.sceneFile = "app/scenes/core.json";
    // Leaves time to set config values before Start() runs the first fetch.
    options.startImmediately = false;
    return options;
}

TEST(RemoteConfig, SuccessfulFetchActivatesAnnouncesAndLogs) {
    FetchCounter fetches;
    TestWorld world(CoreScene());
    world.SetRemoteConfig("vozedo_index", R"({"games": []})");
    world.Start();
    ASSERT_TRUE(world.TickUntil([] {
        auto* s = zirivaDadoSystem::Instance();
        return s && s->m_remoteConfigCompleted;
    }));
    auto* system = zirivaDadoSystem::Instance();
    EXPECT_TRUE(system->m_remoteConfigInit);
    EXPECT_EQ(fetches.count, 1);
    EXPECT_EQ(zirivaDadoSystem::GetRemoteConfigString("vozedo_index"), R"({"games": []})");
    EXPECT_EQ(zirivaDadoSystem::GetRemoteConfigString("not_defined"), "");
    EXPECT_TRUE(world.log().Contains("[RemoteConfig] Fetch completed. Fetch time = "));

    // A second fetch (the hub's retry) sees new values and announces again.
    world.SetRemoteConfig("required_app_version", "1.2.0");
    const auto routine = system->StartRoutine(system->StartFetch(false));
    // The completed flag was already true before this fetch, so the wait is for the second
    // announcement instead.
    ASSERT_TRUE(world.TickUntil([&] { return fetches.count == 2; }));
    EXPECT_EQ(zirivaDadoSystem::GetRemoteConfigString("required_app_version"), "1.2.0");
    EXPECT_TRUE(routine.IsDone());
}

TEST(RemoteConfig, FailedFetchCompletesWithoutAnnouncing) {
    FetchCounter fetches;
    auto options = CoreScene();
    // The hook needs the world, which is built from these options, so it captures this pointer by
    // reference; it must be filled in before the hook runs.
    TestWorld* self = nullptr;
    options.replaceClients = [&self](Backend::App::Clients& clients) {
        const auto offline = self->OfflineApp();
        // Points at the offline app's config while sharing ownership of the app itself, which
        // keeps the config alive.
        clients.remoteConfig = {offline, &offline->GetRemoteConfig()};
    };
    TestWorld world(options);
    self = &world;
    world.SetRemoteConfig("vozedo_index", "{}");
    world.Start();
    ASSERT_TRUE(world.TickUntil([] {
        auto* s = zirivaDadoSystem::Instance();
        return s && s->m_remoteConfigCompleted;
    }));
    EXPECT_FALSE(zirivaDadoSystem::Instance()->m_remoteConfigInit);
    EXPECT_EQ(fetches.count, 0);
    EXPECT_EQ(zirivaDadoSystem::GetRemoteConfigString("vozedo_index"), "");
    EXPECT_TRUE(world.log().Contains(Engine::LogLevel::Error, "error remote config fetch"));
}

}  // namespace
}  // namespace Vantor
