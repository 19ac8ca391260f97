/*
 * Checks the realtime database client from both ends: listeners, writes, one-shot reads,
 * on-disconnect writes and reconnects. The fixture's handler answers a subscribe call by pushing
 * the current value over the stream, and Change stores and pushes later ones. Callbacks come
 * through the main queue, so a test pumps with Until or Wait to receive them, or leaves the queue
 * alone to keep one waiting. The handler can run beside the test thread, so the value they share
 * is guarded by a mutex and the refusal switch is atomic.
 */
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/engine/net/Network.h"
#include "tests/backend/BackendFixture.h"

namespace Vantor::Backend::Testing {
namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size check comes first because the subtraction would wrap round for a string shorter
    // than the tail. For "/stream/st1/subscribe", 21 characters, and "/subscribe", 10 characters,
    // the comparison starts at 11. The slash in the tail matters: without it, "/unsubscribe" would
    // match too.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Answers subscriptions with the node's current value, as the server does.
class DatabaseClientTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        server.On("POST", "/stream/*", [this](const HttpRequest& req, HttpResponse& res) {
            // This default stands for the other stream calls, such as unsubscribe, onDisconnect
            // and its cancel, so they succeed without a handler of their own.
            res.SetContent("{}", "application/json");
            if (!EndsWith(req.path, "/subscribe")) return;
            const auto body = Json::parse(req.body);
            // A refused subscription gets the error as its answer and no value is pushed for it.
            if (refuse) {
                res.status = 403;
                res.SetContent(R"({"error":{"code":"PERMISSION_DENIED","message":"no"}})",
                               "application/json");
                return;
            }
            Json value;
            {
                // The value is copied under the lock and pushed after it is released, so Change is
                // not held up while the push is under way.
                const std::lock_guard lock(mutex);
                value = current;
            }
            server.Push("value",
                        {{"subId", body["subId"]}, {"path", body["path"]}, {"value", value}});
        });
    }

    // Stores the value before pushing it, so a client that subscribes again later is answered with
    // the newest one. The default id is the one the tests expect the client to give its first
    // listener, and the path is fixed, so this suits a test with one listener on users/u1.
    void Change(const Json& value, const std::string& subId = "l1") {
        {
            const std::lock_guard lock(mutex);
            current = value;
        }
        server.Push("value", {{"subId", subId}, {"path", "users/u1"}, {"value", value}});
    }

    // Picks stream calls by how their path ends, whichever stream they belong to. A cancel ends in
    // "/onDisconnect/cancel", so it is not counted among the "/onDisconnect" calls.
    std::vector<RecordedRequest> StreamCalls(const std::string& tail) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.Requests()) {
            if (r.path.rfind("/stream/", 0) == 0 && EndsWith(r.path, tail)) out.push_back(r);
        }
        return out;
    }

    std::mutex mutex;
    // Served for whichever path is subscribed, so a listener on users/u2 starts with n = 1 as
    // well.
    Json current = Json{{"n", 1}};
    std::atomic<bool> refuse{false};
};

TEST_F(DatabaseClientTest, ListenerGetsTheCurrentValueThenEveryChangeInOrderOnTheMainThread) {
    App& app = MakeApp();
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> seen;
    // The outer slashes are there to be stripped: the subscribe body checked below carries
    // "users/u1".
    auto ref = app.GetDatabase().GetReference("/users/u1/");
    ref.AddValueChanged([&](const ValueChangedArgs& args) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        EXPECT_FALSE(args.error);
        EXPECT_EQ(args.snapshot.Key(), "u1");
        seen.push_back(args.snapshot.Child("n").GetValue().get<int>());
    });
    // The first value has to arrive before the changes start. Otherwise the subscribe answer could
    // already carry a later n, and 1 would be missing from the sequence.
    ASSERT_TRUE(Until([&] { return seen.size() == 1; }));
    for (int n = 2; n <= 5; ++n) Change(Json{{"n", n}});
    ASSERT_TRUE(Until([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(StreamCalls("/subscribe").front().JsonBody(),
              Json({{"subId", "l1"}, {"path", "users/u1"}}));
    // The stream's id is part of the path, so st1 shows that the call belongs to the first stream.
    EXPECT_EQ(StreamCalls("/subscribe").front().path, "/stream/st1/subscribe");
}

// Change events name the changed paths; each listener they touch hears its whole new value once.
TEST_F(DatabaseClientTest, ChangeEventsUpdateTheListenersTheyTouch) {
    App& app = MakeApp();
    std::vector<Json> first, second;
    app.GetDatabase().GetReference("users/u1").AddValueChanged([&](const ValueChangedArgs& args) {
        // A node that does not exist is recorded as null, so that it can be compared with the
        // other values in the list.
        first.push_back(args.snapshot.Exists() ? args.snapshot.GetValue() : Json());
    });
    app.GetDatabase().GetReference("users/u2").AddValueChanged([&](const ValueChangedArgs& args) {
        second.push_back(args.snapshot.Exists() ? args.snapshot.GetValue() : Json());
    });
    ASSERT_TRUE(Until([&] { return first.size() == 1 && second.size() == 1; }));
    auto change = [&](const std::string& path, const Json& value) {
        server.Push("change", {{"changes", Json::array({{{"path", path}, {"value", value}}})}});
    };
    // Starting from {"n":1}, the u1 listener must hear n = 2, then m.x added, then m gone again,
    // then n = 9. With the first value that makes five calls, and the repeated n = 2 adds none.
    change("/users/u1/n", 2);
    change("/users/u1/m/x", true);
    change("/users/u1/m/x", nullptr);  // the emptied node goes with it
    change("/users/u1/n", 2);          // no change: nobody is called
    // A write to the parent replaces everything under it: u1 becomes {"n":9}, and u2, absent from
    // the new value, stops existing. That is the second and last call for the u2 listener.
    change("/users", {{"u1", {{"n", 9}}}});
    ASSERT_TRUE(Until([&] { return first.size() == 5 && second.size() == 2; }));
    // Runs whatever is still queued, so that a surplus call would show up in the comparisons
    // below.
    queue->Drain();
    EXPECT_EQ(first, (std::vector<Json>{Json{{"n", 1}}, Json{{"n", 2}},
                                        Json{{"n", 2}, {"m", {{"x", true}}}}, Json{{"n", 2}},
                                        Json{{"n", 9}}}));
    EXPECT_EQ(second, (std::vector<Json>{Json{{"n", 1}}, Json()}));
}

TEST_F(DatabaseClientTest, RemovedListenerIsNeverCalledAgain) {
    App& app = MakeApp();
    int calls = 0;
    auto ref = app.GetDatabase().GetReference("users/u1");
    const auto id = ref.AddValueChanged([&](const ValueChangedArgs&) { ++calls; });
    ASSERT_TRUE(Until([&] { return calls == 1; }));
    Change(Json{{"n", 2}});
    ref.RemoveValueChanged(id);  // a change may already be queued: it must be dropped
    // Once the unsubscribe call has arrived, the next push is sent to an id the client has already
    // given up.
    ASSERT_TRUE(Until([&] { return StreamCalls("/unsubscribe").size() == 1; }));
    Change(Json{{"n", 3}});
    queue->Drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(StreamCalls("/unsubscribe").front().JsonBody(), Json({{"subId", "l1"}}));
}

TEST_F(DatabaseClientTest, RefusedListenerHearsTheErrorOnce) {
    // Set before the app is made, so that the first subscribe is already refused.
    refuse = true;
    App& app = MakeApp();
    std::vector<ValueChangedArgs> seen;
    app.GetDatabase()
        .GetReference("users/other")
        .AddValueChanged([&](const ValueChangedArgs& args) { seen.push_back(args); });
    ASSERT_TRUE(Until([&] { return !seen.empty(); }));
    ASSERT_TRUE(seen.front().error);
    EXPECT_EQ(seen.front().error->code, "PERMISSION_DENIED");
    EXPECT_FALSE(seen.front().snapshot.Exists());
    server.DropStreams();
    // The second stream proves that the client did reconnect, so the count below covers a refused
    // listener that has lived through a new connection.
    ASSERT_TRUE(Until([&] { return server.StreamsOpened() == 2; }));
    queue->Drain();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DatabaseClientTest, ARefusalStillQueuedIsDroppedForAListenerRemovedMeanwhile) {
    refuse = true;
    App& app = MakeApp();
    int calls = 0;
    auto ref = app.GetDatabase().GetReference("users/other");
    const auto id = ref.AddValueChanged([&](const ValueChangedArgs&) { ++calls; });
    // The refusal reaches the main queue; the owner goes before the queue runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Watches the queue without running it. Until would pump, and the refusal would then be
    // delivered before the listener could be removed. The deadline keeps a missing refusal from
    // hanging the test.
    while (queue->Pending() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Without something in the queue the zero calls expected below would prove nothing.
    ASSERT_GT(queue->Pending(), 0u);
    ref.RemoveValueChanged(id);
    queue->Drain();
    EXPECT_EQ(calls, 0);
}

// A listener whose owner outlives the app cannot unlisten any more (the database is gone): a value
// still queued for the main thread must not reach it.
TEST_F(DatabaseClientTest, AValueStillQueuedIsDroppedOnceTheDatabaseIsGone) {
    App& app = MakeApp();
    int calls = 0;
    app.GetDatabase().GetReference("users/u1").AddValueChanged([&](const ValueChangedArgs&) {
        ++calls;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queue->Pending() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT(queue->Pending(), 0u);
    // Drops the fixture's hold on the app, after which the app reference must not be used. The
    // fixture holds the queue separately, so the waiting callback can still be run by the drain
    // below.
    apps.clear();
    queue->Drain();
    EXPECT_EQ(calls, 0);
}

TEST_F(DatabaseClientTest, ReconnectSubscribesAgainWithoutRepeatingAnUnchangedValue) {
    App& app = MakeApp();
    std::vector<int> seen;
    app.GetDatabase().GetReference("users/u1").AddValueChanged([&](const ValueChangedArgs& args) {
        seen.push_back(args.snapshot.Child("n").GetValue());
    });
    ASSERT_TRUE(Until([&] { return seen.size() == 1; }));

    server.DropStreams();
    // The fixture answers the second subscribe with {"n":1} again. The client has to swallow it,
    // or the list would end up as 1, 1, 7 instead of 1, 7.
    ASSERT_TRUE(Until([&] { return StreamCalls("/subscribe").size() == 2; }));
    EXPECT_EQ(StreamCalls("/subscribe").back().path, "/stream/st2/subscribe");
    // Pushed under the same id as before the drop, so this also needs the listener to keep its id
    // on the new stream.
    Change(Json{{"n", 7}});
    ASSERT_TRUE(Until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<int>{1, 7}));
}

// Without a connection the stream is not tried again and again: it opens as soon as the
// network returns, and connection listeners hear each change on the main thread.
TEST_F(DatabaseClientTest, TheStreamWaitsForTheNetworkAndTellsConnectionListeners) {
    auto network = std::make_shared<Engine::Network>();
    // Switched off before the app is made, so that no stream can open at start-up.
    network->SetOnline(false);
    App& app = MakeApp([&](BackendConfig& c) { c.network = network; });
    std::vector<bool> connection;
    app.GetDatabase().ListenConnection([&](bool connected) { connection.push_back(connected); });
    std::vector<int> seen;
    app.GetDatabase().GetReference("users/u1").AddValueChanged([&](const ValueChangedArgs& args) {
        seen.push_back(args.snapshot.Child("n").GetValue());
    });
    // Running out of time is the expected result, so the return value is not checked. The 300 ms
    // exceed the longest reconnect delay of 200 ms, which gives a client that retried while
    // offline time to be noticed.
    Until([&] { return !seen.empty(); }, std::chrono::milliseconds(300));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(server.CountOf("/stream"), 0u);

    network->SetOnline(true);
    ASSERT_TRUE(Until([&] { return seen.size() == 1 && connection.size() == 1; }));
    EXPECT_EQ(connection, std::vector<bool>{true});
    network->SetOnline(false);
    // Each switch waits until its report has arrived, so that going off and on again is heard as
    // two changes.
    ASSERT_TRUE(Until([&] { return connection.size() == 2; }));
    network->SetOnline(true);
    ASSERT_TRUE(Until([&] { return connection.size() == 3; }));
    EXPECT_EQ(connection, (std::vector<bool>{true, false, true}));
    // One subscribe for each of the two connections.
    EXPECT_TRUE(Until([&] { return StreamCalls("/subscribe").size() == 2; }));
}

TEST_F(DatabaseClientTest, OnDisconnectWritesAreArmedCancelledAndReArmedAfterAReconnect) {
    App& app = MakeApp();
    auto status = app.GetDatabase().GetReference("/users/u1/user_status/");
    auto state = app.GetDatabase().GetReference("/users/u1/user_state/");
    auto armStatus = status.GetOnDisconnect().SetValueAsync(1);
    auto armState = state.GetOnDisconnect().SetValueAsync("Offline");
    ASSERT_TRUE(Wait(armStatus) && Wait(armState));
    EXPECT_TRUE(armStatus.IsCompletedSuccessfully()) << armStatus.Error();
    const auto arms = StreamCalls("/onDisconnect");
    ASSERT_EQ(arms.size(), 2u);
    EXPECT_EQ(arms[0].JsonBody(),
              Json({{"path", "users/u1/user_status"}, {"op", "set"}, {"value", 1}}));
    EXPECT_EQ(arms[1].JsonBody()["value"], "Offline");

    server.DropStreams();
    // Two calls from the first arming and two more after the reconnect make four. Index 2 is
    // therefore the first one sent again, and its path must name the second stream.
    ASSERT_TRUE(Until([&] { return StreamCalls("/onDisconnect").size() == 4; }));
    EXPECT_EQ(StreamCalls("/onDisconnect")[2].path, "/stream/st2/onDisconnect");

    auto cancel = status.GetOnDisconnect().Cancel();
    // The cancel has to be finished before the next drop, or the write could still count as armed
    // when the third stream opens.
    ASSERT_TRUE(Wait(cancel));
    EXPECT_TRUE(cancel.IsCompletedSuccessfully()) << cancel.Error();
    EXPECT_EQ(StreamCalls("/onDisconnect/cancel").back().JsonBody(),
              Json({{"path", "users/u1/user_status"}}));

    // Only what is still armed comes back after the next reconnect.
    server.DropStreams();
    // Four calls so far and one more for user_state make five. The cancelled user_status adds
    // none.
    ASSERT_TRUE(Until([&] { return StreamCalls("/onDisconnect").size() == 5; }));
    EXPECT_EQ(StreamCalls("/onDisconnect").back().JsonBody()["path"], "users/u1/user_state");
}

TEST_F(DatabaseClientTest, WritesNormalisePathsAndTravelInOrder) {
    server.Reply("PATCH", "/db", 200, Json::object());
    server.Reply("DELETE", "/db/requests/u1", 200, Json::object());
    App& app = MakeApp();
    auto root = app.GetDatabase().RootReference();
    // The keys of an update are paths and lose their outer slashes, while the values below them
    // travel unchanged, even an empty object.
    auto first = root.UpdateChildrenAsync(Json{{"/users/u1/", {{"username", "dana"}}}});
    auto second = root.UpdateChildrenAsync(Json{{"/requests/u2/", Json::object()}});
    auto removal = app.GetDatabase().GetReference("requests").Child("u1").RemoveValueAsync();
    // The three writes are started without waiting in between, so the order of the recorded
    // patches is the client's own doing.
    ASSERT_TRUE(Wait(first) && Wait(second) && Wait(removal));
    EXPECT_TRUE(first.IsCompletedSuccessfully()) << first.Error();
    const auto patches = server.RequestsTo("/db");
    ASSERT_EQ(patches.size(), 2u);
    EXPECT_EQ(patches[0].JsonBody(), Json({{"updates", {{"users/u1", {{"username", "dana"}}}}}}));
    EXPECT_EQ(patches[1].JsonBody(), Json({{"updates", {{"requests/u2", Json::object()}}}}));
    EXPECT_EQ(server.CountOf("/db/requests/u1"), 1u);
}

TEST_F(DatabaseClientTest, InvalidPathsFailWithoutARequest) {
    App& app = MakeApp();
    // The entries try a dot in a name, an empty segment, a segment of dots, a hash and a dollar
    // sign. Brackets are tried further down, in the key of an update.
    const std::vector<std::string> bad{"users/a.b", "users//x", "users/..", "a/b#c", "x/$y"};
    for (const auto& path : bad) {
        auto ref = app.GetDatabase().GetReference(path);
        // A reference to a bad path can still be made. It reports itself invalid, and the read
        // fails through its task rather than by throwing.
        EXPECT_FALSE(ref.IsValid()) << path;
        auto read = ref.GetValueAsync();
        ASSERT_TRUE(Wait(read));
        // Only the start of the error is compared, so the text after the code is free to change.
        EXPECT_EQ(read.Error().rfind("INVALID_PATH", 0), 0u) << path;
    }
    auto update = app.GetDatabase().RootReference().UpdateChildrenAsync(Json{{"ok/b[1]", 1}});
    ASSERT_TRUE(Wait(update));
    EXPECT_TRUE(update.IsFaulted());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DatabaseClientTest, OneShotReadGivesASnapshotOfTheNode) {
    // The server sees the decoded path of the escaped request.
    server.Reply("GET", "/db/users/u 1", 200,
                 Json{{"value",
                       {{"username", "dana"},
                        {"friends", {{"b", {{"status", 1}}}, {"a", {{"status", 2}}}}}}}});
    // A null value stands for a missing node: the read still gives a snapshot, one that does not
    // exist and has no children.
    server.Reply("GET", "/db/users/none", 200, Json{{"value", nullptr}});
    App& app = MakeApp();
    auto read = app.GetDatabase().GetReference("users/u 1").GetValueAsync();
    auto missing = app.GetDatabase().GetReference("users/none").GetValueAsync();
    ASSERT_TRUE(Wait(read) && Wait(missing));
    ASSERT_TRUE(read.IsCompletedSuccessfully()) << read.Error();
    const auto& snap = read.Result();
    EXPECT_TRUE(snap.HasChildren());
    // A child path may go down several levels at once, here to the status 2 under a.
    EXPECT_EQ(snap.Child("friends/a/status").GetValue(), 2);
    std::vector<std::string> keys;
    for (const auto& child : snap.Child("friends").Children()) keys.push_back(child.Key());
    // The reply lists b before a, but the children come out in key order.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(snap.HasChild("games"));
    EXPECT_FALSE(missing.Result().Exists());
    EXPECT_FALSE(missing.Result().HasChildren());
}

}  // namespace
}  // namespace Vantor::Backend::Testing
