// Several backend instances on one PostgreSQL store and one NATS bus act as one backend: accounts,
// writes, rules and streams across instances, and what survives the death of one (kill -9).
#include "emulator/Server.h"
#include "emulator/SharedServers.h"
#include "emulator/SharedStores.h"
#include "emulator/SseClient.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <tuple>

namespace Vantor::Emulator::Testing {
namespace {

// In-process instances open the shared store and bus as vantor-backend does.
[[maybe_unused]] const bool kSharedStores = (Emulator::EnableSharedStores(), true);

using namespace std::chrono_literals;

// Status stays 0 and body null when no HTTP answer arrived, so a comparison with 200 fails without
// a separate error path.
struct Reply {
    int status = 0;
    nlohmann::json body;
};

// Sends one blocking JSON request. Only "GET" and "PATCH" are recognised; whatever else is passed
// as the method goes out as POST. The client is local to the call, so threads can call this at the
// same time without sharing a connection.
Reply Call(const std::string& base, const std::string& method, const std::string& path,
           const nlohmann::json& body = nullptr, const std::string& token = {}) {
    httplib::Client client(base);
    // Bounds the wait on an instance that is dead or stuck: 2 s to connect, 5 s for a read.
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    httplib::Headers headers{{"Accept", "application/json"}};
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // A null body becomes empty text; dump() would have sent the word "null". GET leaves the text
    // out altogether.
    const std::string text = body.is_null() ? "" : body.dump();
    const auto answer = method == "GET"     ? client.Get(path, headers)
                        : method == "PATCH" ? client.Patch(path, headers, text, "application/json")
                                            : client.Post(path, headers, text, "application/json");
    if (!answer) return {};
    // With exceptions turned off, a body that is not JSON gives a discarded value and the status
    // still reaches the caller.
    return {answer->status, nlohmann::json::parse(answer->body, nullptr, false)};
}

// What a test needs to act as one user; both strings are empty when the sign-up failed.
struct Session {
    std::string uid;
    std::string token;
};

Session SignUp(const std::string& base, const std::string& email) {
    const auto answer =
        Call(base, "POST", "/auth/signUp", {{"email", email}, {"password", "keyed-hash-of-pw"}});
    // Returns an empty session instead of failing here, so the tests check that uid is not empty
    // before they build paths from it.
    if (answer.status != 200) return {};
    return {answer.body["user"]["uid"], answer.body["idToken"]};
}

// Polls (bounded) until `done` holds.
template <typename Predicate>
bool Eventually(Predicate done, std::chrono::milliseconds bound = 5s) {
    // The steady clock keeps the bound right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // Checks once more after the deadline, so a condition that came true during the last 20 ms
    // sleep still counts.
    return done();
}

// The values a stream's change events gave one path, in order.
std::vector<nlohmann::json> ValuesAt(const std::vector<SseEvent>& changes,
                                     const std::string& path) {
    // One event can list several changes, so they are flattened in order of arrival. Only an exact
    // path matches: a change reported at a parent or child of the path is left out.
    std::vector<nlohmann::json> values;
    for (const auto& change : changes)
        for (const auto& item : change.data["changes"])
            if (item["path"] == path) values.push_back(item["value"]);
    return values;
}

// Gives a test its own store and bus, then lets it add instances either inside the test process
// (StartInstance) or as separate processes (SpawnInstance). GoogleTest builds a new fixture object
// for each test, so nothing carries over between them.
class ClusterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Start reports by text: empty means running, exactly "not installed" skips the test, and
        // anything else fails it.
        const auto error = m_servers.Start();
        if (error == "not installed") {
            GTEST_SKIP()
                << "PostgreSQL or nats-server is not installed (scripts/setup installs them)";
        }
        ASSERT_TRUE(error.empty()) << error;
        m_content = m_servers.Root() / "content";
        std::filesystem::create_directories(m_content / "settings");
        // The stream object is a temporary, so the file is flushed and closed at the end of this
        // statement, before an instance can read it. Both kinds of instance get this same content
        // folder.
        std::ofstream(m_content / "settings" / "backend.json") << nlohmann::json{
            {"auth.password_iterations", 10},
            {"stream.keepalive_ms", 200}}.dump();
    }

    // Starts a server inside the test process and returns its address. The data folder is private
    // to the instance; content, store and bus are shared, so what the instances have in common
    // must travel through those.
    std::string StartInstance() {
        auto server = std::make_unique<Server>();
        Options options;
        // Numbered before the instance is added, so the first gets "instance0" and the next
        // "instance1".
        options.dataDir = m_servers.Root() / ("instance" + std::to_string(m_instances.size()));
        options.contentDir = m_content;
        options.store = m_servers.StoreUrl();
        options.bus = m_servers.BusUrl();
        const auto started = server->Start(options);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(started.ok) << started.error;
        m_instances.push_back(std::move(server));
        return started.baseUrl;
    }

    // A vantor-backend process of its own (so that it can be killed outright); its address.
    std::string SpawnInstance() {
        const auto folder = m_servers.Root() / ("process" + std::to_string(m_processes.size()));
        const auto log =
            m_servers.Root() / ("process" + std::to_string(m_processes.size()) + ".log");
        // Port 0 lets the system pick a free port, so several processes can run side by side; the
        // chosen address is known only from the log.
        m_processes.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{VANTOR_BACKEND_EXE, "serve", "--data", folder.string(),
                                     "--content", m_content.string(), "--port", "0", "--store",
                                     m_servers.StoreUrl(), "--bus", m_servers.BusUrl()},
            log));
        std::string url;
        // Reads the log from the start on each round, since the file may not exist yet or may not
        // hold the address line so far.
        Eventually([&] {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            std::smatch match;
            const std::string all = text.str();
            if (std::regex_search(all, match, std::regex("listening on (http://[0-9.:]+)")))
                url = match[1];
            return !url.empty();
        });
        EXPECT_FALSE(url.empty()) << "instance did not start";
        return url;
    }

    static std::string OpenStream(SseClient& client) { return client.StreamId(); }

    // Declared before the instances and processes on purpose to keep: members are destroyed in
    // reverse order, so those go first and the store and bus they use go last.
    SharedServers m_servers;
    std::filesystem::path m_content;
    // Kept in start order, so m_instances[0] is the server behind urls[0] in the tests.
    std::vector<std::unique_ptr<Server>> m_instances;
    // Same order as the addresses returned by SpawnInstance, which is how a test picks the process
    // to kill.
    std::vector<std::unique_ptr<ChildProcess>> m_processes;
};

TEST_F(ClusterTest, ThreeInstancesShareAccountsWritesInOrderAndTheSameRules) {
    // Calls in a braced list run from left to right, so the position in urls matches the position
    // in m_instances.
    const std::vector<std::string> urls{StartInstance(), StartInstance(), StartInstance()};
    const auto ana = SignUp(urls[0], "ana@example.com");
    const auto bo = SignUp(urls[2], "bo@example.com");
    ASSERT_FALSE(ana.uid.empty());
    ASSERT_FALSE(bo.uid.empty());
    // Signed up on one, signed in on another: the signing key and the accounts are shared.
    const auto again = Call(urls[1], "POST", "/auth/signInWithPassword",
                            {{"email", "ana@example.com"}, {"password", "keyed-hash-of-pw"}});
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["user"]["uid"], ana.uid);
    // The token was issued by the first instance and is accepted by the third.
    EXPECT_EQ(Call(urls[2], "GET", "/db/users/" + ana.uid, nullptr, ana.token).status, 200);

    // Subscribers on instances 2 and 3 see the writes made on instance 1, each once, in order.
    const std::string path = "/users/" + ana.uid + "/n";
    SseClient second(urls[1], ana.token);
    SseClient third(urls[2], ana.token);
    // Kept for later: the push registration below ties its token to this stream.
    const auto thirdId = third.StreamId();
    for (auto [client, url, id] :
         {std::tuple{&second, urls[1], second.StreamId()}, std::tuple{&third, urls[2], thirdId}}) {
        ASSERT_EQ(Call(url, "POST", "/stream/" + id + "/subscribe",
                       {{"subId", "s"}, {"path", "/users/" + ana.uid}})
                      .status,
                  200);
        // Waits for the initial value before the writes begin. Without it, early counts could be
        // part of that first value and be missing from the change events.
        ASSERT_TRUE(client->WaitFor([](const SseEvent& e) { return e.event == "value"; }));
    }
    std::vector<nlohmann::json> expected;
    for (int i = 1; i <= 30; ++i) {
        // The next write starts only after this one is acknowledged, which gives the 30 values one
        // definite order.
        ASSERT_EQ(Call(urls[0], "PATCH", "/db", {{"updates", {{path, i}}}}, ana.token).status, 200);
        expected.emplace_back(i);
    }
    for (auto* client : {&second, &third}) {
        // Waits for at least 30 values, then compares the whole list, so a repeat or a swap fails
        // as well: 1, 2, 2, 3 would reach the count but not match.
        ASSERT_TRUE(Eventually([&] { return ValuesAt(client->Changes(), path).size() >= 30; }));
        EXPECT_EQ(ValuesAt(client->Changes(), path), expected);
    }
    // A write acknowledged on one instance reads back at once on the others.
    ASSERT_EQ(Call(urls[2], "PATCH", "/db", {{"updates", {{path, 99}}}}, ana.token).status, 200);
    // Reads once, without polling, because the acknowledgement alone has to be enough.
    EXPECT_EQ(Call(urls[0], "GET", "/db" + path, nullptr, ana.token).body["value"], 99);

    // The rules answer on every instance what they answer in one process on its own.
    auto answers = [](const std::string& url, const Session& a, const Session& b) {
        // Requests by caller, method and path. The user ids differ between the cluster and the
        // single server, so the sessions are passed in and only the statuses are compared,
        // position by position.
        const std::vector<std::tuple<const Session*, std::string, std::string>> cases{
            {&a, "PATCH", "/users/" + a.uid + "/username"},
            {&a, "PATCH", "/users/" + b.uid + "/username"},
            {&b, "PATCH", "/users/" + a.uid + "/username"},
            {&a, "PATCH", "/users"},
            {&a, "PATCH", "/requests/" + b.uid + "/" + a.uid + "/state"},
            {&a, "PATCH", "/requests/" + b.uid + "/someone/state"},
            {&a, "GET", "/requests"},
            {&a, "GET", "/requests/" + b.uid},
            {&b, "GET", "/users/" + a.uid + "/username"},
            {&a, "GET", "/"},
        };
        std::vector<int> statuses;
        for (const auto& [who, method, target] : cases) {
            statuses.push_back(
                method == "GET"
                    ? Call(url, "GET", "/db" + target, nullptr, who->token).status
                    : Call(url, "PATCH", "/db", {{"updates", {{target, "x"}}}}, who->token).status);
        }
        return statuses;
    };
    // A server with neither store nor bus set, used as the yardstick; it sits in its own data
    // folder and starts with no accounts.
    Server alone;
    Options options;
    options.dataDir = m_servers.Root() / "alone";
    options.contentDir = m_content;
    ASSERT_TRUE(alone.Start(options).ok);
    const auto expectedAnswers =
        answers(alone.BaseUrl(), SignUp(alone.BaseUrl(), "ana@example.com"),
                SignUp(alone.BaseUrl(), "bo@example.com"));
    // Makes the comparison meaningful: if nothing were refused here, equal lists would say little
    // about the rules.
    EXPECT_NE(std::count(expectedAnswers.begin(), expectedAnswers.end(), 403), 0);
    for (const auto& url : urls) EXPECT_EQ(answers(url, ana, bo), expectedAnswers) << url;

    // A push sent through instance 1 reaches the app whose stream is on instance 3.
    const auto registered = Call(urls[2], "POST", "/messaging/register",
                                 {{"instanceId", "phone-1"}, {"streamId", thirdId}});
    ASSERT_EQ(registered.status, 200);
    PushMessage message;
    message.token = registered.body["token"];
    message.title = "Hi";
    // The push enters at the first instance while the stream is on the third, so both the delivery
    // and the true result depend on the instances talking to each other.
    EXPECT_TRUE(m_instances[0]->SendPush(message));
    EXPECT_TRUE(third.WaitFor([](const SseEvent& e) { return e.event == "push"; }));
    // The counterpart: a token no app has registered must give false, not just silence.
    message.token = "nobody-has-this-token";
    EXPECT_FALSE(m_instances[0]->SendPush(message));
    // The app's stream resumes on instance 2: its push token follows it there.
    const auto lastId = third.LastEventId();
    ASSERT_FALSE(lastId.empty());
    // A new connection to another instance, carrying the last event id, is what asks for the old
    // stream to be resumed.
    SseClient moved(urls[1], ana.token, lastId);
    const auto hello = moved.WaitFor([](const SseEvent& e) { return e.event == "hello"; });
    ASSERT_TRUE(hello);
    // A hello without the field counts as not resumed, through the default false.
    EXPECT_EQ(hello->data.value("resumed", false), true);
    ASSERT_TRUE(third.WaitForEnd());  // instance 3 let its copy go
    message.token = registered.body["token"];
    // Sent only after the old stream has ended, so the push can reach the app just through its new
    // place on the second instance.
    EXPECT_TRUE(m_instances[0]->SendPush(message));
    EXPECT_TRUE(moved.WaitFor([](const SseEvent& e) { return e.event == "push"; }));

    // Signing out on one instance revokes the token on all of them.
    ASSERT_EQ(Call(urls[0], "POST", "/auth/signOut", nlohmann::json::object(), bo.token).status,
              200);
    // Polled, unlike the read after a write above, so the revocation may take a moment to reach
    // the second instance.
    EXPECT_TRUE(Eventually([&] {
        return Call(urls[1], "GET", "/db/users/" + bo.uid, nullptr, bo.token).status == 401;
    }));
}

// A phone that resends its queued events to another instance has them stored once.
TEST_F(ClusterTest, AnalyticsEventsResentToAnotherInstanceAreStoredOnce) {
    const auto first = StartInstance();
    const auto second = StartInstance();
    // Builds the body a phone would send. The event ids are the caller's, so a resend repeats them
    // and the server can recognise it.
    const auto batch = [](std::vector<std::string> ids) {
        auto events = nlohmann::json::array();
        for (const auto& id : ids) events.push_back({{"id", id}, {"name", "login_attempt"}});
        return nlohmann::json{{"appInstanceId", "app-1"}, {"userId", "v1"}, {"events", events}};
    };
    ASSERT_EQ(Call(first, "POST", "/analytics/events", batch({"e1", "e2"})).status, 200);
    // Five events are sent in total but only three distinct ids, e1, e2 and e3. The second batch
    // must still be accepted, with its one new event stored.
    ASSERT_EQ(Call(second, "POST", "/analytics/events", batch({"e1", "e2", "e3"})).status, 200);
    // Asked of the first instance, although e3 arrived through the second.
    EXPECT_EQ(m_instances[0]->Analytics("login_attempt").size(), 3u);
}

TEST_F(ClusterTest, KillNineLosesNoAcknowledgedWriteAndItsStreamsGoOnElsewhere) {
    // Separate processes, because SIGKILL on an instance inside the test would end the test too.
    const std::vector<std::string> urls{SpawnInstance(), SpawnInstance(), SpawnInstance()};
    ASSERT_FALSE(urls[2].empty());
    const auto ana = SignUp(urls[0], "ana@example.com");
    ASSERT_FALSE(ana.uid.empty());
    const std::string user = "/users/" + ana.uid;
    const std::string counter = user + "/count";

    // On the instance about to die: a stream that will resume elsewhere, and one whose client
    // goes away with it, leaving an armed write behind.
    SseClient watcher(urls[1], ana.token);
    const auto watcherId = watcher.StreamId();
    ASSERT_EQ(Call(urls[1], "POST", "/stream/" + watcherId + "/subscribe",
                   {{"subId", "c"}, {"path", counter}})
                  .status,
              200);
    ASSERT_TRUE(watcher.WaitFor([](const SseEvent& e) { return e.event == "value"; }));
    SseClient presence(urls[1], ana.token);
    const auto presenceId = presence.StreamId();
    ASSERT_EQ(
        Call(urls[0], "PATCH", "/db", {{"updates", {{user + "/online", true}}}}, ana.token).status,
        200);
    // Armed on the second instance while the value was written as true through the first, so a
    // later false can only come from this armed write.
    ASSERT_EQ(Call(urls[1], "POST", "/stream/" + presenceId + "/onDisconnect",
                   {{"path", user + "/online"}, {"op", "set"}, {"value", false}}, ana.token)
                  .status,
              200);

    // One writer counts up through instance 1 while eight write through all three instances.
    std::atomic<bool> stop{false};
    // Holds the last acknowledged count, set only after a 200.
    std::atomic<int> counted{0};
    std::thread counting([&] {
        // Goes through the first instance, which survives, and stops at the first failure so that
        // the acknowledged counts have no gap. The upper limit keeps the thread from running on
        // forever.
        for (int i = 1; !stop && i <= 100000; ++i) {
            if (Call(urls[0], "PATCH", "/db", {{"updates", {{counter, i}}}}, ana.token).status !=
                200)
                break;
            counted = i;
        }
    });
    // Guards acked, to which the eight writers append.
    std::mutex ackedMutex;
    std::vector<std::pair<std::string, int>> acked;
    std::atomic<int> attempts{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 60; ++i) {
                const std::string path = user + "/w/" + std::to_string(w) + "_" + std::to_string(i);
                // Spreads the writes evenly: writer 2 at i = 5 gives 7 % 3 = 1, the instance to be
                // killed. Over 60 rounds a writer uses each address 20 times.
                const auto& url = urls[static_cast<size_t>(w + i) % urls.size()];
                ++attempts;
                // Failed writes are neither retried nor recorded. One may have been stored without
                // its answer arriving, so only the acknowledged ones are held against the store.
                if (Call(url, "PATCH", "/db", {{"updates", {{path, i}}}}, ana.token).status ==
                    200) {
                    std::lock_guard lock(ackedMutex);
                    acked.emplace_back(path, i);
                }
            }
        });
    }
    // 160 of 480 attempts, so the kill lands while writes are in full flow and not after them.
    ASSERT_TRUE(Eventually([&] { return attempts >= 160; }, 30s));
    // SIGKILL cannot be caught, so the process gets no chance to fire its armed writes or hand
    // over its streams.
    m_processes[1]->Kill(SIGKILL);
    const auto killedAt = std::chrono::steady_clock::now();

    // Its armed write fires on another instance within 5 s.
    EXPECT_TRUE(Eventually(
        [&] {
            return Call(urls[0], "GET", "/db" + user + "/online", nullptr, ana.token)
                       .body["value"] == false;
        },
        6s));
    // The poll above allows 6 s so that a late write is still seen, and this line then holds it to
    // the 5 s limit.
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, 5s);

    // The watcher's client reconnects to instance 3 with its last event id and goes on.
    ASSERT_TRUE(watcher.WaitForEnd());
    // Read after the stream has ended, so no further event can move the id on before it is used to
    // resume.
    const auto lastId = watcher.LastEventId();
    ASSERT_FALSE(lastId.empty());
    SseClient resumed(urls[2], ana.token, lastId);
    const auto hello = resumed.WaitFor([](const SseEvent& e) { return e.event == "hello"; });
    ASSERT_TRUE(hello);
    // The same stream id shows that the old stream moved, rather than a new one being opened.
    EXPECT_EQ(hello->data["streamId"], watcherId);
    EXPECT_EQ(hello->data.value("resumed", false), true);

    for (auto& writer : writers) writer.join();
    const int before = counted;
    // Requires 20 more counts after the writers are done, so the counter has clearly gone on past
    // the kill.
    ASSERT_TRUE(Eventually([&] { return counted >= before + 20; }, 20s));
    stop = true;
    // Joined before counted is read, since the thread may still finish one write after stop is
    // set; only then is the last value final.
    counting.join();
    const int last = counted;
    ASSERT_TRUE(Eventually([&] {
        const auto values = ValuesAt(resumed.Changes(), counter);
        return !values.empty() && values.back() == last;
    }));
    // Before and after the move together: every count once, in order.
    auto seen = ValuesAt(watcher.Changes(), counter);
    // The two lists must join without overlap or hole: if the first ends at 40, the second has to
    // begin at 41.
    const auto after = ValuesAt(resumed.Changes(), counter);
    seen.insert(seen.end(), after.begin(), after.end());
    std::vector<nlohmann::json> expected;
    for (int i = 1; i <= last; ++i) expected.emplace_back(i);
    EXPECT_EQ(seen, expected);

    // Every acknowledged write reads back through a surviving instance.
    int lost = 0;
    for (const auto& [path, value] : acked)
        if (Call(urls[0], "GET", "/db" + path, nullptr, ana.token).body["value"] != value) ++lost;
    EXPECT_EQ(lost, 0) << "of " << acked.size() << " acknowledged";
    // Keeps the loss check from passing on a handful of writes. The two survivors are sent 2 x 160
    // = 320 of the 480 writes, so more than 300 is within reach even without the killed instance.
    EXPECT_GT(acked.size(), 300u);
}

}  // namespace
}  // namespace Vantor::Emulator::Testing
