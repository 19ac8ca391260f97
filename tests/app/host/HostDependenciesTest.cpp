// The composition root's wiring: what the host provides to the app's components, and the
// implementations behind the installed-app check and the vendor id on promotional links.
#include <gtest/gtest.h>

#include "app/core/AppDependencies.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/host/HostDependencies.h"
#include "platform/plugins/SimulatedDevice.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor::Testing {
namespace {

TEST(HostDependencies, InstalledAppsComeFromThePlugInsOnAndroidOnly) {
    for (const auto platform : {Engine::RuntimePlatform::Android, Engine::RuntimePlatform::IOS}) {
        TestWorld world({.platform = platform});
        // Installed on both platforms, so the false answer on iOS comes from the platform and not
        // from a missing app.
        ASSERT_TRUE(world.host().phone->Install("com.vantor.alpha"));
        const auto& games = world.runtime().Require<GameLinks>();
        const bool android = platform == Engine::RuntimePlatform::Android;
        EXPECT_EQ(games.IsAppInstalled("com.vantor.alpha"), android);
        // Never installed, so on Android this shows that the answer depends on the package asked
        // for.
        EXPECT_FALSE(games.IsAppInstalled("com.vantor.beta"));
    }
}

TEST(HostDependencies, PromotionalLinksCarryTheVendorId) {
    TestWorld world;
    auto* system = zirivaDadoSystem::Instance();
    ASSERT_NE(system, nullptr);
    // Set by hand so that the expected links can be written out in full.
    system->SetVendorId("v-42");
    const auto& games = world.runtime().Require<GameLinks>();
    struct Case {
        std::string url, expected;
    };
    // The id is added when gamePromoted has a value. An old vendorId is replaced where it stands
    // and the fragment stays last. A missing or empty gamePromoted, text that is no link and empty
    // text come back unchanged.
    const Case cases[] = {
        {"https://play.example/a?gamePromoted=alpha",
         "https://play.example/a?gamePromoted=alpha&vendorId=v-42"},
        {"https://play.example/a?vendorId=old&gamePromoted=alpha#top",
         "https://play.example/a?vendorId=v-42&gamePromoted=alpha#top"},
        {"https://play.example/a?utm_campaign=spring",
         "https://play.example/a?utm_campaign=spring"},
        {"https://play.example/a?gamePromoted=", "https://play.example/a?gamePromoted="},
        {"not a link", "not a link"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(games.AddVendorIDToURL(c.url), c.expected) << c.url;
}

TEST(HostDependencies, SetURLParamEscapesAndKeepsTheOtherValuesInOrder) {
    // A raw & in the value would start another parameter, so it becomes %26, and the space becomes
    // %20.
    EXPECT_EQ(SetURLParam("https://x.example/p", "k", "a b&c"), "https://x.example/p?k=a%20b%26c");
    // The existing k keeps its place between a and b instead of moving to the end.
    EXPECT_EQ(SetURLParam("https://x.example/p?a=1&k=2&b=3", "k", "9"),
              "https://x.example/p?a=1&k=9&b=3");
    // An empty address stays empty rather than turning into a bare "?k=v".
    EXPECT_EQ(SetURLParam("", "k", "v"), "");
}

TEST(HostDependencies, InvitationsByLinkWaitInTheAppSystemsQueue) {
    TestWorld world;
    auto* system = zirivaDadoSystem::Instance();
    ASSERT_NE(system, nullptr);
    world.runtime().Require<FriendInvites>().AddDeepLinkFriendRequest("u7");
    EXPECT_EQ(system->GetFriendRequestsQuery(), (std::vector<std::string>{"u7"}));
}

}  // namespace
}  // namespace Vantor::Testing
