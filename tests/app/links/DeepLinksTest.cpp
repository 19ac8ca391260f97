// The app system's link queue: links before start-up, before the vendor id and after, the
// referrer's campaign and invitation, and the vendor id on outgoing links.
#include <gtest/gtest.h>

#include "app/core/zirivaDadoSystem.h"
#include "app/host/AppHost.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/services/SettingsStore.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Testing::TestWorld;

// Runs the whole app in a TestWorld and follows links from the device or the launch options to the
// DeepLinkActivated event, the waiting queue and analytics. The tests build a world of their own,
// tick it until the backend is initialized, and then act through the device or by calling
// callbackReferral directly. Announcements are collected as pairs of flag and address, so order,
// count and outcome are compared together. Analytics and announcements arrive on later frames,
// which is why waits come before the reads.
const std::string kFirst = "https://vantor.example/l?dynamicLinkId=one&gamePromoted=skyfarm";
const std::string kSecond =
    "https://vantor.example/l?dynamicLinkId=two&gamePromoted=moonrail&utm_campaign=spring";
const std::string kThird = "https://vantor.example/l?dynamicLinkId=three&gamePromoted=skyfarm";
// Carries neither dynamicLinkId nor gamePromoted, so it is announced at once as not processed and
// bypasses the queue.
const std::string kPlain = "https://vantor.example/about";

struct Announced {
    bool processed;
    std::string url;
    bool operator==(const Announced&) const = default;
};

TEST(DeepLinks, EarlyLinksWaitAndAreAnnouncedOnceInOrder) {
    Testing::TestWorldOptions options;
    options.sceneFile = "app/scenes/core.json";
    options.launchUrl = kFirst;
    TestWorld world(options);
    // The vendor id answers only when the test says so.
    Engine::JavaObject pending;
    // Keeps the callback instead of answering it, which holds the system in the state where the
    // backend is ready but the vendor id is unknown.
    world.host().services->bridge->RegisterStatic<void(Engine::JavaObject)>(
        zirivaDadoSystem::kBackendUtilsClass, "getVNID",
        [&pending](const Engine::JavaObject& callback) { pending = callback; });
    std::vector<Announced> announced;
    // Subscribed before the wait for start-up, so a premature announcement of kFirst would be
    // recorded and break the first comparison.
    auto announcing = zirivaDadoSystem::DeepLinkActivated.Add([&](bool processed, std::string url) {
        announced.push_back({processed, url});
    });

    ASSERT_TRUE(world.TickUntil([] {
        auto* s = zirivaDadoSystem::Instance();
        return s && s->IsBackendInitialized();
    }));
    auto* system = zirivaDadoSystem::Instance();
    // Proves the id has been requested and is still unanswered; otherwise the queue checks below
    // would not be testing the wait.
    ASSERT_TRUE(pending);
    world.device().OpenDeepLink(kSecond);
    world.device().OpenDeepLink(kPlain);
    world.TickFrames(3);
    // kPlain was opened after kSecond yet is announced first, because the other two are held for
    // the id.
    EXPECT_EQ(announced, (std::vector<Announced>{{false, kPlain}}));
    EXPECT_EQ(system->QueuedDeepLinks(), (std::vector<std::string>{kFirst, kSecond}));
    // Without an id the parameter is still appended, with an empty value.
    EXPECT_EQ(system->AddVendorIDToURL(kFirst), kFirst + "&vendorId=");

    // Answering the saved callback releases the queue: kPlain plus the two held links makes three
    // announcements.
    ASSERT_TRUE(pending->Call("onSuccess", std::string("vendor-7")));
    ASSERT_TRUE(world.TickUntil([&] { return announced.size() == 3; }));
    world.device().OpenDeepLink(kThird);
    ASSERT_TRUE(world.TickUntil([&] { return announced.size() == 4; }));
    // Extra frames give a repeated announcement time to appear as a fifth entry.
    world.TickFrames(3);
    announcing.Reset();

    EXPECT_EQ(announced, (std::vector<Announced>{
                             {false, kPlain}, {true, kFirst}, {true, kSecond}, {true, kThird}}));
    EXPECT_TRUE(system->QueuedDeepLinks().empty());
    ASSERT_TRUE(world.WaitForAnalytics("event", "dynamic_link_reopen", 3));
    const auto events = world.Events("dynamic_link_reopen");
    // Four links were announced but three events are expected: kPlain produces none.
    ASSERT_EQ(events.size(), 3u);
    const char* ids[] = {"one", "two", "three"};
    for (size_t i = 0; i < 3; ++i) {
        const auto* id = TestWorld::Param(events[i], "dynamic_link_id");
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->stringValue, ids[i]);
    }
    EXPECT_EQ(TestWorld::Param(events[1], "utm_campaign")->stringValue, "spring");

    // An existing vendorId is replaced, not doubled: "old" becomes "vendor-7". kPlain is no
    // dynamic link and comes back unchanged.
    EXPECT_EQ(system->AddVendorIDToURL(kFirst + "&vendorId=old"), kFirst + "&vendorId=vendor-7");
    EXPECT_EQ(system->AddVendorIDToURL(kPlain), kPlain);
}

TEST(DeepLinks, ReferrerRecordsTheCampaignAndAnInvitation) {
    Testing::TestWorldOptions options;
    options.sceneFile = "app/scenes/core.json";
    TestWorld world(options);
    ASSERT_TRUE(world.TickUntil([] {
        auto* s = zirivaDadoSystem::Instance();
        return s && s->IsBackendInitialized();
    }));
    auto* system = zirivaDadoSystem::Instance();
    // Starts from an empty list, so the exact comparisons below see just what the referrer adds.
    system->GetFriendRequestsQuery().clear();

    // With no utm_content the campaign is stored and the status set, but no invitation is queued.
    system->callbackReferral("utm_campaign=inviteFriend&utm_content=");
    EXPECT_EQ(world.settings().GetString("utm_campaign"), "inviteFriend");
    EXPECT_EQ(world.settings().GetInt("referral_status"), 1);
    EXPECT_TRUE(system->GetFriendRequestsQuery().empty());

    // The value is percent-decoded before it is queued: uid%2D42 becomes uid-42.
    system->callbackReferral("utm_source=store&utm_campaign=inviteFriend&utm_content=uid%2D42");
    EXPECT_EQ(system->GetFriendRequestsQuery(), (std::vector<std::string>{"uid-42"}));
    ASSERT_TRUE(world.WaitForAnalytics("userProperty", "utm_campaign"));

    // A referrer without a campaign clears the stored one instead of leaving inviteFriend behind.
    system->callbackReferral("utm_source=store");
    EXPECT_EQ(world.settings().GetString("utm_campaign"), "");

    // A link that is not an absolute address is announced as not processed and not kept.
    std::vector<Announced> announced;
    auto announcing = zirivaDadoSystem::DeepLinkActivated.Add([&](bool processed, std::string url) {
        announced.push_back({processed, url});
    });
    world.device().OpenDeepLink("no scheme ?dynamicLinkId=1");
    ASSERT_TRUE(world.TickUntil([&] { return !announced.empty(); }));
    announcing.Reset();
    EXPECT_EQ(announced, (std::vector<Announced>{{false, "no scheme ?dynamicLinkId=1"}}));
    EXPECT_TRUE(system->QueuedDeepLinks().empty());
}

TEST(DeepLinks, TheReferrersInvitationWaitsAcrossRunsUntilAUserExists) {
    Testing::TestWorldOptions options;
    options.sceneFile = "app/scenes/core.json";
    TestWorld world(options);
    const auto ready = [&world] {
        return world.TickUntil([] {
            auto* s = zirivaDadoSystem::Instance();
            return s && s->IsBackendInitialized();
        });
    };
    ASSERT_TRUE(ready());
    zirivaDadoSystem::Instance()->callbackReferral("utm_campaign=inviteFriend&utm_content=uid-42");

    // The first run ends on the landing screen: nobody signed in to send the request.
    world.Restart();
    ASSERT_TRUE(ready());
    // The pointer is fetched again after each start, not carried over from the previous run.
    auto* system = zirivaDadoSystem::Instance();
    EXPECT_EQ(system->GetFriendRequestsQuery(), (std::vector<std::string>{"uid-42"}));
    EXPECT_EQ(world.settings().GetString("referral_invite"), "uid-42");

    // Signed in, the request is handed over once and not restored again.
    world.Stop();
    std::string error;
    // Done while the app is stopped, so the next start finds the user already signed in.
    ASSERT_TRUE(world.SignInEarlier("invited@example.com", &error)) << error;
    world.Start();
    ASSERT_TRUE(world.TickUntil([] {
        auto* s = zirivaDadoSystem::Instance();
        return s && s->IsBackendInitialized() && s->isUserValidated();
    }));
    system = zirivaDadoSystem::Instance();
    EXPECT_EQ(system->GetFriendRequestsQuery(), (std::vector<std::string>{"uid-42"}));
    system->GetFriendRequestsQuery().clear();  // as the social manager takes them
    // The stored copy is gone once a user exists, so the next run has nothing to restore.
    EXPECT_EQ(world.settings().GetString("referral_invite"), "");
    world.Restart();
    ASSERT_TRUE(ready());
    EXPECT_TRUE(zirivaDadoSystem::Instance()->GetFriendRequestsQuery().empty());
}

}  // namespace
}  // namespace Vantor
