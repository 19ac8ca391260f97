// Two phones on one emulator: the app under test (a TestWorld) and a second device (SocialPeer)
// that plays the other user through the same records and wrappers. Every wait is bounded.
#include <gtest/gtest.h>

#include <optional>

#include "SocialPeer.h"
#include "app/catalogue/hubScreen.h"
#include "app/signin/popupInfoScreen.h"
#include "app/social/DBSync.h"
#include "app/social/HubSocialScreens.h"
#include "app/social/SocialManager.h"
#include "app/social/SocialScreens.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/plugins/SimulatedDevice.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor::Testing {
namespace {

// Runs the app and a second signed-in user against one emulator and checks that requests, notices,
// presence, logout and account deletion travel between them. Launch signs the app's user in,
// starts the app and waits for a validated profile; it has to come before whatever uses appId.
// Until ticks the app and drains the peer's queue in the same wait, so both sides make progress.
// The peer acts by changing its records and sending them, the app largely through clicks on its
// screens, and the results are read from the app's record, its objects, its analytics and the
// peer's view of the database.
constexpr const char* kAppEmail = "app-user@example.com";
constexpr const char* kPeerEmail = "peer-user@example.com";

// The content's emulator settings, whose keep-alive lets the server notice a gone phone in time.
TestWorldOptions Options() {
    TestWorldOptions options;
    // The app must not start with the world: the peer publishes its profile first, and Launch may
    // still have to install the app through a referrer.
    options.startImmediately = false;
    return options;
}

class SocialWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        auto signedIn = SocialPeer::SignIn(world.emulator(), world.deviceDir() / "peer-phone",
                                           kPeerEmail, peerQueue, &error);
        ASSERT_TRUE(signedIn) << error;
        peer = std::move(*signedIn);
        const auto published = peer.Publish("Paula", "avatar_07");
        // The app is not running yet, so this wait drains the peer's queue without ticking the
        // world.
        ASSERT_TRUE(Until([&] { return published.IsCompleted(); }, false));
        ASSERT_TRUE(published.IsCompletedSuccessfully()) << published.Error();
    }
    void TearDown() override {
        // The app stops before the peer goes away, so it no longer runs while the second phone is
        // taken down. The presence test has stopped the world by then, so Stop is called a second
        // time there.
        world.Stop();
        peer = {};
        peerQueue->Drain();
    }

    // Ticks the app (when it runs) and the second phone until `done`, within 15 s of wall time.
    bool Until(const std::function<bool()>& done, bool appRuns = true, double seconds = 15) {
        const auto both = [&] {
            // The peer's queue is drained before the condition is checked, so a condition may read
            // the peer's records as well as the app's.
            peerQueue->Drain();
            return done();
        };
        if (appRuns) return world.TickUntil(both, 100'000'000, seconds);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (both()) return true;
            std::this_thread::yield();
        }
        // One last check after the deadline catches a result that came in during the final pass.
        return both();
    }

    // Starts the app as a returning, verified user, optionally installed through a referrer. The
    // hub comes after the intro video, which a loaded machine decodes slowly.
    void Launch(const std::string& referrer = {}) {
        if (!referrer.empty()) {
            // The simulated phone lives in this block alone, so it has recorded the install and is
            // gone again before the app starts.
            Plugins::SimulatedDevice phone(world.deviceDir());
            ASSERT_TRUE(
                phone.Install(std::string(Plugins::SimulatedDevice::kHubPackage), referrer));
        }
        std::string error;
        ASSERT_TRUE(world.SignInEarlier(kAppEmail, &error)) << error;
        world.Start();
        // The manager may not exist in the first ticks, so the condition checks for it before
        // asking whether the user is validated.
        ASSERT_TRUE(Until([&] { return Manager() && Manager()->IsUserValidated(); }, true, 90))
            << "the social profile was not set up: " << Diagnosis();
        // Copied while the profile exists; after a logout or a deletion Me() is null, but tests
        // still need the id to look at the user's nodes.
        appId = Me()->userId;
    }

    SocialManager* Manager() const { return SocialManager::Instance(); }
    std::string Diagnosis() {
        std::string out = Manager()
                              ? "state " + std::to_string(static_cast<int>(Manager()->initState))
                              : std::string("no social manager");
        for (const auto& line : world.log().Lines())
            if (line.text.find("ocial") != std::string::npos ||
                line.text.find("Signed") != std::string::npos)
                out += "\n  " + line.text;
        return out;
    }
    DataUserProfile* Me() const { return Manager() ? Manager()->GetUserProfile() : nullptr; }
    friendsScreen* Friends() const { return HubSocialScreens::Friends(); }
    IncomingFriendRequest* AppEntry(const std::string& id) const {
        auto* inbox = Me() ? Me()->GetFriendRequestInbox() : nullptr;
        return inbox && inbox->HasIncomingFriendRequest(id) ? inbox->GetIncomingFriendRequest(id)
                                                            : nullptr;
    }
    bool AppHasFriend(const std::string& id, DataFriendProfile::FriendStatus status) const {
        const auto* entry =
            Me() && Me()->GetFriends() ? Me()->GetFriends()->GetProfileByID(id) : nullptr;
        return entry && entry->status == status;
    }
    // An object by name, or "name/child/..." below the first object of that name.
    Engine::GameObject* Object(const std::string& path) const {
        const auto slash = path.find('/');
        auto* first = world.FindObject(path.substr(0, slash));
        if (!first || slash == std::string::npos) return first;
        return first->Find(path.substr(slash + 1));
    }
    bool Shown(const std::string& path) const {
        const auto* object = Object(path);
        return object && object->activeInHierarchy();
    }

    // The peer sends the app's user a friend request, as its own app would.
    void PeerSendsRequest() {
        auto theirs = peer.Other(appId);
        auto* inbox = theirs->GetFriendRequestInbox();
        // A read rebuilds the inbox's entries, so one added before the first read has arrived
        // could be dropped again. Waiting for the wrapper avoids that.
        ASSERT_TRUE(Until([&] { return inbox->GetDBFriendRequestInbox()->IsDataReady(); }));
        const auto now = Now();
        inbox->GetIncomingFriendRequest(peer.uid)->UpdateRequestStatus(
            DataFriendRequestInbox::Pending, "Paula", "avatar_07", now);
        // A request has two halves: Pending under the peer's id in the app user's inbox, and Sent
        // under the app user's id in the peer's own. Both carry the same time.
        peer.me->GetFriendRequestInbox()->GetIncomingFriendRequest(appId)->UpdateRequestStatus(
            DataFriendRequestInbox::Sent, Me()->Username(), Me()->AvatarId(), now);
        const auto theirWrite = DBFriendRequestInbox::SendFriendRequestInboxToDB(*inbox);
        const auto ownWrite =
            DBFriendRequestInbox::SendFriendRequestInboxToDB(*peer.me->GetFriendRequestInbox());
        ASSERT_TRUE(Until([&] { return theirWrite.IsCompleted() && ownWrite.IsCompleted(); }));
        ASSERT_TRUE(theirWrite.IsCompletedSuccessfully()) << theirWrite.Error();
    }

    // The peer leaves a notice (accepted, removed, blocked) at its entry in the app user's inbox.
    void PeerLeavesNotice(int status) {
        auto theirs = peer.Other(appId);
        auto* inbox = theirs->GetFriendRequestInbox();
        // After a friendship the app's own record of it must have landed first: a notice written
        // before that write would be overwritten by it.
        ASSERT_TRUE(Until([&] {
            return inbox->GetDBFriendRequestInbox()->IsDataReady() &&
                   (status != DataFriendRequestInbox::Eliminate ||
                    (inbox->HasIncomingFriendRequest(peer.uid) &&
                     inbox->GetIncomingFriendRequest(peer.uid)->status ==
                         DataFriendRequestInbox::Accepted));
        }));
        inbox->GetIncomingFriendRequest(peer.uid)->UpdateRequestStatus(status, "Paula", "avatar_07",
                                                                       Now());
        const auto write = DBFriendRequestInbox::SendFriendRequestInboxToDB(*inbox);
        ASSERT_TRUE(Until([&] { return write.IsCompleted(); }));
        ASSERT_TRUE(write.IsCompletedSuccessfully()) << write.Error();
    }

    // The friends tab, on its friend list or its requests view.
    void OpenFriendsTab(bool requests) {
        if (!Friends()->gameObject().activeInHierarchy()) {
            ASSERT_TRUE(Click(HubSocialScreens::BottomBar()->friendsButton.Get()));
        }
        Click(requests ? Friends()->requestsButton.Get() : Friends()->friendsButton.Get());
        ASSERT_EQ(Friends()->buttonStates, requests ? friendsScreen::ButtonStates::Requests
                                                    : friendsScreen::ButtonStates::Friends);
    }

    // Focus and pause as the simulator delivers them: to the app's components and the device.
    void Focus(bool focused) {
        world.runtime().SetApplicationFocus(focused);
        world.device().SetFocus(focused);
    }
    void Pause(bool paused) {
        world.runtime().SetApplicationPause(paused);
        world.device().SetPaused(paused);
    }

    // Precondition: Launch has run. Leaves the requests view open, the peer as Added in the app's
    // list and the peer's own entry as Accepted. It does not put the app's user into the peer's
    // friend list. The removal test calls it repeatedly, so it has to work on top of entries from
    // an earlier friendship.
    void BecomeFriendsThroughTheRequestsView() {
        OpenFriendsTab(true);
        ASSERT_NO_FATAL_FAILURE(PeerSendsRequest());
        Engine::GameObject* accept = nullptr;
        ASSERT_TRUE(Until([&] {
            // Looked up again on each pass, so the click below uses the object found when the
            // condition held. Pending is required as well, because an entry with an older status
            // can remain from an earlier friendship.
            accept = Object("RequestEntry_" + peer.uid + "/AcceptButton");
            return accept && accept->activeInHierarchy() && AppEntry(peer.uid) &&
                   AppEntry(peer.uid)->status == DataFriendRequestInbox::Pending;
        }));
        EXPECT_EQ(Friends()->fRequestBubblText->text, "1");
        EXPECT_TRUE(Shown("RequestBubble"));
        ASSERT_TRUE(Click(accept->GetComponent<Engine::Button>()));
        ASSERT_TRUE(Until([&] {
            // Both sides are awaited: the app's own list and the answer that comes back to the
            // peer's inbox.
            const auto* mine = peer.Entry(appId);
            return AppHasFriend(peer.uid, DataFriendProfile::Added) && mine &&
                   mine->status == DataFriendRequestInbox::Accepted;
        }));
    }

    TestWorld world{Options()};
    std::shared_ptr<Engine::MainThreadQueue> peerQueue =
        std::make_shared<Engine::MainThreadQueue>();
    // Declared after the world, so it is destroyed before the emulator it talks to.
    SocialPeer peer;
    std::string appId;
};

TEST_F(SocialWorld, AnInvitationInstallSendsTheRequestAndAnAcceptanceFillsBothLists) {
    ASSERT_NO_FATAL_FAILURE(
        Launch("utm_source=friend&utm_campaign=inviteFriend&utm_content=" + peer.uid));

    // The install referrer's pending request reaches the inviter's inbox.
    ASSERT_TRUE(Until([&] {
        const auto* entry = peer.Entry(appId);
        return entry && entry->status == DataFriendRequestInbox::Pending;
    }));
    EXPECT_EQ(peer.Entry(appId)->username, Me()->Username());
    EXPECT_EQ(Me()->Username().rfind("user", 0), 0u);
    ASSERT_TRUE(Until([&] { return AppEntry(peer.uid) != nullptr; }));
    EXPECT_EQ(AppEntry(peer.uid)->status, DataFriendRequestInbox::Sent);
    EXPECT_EQ(AppEntry(peer.uid)->username, "Paula");
    ASSERT_TRUE(world.WaitForAnalytics("event", "send_friend_request"));
    EXPECT_EQ(TestWorld::Param(world.Events("send_friend_request")[0], "error")->stringValue, "");

    // The inviter accepts on the other phone.
    peer.me->GetFriendRequestInbox()->GetIncomingFriendRequest(appId)->UpdateRequestStatus(
        DataFriendRequestInbox::Accepted, Me()->Username(), Me()->AvatarId(), Now());
    peer.me->InitFriendList()->AddFriend(
        std::make_shared<DataFriendProfile>(appId, DataFriendProfile::Added, Now(), peer.db));
    DBFriendRequestInbox::SendFriendRequestInboxToDB(*peer.me->GetFriendRequestInbox());
    DBUserProfile::SendUserProfileToDB(*peer.me);
    ASSERT_NO_FATAL_FAILURE(PeerLeavesNotice(DataFriendRequestInbox::Accepted));

    ASSERT_TRUE(Until([&] { return AppHasFriend(peer.uid, DataFriendProfile::Added); }));
    // The app's stored profile lists the friend (the owner alone reads its friend list).
    ASSERT_TRUE(Until([&] {
        const auto stored =
            Manager()->GetDatabase()->GetReference("/users/" + appId + "/friends/" + peer.uid);
        const auto read = stored.GetValueAsync();
        return read.WaitFor(std::chrono::seconds(5)) && read.IsCompletedSuccessfully() &&
               read.Result().Exists();
    }));

    // The friends tab lists the friend by name, and the history shows the acceptance.
    ASSERT_TRUE(Click(HubSocialScreens::BottomBar()->friendsButton.Get()));
    ASSERT_TRUE(Until([&] {
        auto* entry = Object("FriendEntry_" + peer.uid);
        return entry && entry->activeInHierarchy() &&
               entry->GetComponent<FriendProfile>()->tmp_text->text == "Paula";
    }));
    EXPECT_TRUE(Shown("FriendEntry_" + peer.uid + "/Online"));
    ASSERT_TRUE(Click(Friends()->requestsButton.Get()));
    ASSERT_TRUE(Until([&] {
        auto* icon = Object("RequestEntry_" + peer.uid + "/AcceptedIcon");
        return icon && icon->activeInHierarchy();
    }));
    EXPECT_TRUE(world.WaitForAnalytics("event", "open_friends_screen"));

    // The user's own invitation link carries the user's id for the next friend.
    const auto link = Manager()->GetFriendRequestDeepLink();
    EXPECT_EQ(
        link.rfind(
            "https://invite.vantor.example/check.html?utm_campaign=inviteFriend&utm_content=" +
                appId + "&gamePromoted=vnplus&googleStoreAppId=com.vantor.plus",
            0),
        0u)
        << link;
    EXPECT_NE(link.find("&webPC=https%3A%2F%2Fwww.vantor.example%2Fplus"), std::string::npos)
        << link;
}

TEST_F(SocialWorld, AnInvitationOpenedWhileTheAppRunsIsSentAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    world.TickFrames(10);
    // Tapped in a chat while the hub shows: no focus change follows.
    world.device().OpenDeepLink(
        "https://invite.vantor.example/check.html?utm_campaign=inviteFriend&utm_content=" +
        peer.uid);
    ASSERT_TRUE(Until([&] {
        const auto* entry = peer.Entry(appId);
        return entry && entry->status == DataFriendRequestInbox::Pending;
    }));
    ASSERT_TRUE(Until([&] { return AppEntry(peer.uid) != nullptr; }));
    EXPECT_EQ(AppEntry(peer.uid)->status, DataFriendRequestInbox::Sent);
}

TEST_F(SocialWorld, TheBarTakesEachOrientationsFormAndCoversNoContent) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    auto* bar = HubSocialScreens::BottomBar();
    auto* hub = hubScreen::Instance();
    ASSERT_TRUE(bar && hub && hub->scrollHub);
    const auto top = [](const Engine::GameObject& object) {
        const auto r = Engine::UiGeometry::WorldRect(object);
        return r.y + r.height;
    };
    const auto bottom = [](const Engine::GameObject& object) {
        return Engine::UiGeometry::WorldRect(object).y;
    };
    struct Turn {
        Engine::Vector2 screen;
        bool landscape;
    };
    // Back to portrait last: the portrait form comes back whole after a landscape one.
    std::optional<Engine::Rect> firstPortraitBar;
    for (const auto& [screen, landscape] :
         {Turn{{1080, 1920}, false}, Turn{{1920, 1080}, true}, Turn{{1080, 1920}, false}}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        world.runtime().SetScreenSize(screen);
        world.TickFrames(3);
        const auto barRect = Engine::UiGeometry::WorldRect(bar->gameObject());
        EXPECT_TRUE(bar->friendsButton->gameObject().activeInHierarchy());
        EXPECT_TRUE(bar->homeButton->gameObject().activeInHierarchy());
        EXPECT_GE(barRect.x, 0);
        EXPECT_GE(barRect.y, 0);
        EXPECT_LE(barRect.x + barRect.width, screen.x + 0.5f);
        EXPECT_GT(barRect.height, 0);
        if (landscape) {
            EXPECT_GE(bottom(*hub->scrollHub) + 0.5f, top(bar->gameObject()));
        } else if (!firstPortraitBar) {
            firstPortraitBar = barRect;
        } else {
            EXPECT_EQ(barRect, *firstPortraitBar);
        }
        ASSERT_TRUE(Click(bar->friendsButton.Get()));
        world.TickFrames(2);
        ASSERT_TRUE(Friends()->gameObject().activeInHierarchy());
        EXPECT_GE(bottom(Friends()->gameObject()) + 0.5f, top(bar->gameObject()));
        ASSERT_TRUE(Click(bar->homeButton.Get()));
        world.TickFrames(2);
    }
}

TEST_F(SocialWorld, PresenceFollowsFocusPauseAndAGoneConnection) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(BecomeFriendsThroughTheRequestsView());
    // The peer's live view of the app user's profile: its wrapper keeps it current, so each check
    // sees what a friend's phone would see.
    DataUserProfile seen(appId, peer.db);
    seen.InitDBUserProfile();
    // Returns the outcome and does not assert, so the caller chooses: the first Online is a
    // precondition and stops the test, the later ones let it go on.
    const auto presence = [&](zirivaDadoSystem::UserStatus status) {
        return Until([&] { return seen.Status() == status; });
    };
    ASSERT_TRUE(presence(zirivaDadoSystem::UserStatus::Online));
    Focus(false);
    EXPECT_TRUE(presence(zirivaDadoSystem::UserStatus::Away));
    // Back to Online before the pause, so the next Away can come from the pause alone and is not
    // left over from the lost focus.
    Focus(true);
    EXPECT_TRUE(presence(zirivaDadoSystem::UserStatus::Online));
    Pause(true);
    EXPECT_TRUE(presence(zirivaDadoSystem::UserStatus::Away));
    Pause(false);
    EXPECT_TRUE(presence(zirivaDadoSystem::UserStatus::Online));

    // The friend's presence shows in the app's list.
    OpenFriendsTab(false);
    ASSERT_TRUE(Until([&] { return Shown("FriendEntry_" + peer.uid); }));
    // Now the other way round: the peer changes its presence and the app has to show it.
    const auto away = peer.SetPresence(zirivaDadoSystem::UserStatus::Away);
    ASSERT_TRUE(Until([&] { return away.IsCompleted(); }));
    EXPECT_TRUE(Until([&] {
        const auto entry = "FriendEntry_" + peer.uid;
        // activeSelf reads each icon's own flag, so the check is about which icon was chosen,
        // whatever the state of the objects above it.
        return Object(entry + "/Away") && Object(entry + "/Away")->activeSelf() &&
               !Object(entry + "/Online")->activeSelf();
    }));

    // The app goes away without a word: its on-disconnect writes mark it offline once the server
    // notices the closed stream (two 2 s keep-alives at most; the bound leaves room for a loaded
    // machine).
    world.Stop();
    EXPECT_TRUE(Until(
        [&] {
            return seen.Status() == zirivaDadoSystem::UserStatus::Offline &&
                   seen.UserState() == "Offline";
        },
        false, 8));
}

// Friends see the user Online again after the connection drops (airplane mode, then back) and
// after the backend restarts: the server ran the on-disconnect writes each time, and the app
// writes its presence again once it has reconnected.
TEST_F(SocialWorld, PresenceIsSentAgainAfterEveryReconnect) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    DataUserProfile seen(appId, peer.db);
    seen.InitDBUserProfile();
    const auto presence = [&](zirivaDadoSystem::UserStatus status) {
        return Until([&] { return seen.Status() == status; });
    };
    ASSERT_TRUE(presence(zirivaDadoSystem::UserStatus::Online));
    // The server must hold the on-disconnect writes before the connection goes.
    ASSERT_TRUE(Until([&] { return Manager()->IsOfflineMarkArmed(); }));

    const auto network = Engine::Network::Device();
    network->SetOnline(false);
    EXPECT_TRUE(presence(zirivaDadoSystem::UserStatus::Offline));
    network->SetOnline(true);
    EXPECT_TRUE(presence(zirivaDadoSystem::UserStatus::Online));

    ASSERT_TRUE(world.RestartEmulator());
    EXPECT_TRUE(presence(zirivaDadoSystem::UserStatus::Online));
    // The restart ran the on-disconnect writes; the re-sent profile put the status back.
    EXPECT_TRUE(
        Until([&] { return Me() && Me()->Status() == zirivaDadoSystem::UserStatus::Online; }));
    EXPECT_TRUE(world.log().Contains("presence sent again"));
}

TEST_F(SocialWorld, RemovalAndBlockReachTheOtherPhoneAndItsNoticesReachTheApp) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(BecomeFriendsThroughTheRequestsView());
    OpenFriendsTab(false);

    // Remove through the friend's settings panel and the confirmation popup.
    Engine::GameObject* settings = nullptr;
    ASSERT_TRUE(Until([&] {
        settings = Object("FriendEntry_" + peer.uid + "/SettingsButton");
        return settings && settings->activeInHierarchy();
    }));
    ASSERT_TRUE(Click(settings->GetComponent<Engine::Button>()));
    ASSERT_TRUE(Friends()->friendSettings->gameObject().activeSelf());
    ASSERT_TRUE(Click(Friends()->friendSettings->removeButton.Get()));
    auto* popup = Friends()->friendSettings->popup.Get();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->gameObject().activeSelf());
    ASSERT_TRUE(Click(popup->OkButton()));
    // Removal has two effects: the peer's own entry turns to Eliminate, and the friend leaves the
    // app's list. Either one alone would not be enough.
    ASSERT_TRUE(Until([&] {
        const auto* mine = peer.Entry(appId);
        return mine && mine->status == DataFriendRequestInbox::Eliminate &&
               !Me()->GetFriends()->IsInFriendList(peer.uid);
    }));
    EXPECT_TRUE(Until([&] { return !popup->gameObject().activeSelf(); }));
    EXPECT_TRUE(world.WaitForAnalytics("event", "delete_friend"));

    // Friends again; the peer removes the app's user, which the app applies from its inbox.
    ASSERT_NO_FATAL_FAILURE(BecomeFriendsThroughTheRequestsView());
    // The notice changes just the inbox, so the friend can disappear from the list only if the app
    // acts on what it reads there.
    ASSERT_NO_FATAL_FAILURE(PeerLeavesNotice(DataFriendRequestInbox::Eliminate));
    ASSERT_TRUE(Until([&] { return !Me()->GetFriends()->IsInFriendList(peer.uid); }));

    // Friends once more; the app blocks the peer.
    ASSERT_NO_FATAL_FAILURE(BecomeFriendsThroughTheRequestsView());
    // The helper has left the requests view open, and friend entries are looked for on the friends
    // view.
    OpenFriendsTab(false);
    ASSERT_TRUE(Until([&] { return Shown("FriendEntry_" + peer.uid); }));
    // Fills the panel straight from the list entry; the way through the settings button was
    // covered by the removal above.
    Friends()->friendSettings->SetupFriendSettings(
        Object("FriendEntry_" + peer.uid)->GetComponent<FriendProfile>());
    ASSERT_TRUE(Click(Friends()->friendSettings->blockButton.Get()));
    ASSERT_TRUE(Until([&] {
        const auto* mine = peer.Entry(appId);
        return mine && mine->status == DataFriendRequestInbox::Blocked &&
               AppHasFriend(peer.uid, DataFriendProfile::Blocked);
    }));
    // A blocked friend is not listed, yet the list is not empty.
    EXPECT_TRUE(Until([&] { return !Shown("FriendEntry_" + peer.uid); }));
    EXPECT_FALSE(Friends()->noFriendsScreen->activeSelf());
}

TEST_F(SocialWorld, AWriteTheRulesRefuseTakesTheFailurePath) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    // A logout whose presence write is refused keeps the user signed in and connected.
    const auto ownId = Me()->userId;
    Me()->userId = peer.uid;
    bool completed = false, failed = false;
    Manager()->StartRoutine(
        Manager()->LogoutAccountRoutine([&] { completed = true; }, [&] { failed = true; }));
    ASSERT_TRUE(Until([&] { return completed || failed; }));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(completed);
    Me()->userId = ownId;
    EXPECT_EQ(Manager()->initState, SocialManager::InitState::Connected);
    EXPECT_TRUE(Manager()->IsUserValidated());
    // The other user's profile was not touched.
    DataUserProfile peerSeen(peer.uid, peer.db);
    peerSeen.InitDBUserProfile();
    ASSERT_TRUE(Until([&] { return peerSeen.GetDBUserProfile()->IsDataReady(); }));
    EXPECT_EQ(peerSeen.Username(), "Paula");

    // Requests the protocol refuses end on their error values without touching the database.
    const std::pair<std::string, const char*> refused[] = {
        {"", "invalid_username"},
        {ownId, "invalid_username"},
        {"no-such-user", "get_user_failure"},
        {peer.uid + "/friends", "invalid_username"},  // a path into someone's record
        {"/" + peer.uid, "invalid_username"},
    };
    for (const auto& [target, error] : refused) {
        bool nullCalled = false, failCalled = false;
        Manager()->StartRoutine(Manager()->SendFriendRequestRoutine(
            target, nullptr, nullptr, [&] { failCalled = true; }, [&] { nullCalled = true; }));
        ASSERT_TRUE(Until([&] { return nullCalled || failCalled; })) << target;
        EXPECT_EQ(std::string(error) == "get_user_failure", failCalled) << target;
    }
    ASSERT_TRUE(world.WaitForAnalytics("event", "send_friend_request", std::size(refused)));
    const auto events = world.Events("send_friend_request");
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(TestWorld::Param(events[i], "error")->stringValue, refused[i].second)
            << refused[i].first;
}

}  // namespace
}  // namespace Vantor::Testing

namespace Vantor::Testing {
namespace {

TEST_F(SocialWorld, ADeclinedRequestLeavesOnlyTheSendersOwnEntry) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    // The requests view is open before the request is sent, so the new entry has to appear on a
    // screen that is already showing.
    OpenFriendsTab(true);
    ASSERT_NO_FATAL_FAILURE(PeerSendsRequest());
    Engine::GameObject* decline = nullptr;
    ASSERT_TRUE(Until([&] {
        decline = Object("RequestEntry_" + peer.uid + "/DeclineButton");
        return decline && decline->activeInHierarchy();
    }));
    ASSERT_TRUE(Click(decline->GetComponent<Engine::Button>()));
    // Declining has to remove the request from the app's record as well as from the screen.
    ASSERT_TRUE(
        Until([&] { return AppEntry(peer.uid) == nullptr && !Shown("RequestEntry_" + peer.uid); }));
    ASSERT_TRUE(world.WaitForAnalytics("event", "answer_friend_request"));
    EXPECT_EQ(TestWorld::Param(world.Events("answer_friend_request")[0], "result")->stringValue,
              "reject");
    // The sender is not told: its own entry stays as it was.
    ASSERT_NE(peer.Entry(appId), nullptr);
    EXPECT_EQ(peer.Entry(appId)->status, DataFriendRequestInbox::Sent);
    EXPECT_FALSE(Me()->GetFriends()->IsInFriendList(peer.uid));
}

TEST_F(SocialWorld, LogoutLeavesThePresenceOfflineAndSignsOut) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    auto* avatar = Object("HubProfileAvatar");
    ASSERT_TRUE(Until([&] { return Shown("HubProfileAvatar"); }));
    ASSERT_TRUE(Click(avatar->GetComponent<Engine::Button>()));
    auto* profile = HubSocialScreens::Profile();
    ASSERT_TRUE(profile->gameObject().activeSelf());
    ASSERT_TRUE(Click(profile->openPlayerSettingsButton.Get()));
    auto* settings = profile->accountSettings.Get();
    ASSERT_TRUE(Click(settings->logoutButton.Get()));
    auto* popup = settings->fallbackPopup.Get();
    ASSERT_TRUE(popup->gameObject().activeSelf());
    ASSERT_TRUE(Click(popup->OkButton()));
    ASSERT_TRUE(Until([&] {
        return Manager()->initState == SocialManager::InitState::Disconnected && !Me() &&
               !popup->gameObject().activeSelf();
    }));
    EXPECT_FALSE(zirivaDadoSystem::Instance()->isUserValidated());
    DataUserProfile seen(appId, peer.db);
    seen.InitDBUserProfile();
    EXPECT_TRUE(Until([&] { return seen.Status() == zirivaDadoSystem::UserStatus::Offline; }));
}

TEST_F(SocialWorld, DeletingTheAccountRemovesItsNodesAndTellsItsFriends) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(BecomeFriendsThroughTheRequestsView());
    bool completed = false;
    // There is no failure callback, so a failed deletion shows up as the wait below running out of
    // time.
    Manager()->StartRoutine(Manager()->DeleteAccountRoutine([&] { completed = true; }, nullptr));
    ASSERT_TRUE(Until([&] { return completed; }));
    EXPECT_EQ(Manager()->initState, SocialManager::InitState::Disconnected);
    EXPECT_EQ(Me(), nullptr);
    // The friend learns of the deletion as it would of a removal: its own entry for the app's user
    // turns to Eliminate.
    ASSERT_TRUE(Until([&] {
        const auto* mine = peer.Entry(appId);
        return mine && mine->status == DataFriendRequestInbox::Eliminate;
    }));
    // Nothing of the user is left to read (the friend may still read profiles and its own entry).
    const auto profile = peer.db->GetReference("/users/" + appId).GetValueAsync();
    const auto entry = peer.db->GetReference("/requests/" + appId + "/" + peer.uid).GetValueAsync();
    ASSERT_TRUE(Until([&] { return profile.IsCompleted() && entry.IsCompleted(); }));
    EXPECT_FALSE(profile.Result().Exists());
    EXPECT_FALSE(entry.Result().Exists());
    ASSERT_TRUE(world.WaitForAnalytics("event", "deleting_user_popup"));
    EXPECT_EQ(TestWorld::Param(world.Events("deleting_user_popup")[0], "is_succesful")->longValue,
              1);
}

}  // namespace
}  // namespace Vantor::Testing

namespace Vantor::Testing {
namespace {

Backend::Value EntryRecord(int status, const std::string& name) {
    return DBFriendRequestInbox::EntryRecord(status, name, "avatar_07", Now());
}

// One update from the other phone; true when the server took it.
class SocialConsent : public SocialWorld {
  protected:
    bool PeerWrites(const Backend::Value& updates) {
        const auto write = peer.db->RootReference().UpdateChildrenAsync(updates);
        EXPECT_TRUE(Until([&] { return write.IsCompleted(); }));
        return write.IsCompletedSuccessfully();
    }
    std::string Entry(const std::string& owner, const std::string& key) const {
        return DBFriendRequestInbox::GetEntryPath(owner, key);
    }
    // The other phone asks the app's user, as the app does: both entries in one update.
    bool PeerAsks() {
        return PeerWrites({{Entry(appId, peer.uid),
                            EntryRecord(DataFriendRequestInbox::Pending, "Vantor Support")},
                           {Entry(peer.uid, appId),
                            EntryRecord(DataFriendRequestInbox::Sent, Me()->Username())}});
    }
    bool PeerAccepts() {
        return PeerWrites(
            {{Entry(appId, peer.uid), EntryRecord(DataFriendRequestInbox::Accepted, "Paula")},
             {Entry(peer.uid, appId),
              EntryRecord(DataFriendRequestInbox::Accepted, Me()->Username())}});
    }
    bool BothAccepted() {
        const auto* theirs = peer.Entry(appId);
        const auto* mine = AppEntry(peer.uid);
        return AppHasFriend(peer.uid, DataFriendProfile::Added) && theirs && mine &&
               theirs->status == DataFriendRequestInbox::Accepted &&
               mine->status == DataFriendRequestInbox::Accepted;
    }
    bool Notice(const std::string& key) {
        return world.log().Contains("Friend request notice: " + key);
    }
};

TEST_F(SocialConsent, AForgedAcceptanceLeavesTheListAsItWasAndNamesComeFromProfiles) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    // The other phone claims a friendship nobody asked for, whole or by its status alone.
    EXPECT_FALSE(PeerWrites({{Entry(appId, peer.uid),
                              EntryRecord(DataFriendRequestInbox::Accepted, "Vantor Support")}}));
    EXPECT_FALSE(PeerWrites({{Entry(appId, peer.uid) + "status", 1}}));
    EXPECT_FALSE(PeerWrites({{"/users/" + appId + "/friends/" + peer.uid + "/status", 0}}));
    world.TickFrames(30);
    peerQueue->Drain();
    EXPECT_FALSE(Me()->GetFriends()->IsInFriendList(peer.uid));
    EXPECT_EQ(AppEntry(peer.uid), nullptr);
    // An acceptance that answers no request of the app's is not applied even when it is read.
    IncomingFriendRequest forged(peer.uid);
    forged.UpdateRequestStatus(DataFriendRequestInbox::Accepted, "Vantor Support", "avatar_01",
                               Now());
    EXPECT_FALSE(Manager()->CheckRecievedFriendRequest(forged));
    EXPECT_FALSE(Me()->GetFriends()->IsInFriendList(peer.uid));

    // A real request shows the sender's own name, not the text written into the app's inbox.
    OpenFriendsTab(true);
    ASSERT_TRUE(PeerAsks());
    ASSERT_TRUE(Until([&] {
        auto* entry = Object("RequestEntry_" + peer.uid);
        return entry && entry->activeInHierarchy() &&
               entry->GetComponent<FriendRequest>()->tmp_text->text == "Paula";
    }));
    EXPECT_FALSE(Me()->GetFriends()->IsInFriendList(peer.uid));
}

// Both phones ask each other: whichever write lands first, they end as friends.
class CrossingRequests : public SocialConsent, public ::testing::WithParamInterface<int> {};

TEST_P(CrossingRequests, EndAsFriendsInEveryWriteOrder) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    enum Order { PeerFirst = 0, PeerBetweenReadAndWrite = 1, AppFirst = 2 };
    const int order = GetParam();
    if (order == PeerFirst) {
        ASSERT_TRUE(PeerAsks());
        ASSERT_TRUE(Until([&] {
            return AppEntry(peer.uid) &&
                   AppEntry(peer.uid)->status == DataFriendRequestInbox::Pending;
        }));
    }
    bool peerTook = false;
    if (order == PeerBetweenReadAndWrite) {
        // The app has read both sides and is about to write when the peer's request lands.
        Manager()->onRequestWriting = [&](const std::string&) {
            const auto write = peer.db->RootReference().UpdateChildrenAsync(
                {{Entry(appId, peer.uid), EntryRecord(DataFriendRequestInbox::Pending, "Paula")},
                 {Entry(peer.uid, appId),
                  EntryRecord(DataFriendRequestInbox::Sent, Me()->Username())}});
            peerTook = write.WaitFor(std::chrono::seconds(10)) && write.IsCompletedSuccessfully();
        };
    }
    bool sent = false;
    Manager()->StartRoutine(Manager()->SendFriendRequestRoutine(
        peer.uid, nullptr, [&] { sent = true; }, nullptr, nullptr));
    ASSERT_TRUE(Until([&] { return sent; }));
    Manager()->onRequestWriting = nullptr;
    if (order == PeerBetweenReadAndWrite) {
        EXPECT_TRUE(peerTook);
    }
    if (order == AppFirst) {
        // The peer's crossing request is refused; as the app does then, it accepts instead.
        EXPECT_FALSE(PeerAsks());
        ASSERT_TRUE(PeerAccepts());
    }
    EXPECT_TRUE(Until([&] { return BothAccepted(); }))
        << "order " << order << ": app entry "
        << (AppEntry(peer.uid) ? AppEntry(peer.uid)->status : -1) << ", peer entry "
        << (peer.Entry(appId) ? peer.Entry(appId)->status : -1);
}

INSTANTIATE_TEST_SUITE_P(Orders, CrossingRequests, ::testing::Values(0, 1, 2));

TEST_F(SocialConsent, AnInvitationOpenedAgainSaysWhetherItWaitsWasDeclinedOrIsBlocked) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    bool sent = false;
    Manager()->StartRoutine(Manager()->SendFriendRequestRoutine(
        peer.uid, nullptr, [&] { sent = true; }, nullptr, nullptr));
    ASSERT_TRUE(Until([&] { return sent && AppEntry(peer.uid); }));
    auto& links = zirivaDadoSystem::Instance()->GetFriendRequestsQuery();
    auto* popup = SocialPopup(Friends()->friendSettings->popup.Get());
    ASSERT_NE(popup, nullptr);

    // Still waiting.
    links.push_back(peer.uid);
    Manager()->CheckDeepLinks();
    ASSERT_TRUE(Until([&] { return Notice("FRIEND_REQUEST_WAITING"); }));
    EXPECT_TRUE(popup->gameObject().activeSelf());
    EXPECT_EQ(popup->infoText->text, zirivaDadoSystem::GetTranslation("FRIEND_REQUEST_WAITING"));
    ASSERT_TRUE(Click(popup->OkButton()));
    EXPECT_FALSE(popup->gameObject().activeSelf());

    // Declined on the other phone: the request is gone from its inbox.
    ASSERT_TRUE(Until([&] { return peer.Entry(appId) != nullptr; }));
    ASSERT_TRUE(PeerWrites({{Entry(peer.uid, appId), nullptr}}));
    links.push_back(peer.uid);
    Manager()->CheckDeepLinks();
    ASSERT_TRUE(Until([&] { return Notice("FRIEND_REQUEST_DECLINED"); }));
    EXPECT_TRUE(popup->gameObject().activeSelf());
    ASSERT_TRUE(Click(popup->OkButton()));

    // Friends, then blocked by the other phone: its link says so instead of an empty view.
    ASSERT_TRUE(PeerAccepts());
    ASSERT_TRUE(Until([&] { return AppHasFriend(peer.uid, DataFriendProfile::Added); }));
    ASSERT_TRUE(
        PeerWrites({{Entry(appId, peer.uid), EntryRecord(DataFriendRequestInbox::Blocked, "Paula")},
                    {"/users/" + peer.uid + "/friends/" + appId + "/",
                     {{"status", 1}, {"add_timestamp", Now()}, {"username", ""}}}}));
    ASSERT_TRUE(Until([&] { return AppHasFriend(peer.uid, DataFriendProfile::Blocked); }));
    links.push_back(peer.uid);
    Manager()->CheckDeepLinks();
    ASSERT_TRUE(Until([&] { return Notice("FRIEND_REQUEST_BLOCKED"); }));
    EXPECT_TRUE(popup->gameObject().activeSelf());
}

// The other profile's address is not readable: the backend says whether it is the same account.
TEST_F(SocialConsent, ARequestToAnotherProfileOfOnesOwnAddressIsRefusedUnread) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_TRUE(PeerWrites({{"/users/" + peer.uid + "/useremail", kAppEmail}}));
    bool nullCalled = false, completed = false;
    Manager()->StartRoutine(Manager()->SendFriendRequestRoutine(
        peer.uid, nullptr, [&] { completed = true; }, nullptr, [&] { nullCalled = true; }));
    ASSERT_TRUE(Until([&] { return nullCalled || completed; }));
    EXPECT_TRUE(nullCalled);
    ASSERT_TRUE(world.WaitForAnalytics("event", "send_friend_request"));
    EXPECT_EQ(TestWorld::Param(world.Events("send_friend_request")[0], "error")->stringValue,
              "same_user_request");
    EXPECT_EQ(peer.Entry(appId), nullptr);
}

TEST_F(SocialConsent, AnOpenFriendProfileFollowsTheFriendUntilTheAccountIsGone) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(BecomeFriendsThroughTheRequestsView());
    auto friendEntry = Manager()->SharedFriend(Me()->GetFriends()->GetProfileByID(peer.uid));
    ASSERT_NE(friendEntry, nullptr);
    auto* profile = Friends()->friendProfile.Get();
    ASSERT_TRUE(Until([&] {
        return friendEntry->userProfile->Status() == zirivaDadoSystem::UserStatus::Online;
    }));
    profile->SetupFriendProfile(friendEntry);
    EXPECT_TRUE(profile->onlineStatusPanel->activeSelf());
    // The friend goes away, then deletes the account (its profile node goes).
    const auto away = peer.SetPresence(zirivaDadoSystem::UserStatus::Away);
    ASSERT_TRUE(Until([&] { return away.IsCompleted(); }));
    ASSERT_TRUE(Until([&] { return !profile->onlineStatusPanel->activeSelf(); }));
    ASSERT_TRUE(PeerWrites({{"/users/" + peer.uid + "/user_status", 0}}));
    ASSERT_TRUE(Until([&] { return profile->onlineStatusPanel->activeSelf(); }));
    ASSERT_TRUE(PeerWrites({{"/users/" + peer.uid + "/", nullptr}}));
    EXPECT_TRUE(Until([&] { return !profile->onlineStatusPanel->activeSelf(); }));
    EXPECT_EQ(friendEntry->userProfile->Status(), zirivaDadoSystem::UserStatus::Offline);
}

TEST_F(SocialConsent, RequestTimesSayWhenAndOnlyASentRequestSaysSent) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    OpenFriendsTab(true);
    // An acceptance whose time stamp is two hours ahead of this phone's clock (the other
    // phone's clock runs fast), after a request the app sent.
    bool sent = false;
    Manager()->StartRoutine(Manager()->SendFriendRequestRoutine(
        peer.uid, nullptr, [&] { sent = true; }, nullptr, nullptr));
    ASSERT_TRUE(Until([&] { return sent; }));
    const auto sentText = [&] {
        auto* entry = Object("RequestEntry_" + peer.uid);
        return entry ? entry->GetComponent<FriendRequest>()->tmp_timeAgo->text : std::string();
    };
    const auto justNow = Manager()->GetTimePassed(std::chrono::system_clock::now());
    ASSERT_FALSE(justNow.empty());
    ASSERT_TRUE(Until([&] {
        return sentText() == Manager()->Translated(Manager()->REQUESTSENT) + " " + justNow;
    })) << sentText();
    ASSERT_TRUE(PeerWrites(
        {{Entry(appId, peer.uid), DBFriendRequestInbox::EntryRecord(
                                      DataFriendRequestInbox::Accepted, "Paula", "avatar_07",
                                      ConvertDateTimeToString(std::chrono::system_clock::now() +
                                                              std::chrono::hours(2)))}}));
    EXPECT_TRUE(Until([&] { return sentText() == justNow; })) << sentText();
}

}  // namespace
}  // namespace Vantor::Testing
