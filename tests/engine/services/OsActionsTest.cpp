/*
 * Checks the desktop and fake versions of the system actions, then the kit that bundles the
 * services. The desktop version keeps alerts, shares and web views as pending records with ids; a
 * test answers by id, and the callback or event runs when the main-thread queue is drained. The
 * fake runs callbacks inside the answering call. The kit tests cover how a scoped kit replaces the
 * current one and how a desktop kit places its files.
 */
#include <gtest/gtest.h>

#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/services/DesktopOsActions.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/FakeOsActions.h"
#include "platform/engine/services/TemporaryFolder.h"

namespace Vantor::Engine {
namespace {

// Makes a fresh queue current for each test, because desktop answers are delivered through it.
// Tests drain it by hand to choose the moment of delivery.
class DesktopOsActionsTest : public ::testing::Test {
  protected:
    void SetUp() override { MainThreadQueue::SetCurrent(m_queue); }
    void TearDown() override { MainThreadQueue::SetCurrent(nullptr); }

    std::shared_ptr<MainThreadQueue> m_queue = std::make_shared<MainThreadQueue>();
};

TEST_F(DesktopOsActionsTest, OpenUrlOnlyRecordsUnlessAskedToUseTheBrowser) {
    std::vector<std::vector<std::string>> launched;
    DesktopOsActions os;
    os.SetLauncherForTesting([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    os.OpenUrl("https://vantor.example/privacy");
    EXPECT_EQ(os.OpenedUrls(), (std::vector<std::string>{"https://vantor.example/privacy"}));
    EXPECT_TRUE(launched.empty());
}

TEST_F(DesktopOsActionsTest, BrowserGetsTheAddressAsOneArgumentAndOnlyWebAddresses) {
    std::vector<std::vector<std::string>> launched;
    DesktopOsActions os({.openUrlsInSystemBrowser = true});
    os.SetLauncherForTesting([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    // Holds characters a shell would act on. The address must reach the launcher unchanged as a
    // single argument, which shows that no shell takes it apart.
    const std::string tricky = "https://vantor.example/?q=$(reboot);x=`id`&y='\"";
    os.OpenUrl(tricky);
    // These cover another scheme, a text that looks like a command option, a script address, a
    // space, a missing host and a line break followed by an option.
    for (const char* refused : {"file:///etc/passwd", "--help", "javascript:alert(1)",
                                "https://a.example/ b", "http://", "https://x.example/\n-x"}) {
        os.OpenUrl(refused);
    }
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", tricky}));
    // One accepted address and six refused ones make 7, so recording does not depend on whether
    // the launcher was called.
    EXPECT_EQ(os.OpenedUrls().size(), 7u);  // every request is still recorded
}

TEST_F(DesktopOsActionsTest, AlertAndShareAnswersArriveOnTheMainThreadQueue) {
    DesktopOsActions os;
    int dismissed = 0;
    os.ShowAlert({"Update", "A new version is out", "OK"}, [&] { ++dismissed; });
    ASSERT_EQ(os.PendingAlerts().size(), 1u);
    EXPECT_EQ(os.PendingAlerts()[0].dialog.title, "Update");

    std::string shared;
    os.Share({"Vantor Studios", "Join me", "https://invite.example/u1"},
             [&](ShareResult result, const std::string& target) {
                 shared = std::string(ToString(result)) + ":" + target;
             });
    // The id is kept because it is needed again after the share is answered, when its record can
    // no longer be looked up.
    const auto shareId = os.PendingShares().at(0).id;

    std::thread runner([&] {
        os.DismissAlert(os.PendingAlerts()[0].id);
        os.CompleteShare(shareId, ShareResult::Shared, "Messages");
    });
    runner.join();
    // The runner has finished, so its answers are already posted; the callbacks still must not
    // have run on that thread.
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(shared.empty());
    m_queue->Drain();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(shared, "Shared:Messages");
    EXPECT_TRUE(os.PendingAlerts().empty());
    EXPECT_FALSE(os.DismissAlert(12345));
    // An answered share cannot be answered twice: its id is treated like the unknown alert id
    // above.
    EXPECT_FALSE(os.CompleteShare(shareId, ShareResult::Shared, "again"));
}

TEST_F(DesktopOsActionsTest, AnswersForDestroyedServicesAreDropped) {
    auto os = std::make_unique<DesktopOsActions>();
    bool ran = false;
    os->ShowAlert({"t", "m", "OK"}, [&] { ran = true; });
    os->DismissAlert(os->PendingAlerts()[0].id);
    // The answer is already queued when the service goes away, so the queued task has to check
    // that the service still exists before running the callback.
    os.reset();
    m_queue->Drain();
    EXPECT_FALSE(ran);
}

TEST_F(DesktopOsActionsTest, WebViewEventsReachOnlyLiveWebViews) {
    DesktopOsActions os;
    auto view = os.CreateWebView({});
    view->Load("https://promo.example/page?param=1");
    view->Show(0.4f);
    std::vector<std::string> messages;
    Subscriptions listening;
    listening += view->MessageReceived.Add([&](const std::string& m) { messages.push_back(m); });
    listening +=
        view->LoadFailed.Add([&](const std::string& e) { messages.push_back("fail:" + e); });

    // This is a copy taken at this moment, so its id can still be used below once the web view has
    // been destroyed.
    const auto views = os.WebViews();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].url, "https://promo.example/page?param=1");
    EXPECT_TRUE(views[0].visible);
    EXPECT_FALSE(views[0].options.backButtonEnabled);

    EXPECT_TRUE(os.SendWebViewMessage(views[0].id, "vantor://close"));
    EXPECT_TRUE(os.FailWebViewLoad(views[0].id, "net::ERR_FAILED"));
    EXPECT_TRUE(messages.empty());
    m_queue->Drain();
    EXPECT_EQ(messages, (std::vector<std::string>{"vantor://close", "fail:net::ERR_FAILED"}));

    // Sent while the view is alive but drained after it is gone, so the message is dropped and the
    // total stays at two. Later sends are refused at once because the id is no longer listed.
    os.SendWebViewMessage(views[0].id, "late");
    view.reset();
    m_queue->Drain();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(os.WebViews().empty());
    EXPECT_FALSE(os.SendWebViewMessage(views[0].id, "gone"));
}

TEST_F(DesktopOsActionsTest, NotificationPermissionRequestStaysPendingUntilAnswered) {
    DesktopOsActions os({.permission = NotificationPermissionStatus::NotRequested,
                         .shouldExplainPermission = true});
    EXPECT_TRUE(os.ShouldExplainNotificationPermission());
    const auto request = os.RequestNotificationPermission();
    EXPECT_TRUE(request->IsPending());
    EXPECT_EQ(os.NotificationPermissionRequests(), 1u);
    // The answer takes effect without a drain: the request handed out earlier and the service's
    // own status both show Denied straight away. With no request left pending, the second answer
    // is refused.
    EXPECT_TRUE(os.AnswerNotificationPermission(NotificationPermissionStatus::Denied));
    EXPECT_EQ(request->Status(), NotificationPermissionStatus::Denied);
    EXPECT_EQ(os.NotificationPermission(), NotificationPermissionStatus::Denied);
    EXPECT_FALSE(os.AnswerNotificationPermission(NotificationPermissionStatus::Allowed));
}

TEST(DesktopOsClipboardTest, KeepsTheLastText) {
    DesktopOsActions os;
    os.SetClipboardText("https://invite.example/u1");
    EXPECT_EQ(os.ClipboardText(), "https://invite.example/u1");
}

TEST(FakeOsActionsTest, AnswersRunCallbacksAtOnceInOrder) {
    FakeOsActions os;
    std::vector<std::string> seen;
    os.ShowAlert({"a", "", "OK"}, [&] { seen.push_back("a"); });
    os.ShowAlert({"b", "", "OK"}, [&] { seen.push_back("b"); });
    os.Share({}, [&](ShareResult r, const std::string& t) {
        seen.push_back(std::string(ToString(r)) + t);
    });
    // Without an id the fake answers the oldest alert first, so a runs before b, with the share
    // answered in between. The share's entry is just NotShared because its target is empty.
    EXPECT_TRUE(os.DismissAlert());
    EXPECT_TRUE(os.CompleteShare(ShareResult::NotShared, ""));
    EXPECT_TRUE(os.DismissAlert());
    EXPECT_FALSE(os.DismissAlert());
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "NotShared", "b"}));

    auto view = os.CreateWebView({});
    ASSERT_EQ(os.LastWebView(), view.get());
    view.reset();
    // The fake's pointer to the view is cleared when the caller destroys it, so it does not
    // dangle.
    EXPECT_EQ(os.LastWebView(), nullptr);
}

TEST(DeviceKitTest, ScopedDeviceKitInstallsAndRestores) {
    const auto fake = std::make_shared<FakeOsActions>();
    EXPECT_EQ(DeviceKit::Current().os, nullptr);
    {
        ScopedDeviceKit scoped({.os = fake});
        EXPECT_EQ(DeviceKit::Current().os, fake);
        {
            ScopedDeviceKit inner({.os = std::make_shared<FakeOsActions>()});
            EXPECT_NE(DeviceKit::Current().os, fake);
        }
        // Leaving the inner scope brings back the outer kit, not an empty one, so each scope must
        // remember what it replaced. Scopes therefore have to end in the reverse of the order they
        // began.
        EXPECT_EQ(DeviceKit::Current().os, fake);
    }
    EXPECT_EQ(DeviceKit::Current().os, nullptr);
}

TEST(DeviceKitTest, DesktopSetKeepsSettingsBesideTheDataFolder) {
    TemporaryFolder folder("services-test");
    const auto desktop = DeviceKit::CreateDesktop(
        {.deviceFolder = folder.Path() / "phone",
         .localizationFolder = std::string(VANTOR_CONTENT_DIR) + "/localization"});
    const auto& services = desktop.kit;
    ASSERT_TRUE(services.device && services.os && services.settings && services.dataFolder &&
                services.localization);
    // Application data lives in a data subfolder while settings.json sits one level up, so
    // clearing the data folder would not remove the settings.
    EXPECT_EQ(services.dataFolder->Root(), folder.Path() / "phone" / "data");
    services.settings->SetInt("rollingPlayedDay", 1);
    ASSERT_TRUE(services.settings->Save());
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "phone" / "settings.json"));
    EXPECT_EQ(services.localization->AvailableLanguages().size(), 4u);
    EXPECT_EQ(services.device->Platform(), RuntimePlatform::Android);
    // The same device is reachable through the kit and through the desktop set, so a change
    // simulated on one is seen by code that uses the other.
    EXPECT_EQ(services.device.get(), desktop.device.get());
}

}  // namespace
}  // namespace Vantor::Engine
