/*
 * Tests the plug-ins as an app uses them, through static calls by class and method name on a
 * JavaBridge, with a SimulatedDevice as the phone. A DeviceApp joins one bridge to one
 * VantorPlugins, and two of them given the same device act as two apps on one phone. Some answers
 * are the return value of the call; others arrive later through a CallbackProbe or a message
 * receiver, and the test waits for them with Until. IosKeyStore and SupportDesk are called
 * directly, without a bridge.
 */
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/plugins/IosKeyStore.h"
#include "platform/plugins/SupportDesk.h"
#include "platform/plugins/VantorPlugins.h"
#include "tests/backend/BackendFixture.h"

namespace Vantor::Plugins {
namespace {

using Backend::Testing::BackendTest;
using Backend::Testing::Json;
using Engine::JavaBridge;
using Engine::JavaObject;
using Engine::JavaProxy;

// What a plug-in callback reported; written on the plug-in thread, polled by the test.
struct CallbackProbe {
    // Guards the three fields below. After Reported returns true, its lock has ordered the
    // callback's writes before the test's reads, so the test may read them directly as long as no
    // further callback is due.
    std::mutex mutex;
    std::optional<std::string> success;
    std::optional<std::string> error;
    std::thread::id thread;

    // The handlers hold pointers into this probe, so it must outlive the last callback that can
    // reach the proxy.
    JavaObject Proxy() {
        // Builds the handler for one slot, so success and error share the same locking and both
        // note the thread.
        auto record = [this](std::optional<std::string>* slot) {
            return [this, slot](const std::string& text) {
                const std::lock_guard lock(mutex);
                *slot = text;
                // Lets a test check that the callback did not run on its own thread.
                thread = std::this_thread::get_id();
            };
        };
        return Engine::MakeJavaProxy(
            VantorPlugins::kCallbackInterface,
            {{"onSuccess", JavaProxy::Handler<void(std::string)>("onSuccess", record(&success))},
             {"onError", JavaProxy::Handler<void(std::string)>("onError", record(&error))}});
    }
    bool Reported() {
        const std::lock_guard lock(mutex);
        return success || error;
    }
};

// One studio app on a simulated device: its own bridge and plug-ins.
struct DeviceApp {
    // Without an auth function the context gets an empty one, which is enough for the tests that
    // don't sign in.
    DeviceApp(std::shared_ptr<SimulatedDevice> device, std::string package,
              std::shared_ptr<Engine::MainThreadQueue> queue,
              std::function<Backend::Auth*()> auth = nullptr)
        : bridge(std::make_shared<JavaBridge>(std::move(queue))) {
        PluginContext context;
        context.device = std::move(device);
        context.packageName = std::move(package);
        context.auth = std::move(auth);
        plugins = std::make_unique<VantorPlugins>(bridge, std::move(context));
    }
    // Declared before plugins, so it is built first and the plug-ins are destroyed while this
    // reference to the bridge still exists.
    std::shared_ptr<JavaBridge> bridge;
    std::unique_ptr<VantorPlugins> plugins;
};

// Adds simulated phones to the backend fixture, which supplies the data folder, the queue, the
// server and the waiting.
class PluginsTest : public BackendTest {
  protected:
    // The name picks the folder that holds the device's state, so different names give separate
    // devices.
    std::shared_ptr<SimulatedDevice> Device(const std::string& name = "phone") {
        return std::make_shared<SimulatedDevice>(dataDir / name);
    }

    // Turns the callback call into a plain one: it starts the request, waits for the report and
    // returns the id. An error or a timeout fails the test and gives an empty string.
    std::string VendorIdOf(DeviceApp& app) {
        CallbackProbe probe;
        EXPECT_TRUE(
            app.bridge->CallStatic<void>("com.vantor.BackendUtils", "getVNID", probe.Proxy()));
        EXPECT_TRUE(Until([&] { return probe.Reported(); }));
        // The answer has to come from another thread, not from inside CallStatic.
        EXPECT_NE(probe.thread, std::this_thread::get_id());
        return probe.success.value_or("");
    }
};

// The id belongs to the device and not to the package: two packages on one phone agree, while the
// same package on another device gets a different id.
TEST_F(PluginsTest, VendorIdIsSharedByTheStudiosAppsOfOneDeviceOnly) {
    auto phone = Device();
    DeviceApp hub(phone, "com.vantor.plus", queue);
    DeviceApp game(phone, "com.vantor.skyfarm", queue);
    const std::string id = VendorIdOf(hub);
    EXPECT_EQ(id.size(), 36u);
    // A second request has to return the same id instead of making a new one.
    EXPECT_EQ(VendorIdOf(hub), id);
    EXPECT_EQ(VendorIdOf(game), id);
    EXPECT_EQ(
        hub.bridge->CallStatic<std::int32_t>("com.vantor.BackendUtils", "getVendorIdScope").Value(),
        2);

    DeviceApp other(Device("tablet"), "com.vantor.plus", queue);
    EXPECT_NE(VendorIdOf(other), id);

    // A fresh run on the same folder keeps the id.
    DeviceApp again(std::make_shared<SimulatedDevice>(phone->Dir()), "com.vantor.plus", queue);
    EXPECT_EQ(VendorIdOf(again), id);
}

TEST_F(PluginsTest, CredentialsAndValuesAreVisibleToAnotherAppOnTheDevice) {
    auto phone = Device();
    DeviceApp hub(phone, "com.vantor.plus", queue);
    DeviceApp game(phone, "com.vantor.gemrush", queue);
    const char* plugin = "com.vantor.CredentialsPlugin";

    // The call itself succeeds; it is the optional inside the result that is empty before anything
    // is written.
    EXPECT_FALSE(
        game.bridge->CallStatic<std::optional<std::string>>(plugin, "getCredentials").Value());
    // The three arguments come back below as username, password and timestamp, in that order.
    ASSERT_TRUE(hub.bridge->CallStatic<void>(plugin, "WriteCredentials", "dana@example.com",
                                             "c2VjcmV0", "2024-05-01 10:20:30"));
    ASSERT_TRUE(hub.bridge->CallStatic<void>(plugin, "WriteValues", "logout_stamp", "t1"));

    // Read through the other app's bridge, so the data must have passed through the shared device
    // and not through the memory of one plug-in object.
    const auto text = game.bridge->CallStatic<std::optional<std::string>>(plugin, "getCredentials");
    ASSERT_TRUE(text.Value());
    const auto creds = Json::parse(*text.Value());
    EXPECT_EQ(creds["username"], "dana@example.com");
    EXPECT_EQ(creds["password"], "c2VjcmV0");
    EXPECT_EQ(creds["timestamp"], "2024-05-01 10:20:30");
    EXPECT_EQ(game.bridge->CallStatic<std::string>(plugin, "getValues", "logout_stamp").Value(),
              "t1");
    // An unknown key gives an empty optional, which a caller can tell apart from a stored empty
    // string.
    EXPECT_FALSE(
        game.bridge->CallStatic<std::optional<std::string>>(plugin, "getValues", "none").Value());

    // The word struct is needed because stat is also the name of the function called next.
    struct stat st {};
    ASSERT_EQ(::stat((phone->SharedDir() / "credentials.json").c_str(), &st), 0);
    // The mask drops the file type bits: a regular file with mode 0100600 leaves 0600, so the
    // owner can read and write and nobody else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600);

    // Wrong argument types are refused as values, not crashes.
    EXPECT_EQ(hub.bridge->CallStatic<void>(plugin, "WriteValues", "k", 5).ErrorKind(),
              Engine::JavaErrorKind::BadArguments);
}

// Compares two sources of truth: isAppInstalled follows installs on the device, while isInstalled
// also accepts a record written by WriteInstalled.
TEST_F(PluginsTest, InstalledAppsFollowTheDeviceAndTheStudiosRecords) {
    auto phone = Device();
    DeviceApp hub(phone, "com.vantor.plus", queue);
    auto zadInstalled = [&](const char* pkg) {
        return hub.bridge->CallStatic<bool>("com.vantor.ZadJavaUtils", "isAppInstalled", pkg)
            .Value();
    };
    auto credsInstalled = [&](const char* pkg) {
        return hub.bridge->CallStatic<bool>("com.vantor.CredentialsPlugin", "isInstalled", pkg)
            .Value();
    };
    // The hub's own package counts as installed although the test makes no Install call for it.
    EXPECT_TRUE(zadInstalled("com.vantor.plus"));
    EXPECT_FALSE(zadInstalled("com.vantor.skyfarm"));

    ASSERT_TRUE(phone->Install("com.vantor.skyfarm"));
    EXPECT_TRUE(zadInstalled("com.vantor.skyfarm"));
    EXPECT_TRUE(credsInstalled("com.vantor.skyfarm"));
    ASSERT_TRUE(phone->Uninstall("com.vantor.skyfarm"));
    EXPECT_FALSE(zadInstalled("com.vantor.skyfarm"));

    // This package is not put on the device at any point, so the change to true below can come
    // from the written record alone.
    EXPECT_FALSE(credsInstalled("com.vantor.gemrush"));
    ASSERT_TRUE(hub.bridge->CallStatic<void>("com.vantor.CredentialsPlugin", "WriteInstalled",
                                             "com.vantor.gemrush"));
    EXPECT_TRUE(credsInstalled("com.vantor.gemrush"));
    // Pins the length of the studio's list; adding or removing an app there means changing this
    // number too.
    EXPECT_EQ(StudioApps().size(), 24u);
}

TEST_F(PluginsTest, ProcessEmailLinkSignsInAndReportsTheOutcomeFromThePluginThread) {
    server.Reply("POST", "/auth/signInWithEmailLink", 200,
                 Backend::Testing::SignInAnswer("u7", "dana@example.com", "t", "r"));
    Backend::App& app = MakeApp();
    // The lambda holds a reference to app and fetches Auth when it is called, so app must outlive
    // the hub's plug-ins.
    DeviceApp hub(Device(), "com.vantor.plus", queue, [&app] { return &app.GetAuth(); });
    const std::string link = "http://127.0.0.1/auth/action?mode=signIn&oobCode=Q1W2E3";
    const char* utils = "com.vantor.BackendUtils";

    EXPECT_TRUE(hub.bridge->CallStatic<bool>(utils, "IsEmailLink", link, false).Value());
    // A link with neither a mode nor a code is not taken for a sign-in link.
    EXPECT_FALSE(
        hub.bridge->CallStatic<bool>(utils, "IsEmailLink", "http://x/?a=1", false).Value());

    CallbackProbe ok;
    // The returned bool says that the request was accepted. Whether the sign-in worked arrives
    // later through the proxy.
    ASSERT_TRUE(hub.bridge
                    ->CallStatic<bool>(utils, "processEmailLink", "dana@example.com", link,
                                       ok.Proxy(), false)
                    .Value());
    ASSERT_TRUE(Until([&] { return ok.Reported(); }));
    EXPECT_EQ(ok.success, "u7");
    EXPECT_NE(ok.thread, std::this_thread::get_id());
    // The sign-in goes through the app's own Auth, so the user is current there as well as named
    // in the callback.
    EXPECT_EQ(app.GetAuth().CurrentUser()->uid, "u7");

    // The same link is tried again with the route now answering 400, which shows that an accepted
    // request can still end in onError with the server's code.
    server.ReplyError("POST", "/auth/signInWithEmailLink", 400, "ERROR_INVALID_ACTION_CODE",
                      "used");
    CallbackProbe refused;
    ASSERT_TRUE(hub.bridge
                    ->CallStatic<bool>(utils, "processEmailLink", "dana@example.com", link,
                                       refused.Proxy(), false)
                    .Value());
    ASSERT_TRUE(Until([&] { return refused.Reported(); }));
    EXPECT_EQ(refused.error, "ERROR_INVALID_ACTION_CODE");

    // Not a sign-in link, or no address: refused at once, nothing sent.
    CallbackProbe never;
    EXPECT_FALSE(hub.bridge
                     ->CallStatic<bool>(utils, "processEmailLink", "dana@example.com",
                                        "http://x/?dynamicLinkId=1", never.Proxy(), false)
                     .Value());
    EXPECT_FALSE(
        hub.bridge->CallStatic<bool>(utils, "processEmailLink", "", link, never.Proxy(), false)
            .Value());
    // One request for the success and one for the refusal; the two calls turned down at once add
    // nothing to the count.
    EXPECT_EQ(server.CountOf("/auth/signInWithEmailLink"), 2u);
}

TEST_F(PluginsTest, CheckReferralDeliversTheInstallReferrerToTheAppSystemObject) {
    auto phone = Device();
    // The referrer is attached at install time, so the package is installed explicitly here
    // instead of relying on DeviceApp.
    phone->Install("com.vantor.plus", "utm_campaign=inviteFriend&utm_content=u9");
    DeviceApp hub(phone, "com.vantor.plus", queue);
    std::vector<std::pair<std::string, std::string>> received;
    // The receiver is registered before CheckReferral, so it is in place when the message is sent
    // to that object name.
    hub.bridge->RegisterMessageReceiver("zirivaDadoSystem",
                                        [&](const std::string& method, const std::string& text) {
                                            received.emplace_back(method, text);
                                        });
    ASSERT_TRUE(hub.bridge->CallStatic<void>("com.vantor.BackendUtils", "CheckReferral"));
    ASSERT_TRUE(Until([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].first, "callbackReferral");
    EXPECT_EQ(received[0].second, "utm_campaign=inviteFriend&utm_content=u9");
}

TEST_F(PluginsTest, SurveyRequestsAreRecorded) {
    DeviceApp hub(Device(), "com.vantor.plus", queue);
    // A null address is allowed and is kept as an empty optional, not as an empty string.
    ASSERT_TRUE(
        hub.bridge->CallStatic<void>("com.vantor.SurveySupport", "takeSurvey", nullptr, "HXSKSF2"));
    ASSERT_TRUE(hub.bridge->CallStatic<void>("com.vantor.SurveySupport", "takeSurvey",
                                             "dana@example.com", "HXSKSF2"));
    const auto surveys = hub.plugins->Surveys();
    // Stops the test before the indexes below if a request is missing. Records keep the order of
    // the calls.
    ASSERT_EQ(surveys.size(), 2u);
    EXPECT_FALSE(surveys[0].email);
    EXPECT_EQ(surveys[1].email, "dana@example.com");
    EXPECT_EQ(surveys[1].surveyId, "HXSKSF2");
}

TEST_F(PluginsTest, KeyStoreIsInertOnAndroidAndSharedOnIos) {
    auto phone = Device();
    // With the app installed, the Android store's false answer below shows that it ignores the
    // device, not that the app is missing.
    phone->Install("com.vantor.skyfarm");
    IosKeyStore android(phone, DevicePlatform::Android);
    EXPECT_FALSE(android.PlinthSetKeyStoreValue("k", "v"));
    EXPECT_FALSE(android.PlinthGetKeyStoreValue("k"));
    EXPECT_FALSE(android.PlinthIsAppInstalled("skyfarm://"));

    IosKeyStore ios(phone, DevicePlatform::IOS);
    EXPECT_TRUE(ios.PlinthSetKeyStoreValue("k", "v"));
    // A new store object on the same phone finds the value, so it is kept with the device and not
    // in the object that wrote it.
    EXPECT_EQ(IosKeyStore(phone, DevicePlatform::IOS).PlinthGetKeyStoreValue("k"), "v");
    EXPECT_TRUE(ios.PlinthIsAppInstalled("skyfarm://"));
    EXPECT_FALSE(ios.PlinthIsAppInstalled("gemrush://"));
}

// Keeps what the desk reports, in order of arrival. The test polls while events may come from
// another thread, so both sides take the mutex, and the data is stored as text to be parsed later.
struct RecordingListener : SupportDeskListener {
    void HandleEvent(const std::string& name, const Backend::Value& data) override {
        const std::lock_guard lock(mutex);
        events.emplace_back(name, data.dump());
    }
    void AuthenticationFailed(const std::string& reason) override {
        const std::lock_guard lock(mutex);
        failures.push_back(reason);
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::string> failures;
};

TEST_F(PluginsTest, SupportDeskInstallsShowsViewsAndCountsUnreadReplies) {
    const std::string platformId = "vantorhub_platform_20240501102030123-0123456789abcde";
    // Guards the literal against a slip: 19 characters of prefix, 17 digits, a dash and 15 more
    // characters make 52. An id that is too short is refused below.
    ASSERT_EQ(platformId.size(), 52u);
    SupportDesk desk;
    const Json metadata{{"customMetadata", {{"emailId", "dana@example.com"}, {"vendorId", "v1"}}}};
    EXPECT_FALSE(desk.ShowFAQs(metadata));  // nothing before install
    EXPECT_FALSE(desk.Install("too-short", "vantor.desk.example", Json{{"enableLogging", true}}));
    ASSERT_TRUE(desk.Install(platformId, "vantor.desk.example", Json{{"enableLogging", true}}));

    auto listener = std::make_shared<RecordingListener>();
    // Set before the count is requested, since the count is delivered as an event and not as a
    // return value.
    desk.SetEventsListener(listener);
    EXPECT_TRUE(desk.Login(Json{{"userEmail", "dana@example.com"}, {"userId", "v1"}}));
    EXPECT_EQ(desk.LoggedInUserId(), "v1");

    // One reply, so the first count is 1.
    desk.AddAgentReply();
    desk.RequestUnreadMessageCount(true);
    ASSERT_TRUE(Until([&] {
        const std::lock_guard lock(listener->mutex);
        return !listener->events.empty();
    }));
    EXPECT_EQ(listener->events[0].first, "receivedUnreadMessageCount");
    EXPECT_EQ(Json::parse(listener->events[0].second)["count"], 1);

    // The same call that was refused before Install now succeeds.
    EXPECT_TRUE(desk.ShowFAQs(metadata));
    EXPECT_TRUE(desk.ShowSingleFAQ("faq-12", metadata));
    EXPECT_TRUE(desk.ShowConversation(metadata));
    const auto views = desk.OpenedViews();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[1].view, SupportView::FaqArticle);
    EXPECT_EQ(views[1].publishId, "faq-12");
    // Compared as parsed JSON, so the key order and spacing of the stored text don't matter.
    EXPECT_EQ(Json::parse(views[2].metadataJson), metadata);

    // With the conversation opened in between, the earlier reply is no longer unread and the count
    // drops from 1 to 0.
    desk.RequestUnreadMessageCount(true);
    ASSERT_TRUE(Until([&] {
        const std::lock_guard lock(listener->mutex);
        // The first event is still in the list, so the new answer is the second entry.
        return listener->events.size() == 2;
    }));
    EXPECT_EQ(Json::parse(listener->events[1].second)["count"], 0);
}

}  // namespace
}  // namespace Vantor::Plugins
