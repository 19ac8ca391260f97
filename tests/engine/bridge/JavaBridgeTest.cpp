/*
 * Drives JavaBridge with C++ lambdas registered under Java class and method names, then calls them
 * by those names. CallStatic converts typed arguments and results, while CallStaticRaw takes ready
 * JavaValue lists so that wrong counts and types can be passed on purpose. Failures come back as
 * result values with a kind and a text. Calls from Java back into C++ take two paths: a proxy
 * handler runs directly on the calling thread, whereas SendMessage waits in the MainThreadQueue
 * until Drain, unless a dispatcher has been set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Engine {
namespace {

class JavaBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bridge.RegisterStatic<std::int32_t(std::int32_t, std::int32_t)>(
            "com.example.Math", "add", [](std::int32_t a, std::int32_t b) { return a + b; });
        // Any key but "known" gives nullopt, which plays the part of a null Java String in the
        // conversion test.
        bridge.RegisterStatic<std::optional<std::string>(std::string)>(
            "com.example.Store", "get", [](const std::string& key) {
                return key == "known" ? std::optional<std::string>("value") : std::nullopt;
            });
        // The exception must not escape to the caller: the bridge turns it into an error of kind
        // Exception that carries this text.
        bridge.RegisterStatic<void()>("com.example.Store", "fail",
                                      [] { throw JavaException("disk full"); });
    }

    std::shared_ptr<MainThreadQueue> queue = std::make_shared<MainThreadQueue>();
    // Must stay below queue, since members are built in declaration order and the bridge takes the
    // queue on construction. The fixture keeps its own pointer so that tests can drain it.
    JavaBridge bridge{queue};
};

TEST_F(JavaBridgeTest, CallsConvertArgumentsAndResults) {
    const auto sum = bridge.CallStatic<std::int32_t>("com.example.Math", "add", 2, 3);
    ASSERT_TRUE(sum) << sum.Error();
    EXPECT_EQ(sum.Value(), 5);
    // A Java int widens to long; a null String reads as empty or as no value.
    EXPECT_EQ(bridge.CallStatic<std::int64_t>("com.example.Math", "add", 1, 1).Value(), 2);
    EXPECT_EQ(bridge.CallStatic<std::string>("com.example.Store", "get", "known").Value(), "value");
    const auto missing =
        bridge.CallStatic<std::optional<std::string>>("com.example.Store", "get", "x");
    // Two layers are checked here: the call succeeded, yet the value it carries is absent. A null
    // is not a failure.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing.Value());
    EXPECT_EQ(bridge.CallStatic<std::string>("com.example.Store", "get", "x").Value(), "");
}

TEST_F(JavaBridgeTest, FailuresAreValuesOfEachKind) {
    struct Case {
        JavaResult<JavaValue> result;
        JavaErrorKind kind;
        std::string text;
    };
    const std::vector<JavaValue> oneInt{JavaValue{std::int32_t{1}}};
    const std::vector<JavaValue> twoStrings{JavaValue{std::string("a")},
                                            JavaValue{std::string("b")}};
    // The calls run while this list is built, and the loop only inspects the stored results. With
    // twoStrings both arguments have the wrong type, and the expected text names the second,
    // counting from 1.
    const std::vector<Case> cases{
        {bridge.CallStaticRaw("com.example.Nope", "x", {}), JavaErrorKind::ClassNotFound,
         "class not found: com.example.Nope"},
        {bridge.CallStaticRaw("com.example.Math", "mul", {}), JavaErrorKind::MethodNotFound,
         "method not found: com.example.Math.mul"},
        {bridge.CallStaticRaw("com.example.Math", "add", oneInt), JavaErrorKind::BadArguments,
         "com.example.Math.add takes 2 argument(s), got 1"},
        {bridge.CallStaticRaw("com.example.Math", "add", twoStrings), JavaErrorKind::BadArguments,
         "com.example.Math.add: argument 2 must be int, got String"},
        {bridge.CallStaticRaw("com.example.Store", "fail", {}), JavaErrorKind::Exception,
         "com.example.Store.fail threw: disk full"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.result.ErrorKind(), c.kind);
        EXPECT_EQ(c.result.Error(), c.text);
    }
    // The Java side runs and returns 3, but an int does not convert to boolean as it does to long,
    // so the mismatch is reported as BadResult rather than BadArguments.
    const auto wrongResult = bridge.CallStatic<bool>("com.example.Math", "add", 1, 2);
    EXPECT_EQ(wrongResult.ErrorKind(), JavaErrorKind::BadResult);
    EXPECT_EQ(wrongResult.Error(), "com.example.Math.add returned int, expected boolean");
}

TEST_F(JavaBridgeTest, ProxyMethodsRunOnTheStandInsThread) {
    bridge.RegisterStatic<void(JavaObject)>("com.example.Async", "start", [](const JavaObject& cb) {
        // The lambda captures cb by value because the detached thread goes on after start has
        // returned.
        std::thread([cb] { cb->Call("onSuccess", "id-42"); }).detach();
    });
    // The handler sets this last, so once the test reads true, the plain variables result and
    // caller are already written and can be read without a lock.
    std::atomic<bool> met{false};
    std::string result;
    std::thread::id caller;
    auto proxy = MakeJavaProxy("com.vantor.PluginCallback",
                               {{"onSuccess", JavaProxy::Handler<void(std::string)>(
                                                  "onSuccess", [&](const std::string& s) {
                                                      result = s;
                                                      caller = std::this_thread::get_id();
                                                      met = true;
                                                  })}});
    ASSERT_TRUE(bridge.CallStatic<void>("com.example.Async", "start", proxy));
    // The thread is detached and cannot be joined, so the test polls: up to 5000 sleeps of at
    // least 1 ms, which allows about five seconds before it fails.
    for (int i = 0; i < 5000 && !met; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(met);
    EXPECT_EQ(result, "id-42");
    EXPECT_NE(caller, std::this_thread::get_id());
    // A proxy answers a method it has no handler for with an error value, here on the test's own
    // thread.
    EXPECT_EQ(proxy->Call("onError", "x").ErrorKind(), JavaErrorKind::MethodNotFound);
}

TEST_F(JavaBridgeTest, MessagesReachTheNamedObjectOnTheMainThread) {
    std::vector<std::pair<std::string, std::string>> received;
    bridge.RegisterMessageReceiver(
        "zirivaDadoSystem",
        [&](const std::string& m, const std::string& t) { received.emplace_back(m, t); });
    // Joining first proves the message was already sent, so an empty list below means it was
    // queued and not merely late.
    std::thread([&] {
        bridge.SendMessage("zirivaDadoSystem", "callbackReferral", "utm_campaign=x");
    }).join();
    EXPECT_TRUE(received.empty());  // nothing runs until the main thread drains its queue
    queue->Drain();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].second, "utm_campaign=x");

    auto sink = std::make_shared<CaptureSink>();
    ScopedSink scoped(sink);
    // The sender gets no error for an unknown name; after the drain the failure shows only as a
    // log line.
    bridge.SendMessage("Nobody", "m", "t");
    queue->Drain();
    EXPECT_TRUE(sink->Contains("SendMessage: object Nobody not found"));

    std::vector<JavaMessage> routed;
    // Once a dispatcher is set, the message reaches it inside SendMessage: routed holds it with no
    // Drain, and no receiver named Hub is needed.
    bridge.SetMessageDispatcher([&](JavaMessage m) { routed.push_back(std::move(m)); });
    bridge.SendMessage("Hub", "Open", "game");
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].objectName, "Hub");
}

}  // namespace
}  // namespace Vantor::Engine
