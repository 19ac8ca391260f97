// A bounded load on loopback: many subscribers while several clients write and call at once.
#include "EmulatorFixture.h"

namespace Vantor::Emulator::Testing {
namespace {

class LoadTest : public EmulatorTest {};

// Each writer has a leaf of its own, w0 to w7, and counts upwards in it, so the final tree is the
// same however the threads interleave. The load is 8 * 50 = 400 writes and 4 * 50 = 200 calls.
TEST_F(LoadTest, ConcurrentWritersCallersAndSubscribersStayConsistent) {
    constexpr int kSubscribers = 30;
    constexpr int kWriters = 8;
    constexpr int kWritesEach = 50;
    constexpr int kCallers = 4;
    constexpr int kCallsEach = 50;
    const auto user = SignIn("load@example.com");
    const std::string inbox = "/requests/" + user.uid;

    // All 30 subscriptions are confirmed before the first thread starts, so no writer runs ahead
    // of a subscriber.
    std::vector<std::unique_ptr<SseClient>> subscribers;
    for (int i = 0; i < kSubscribers; ++i) {
        subscribers.push_back(std::make_unique<SseClient>(m_base, user.idToken));
        const auto id = subscribers.back()->StreamId();
        ASSERT_EQ(Post("/stream/" + id + "/subscribe", {{"subId", "s"}, {"path", inbox}}).status,
                  200);
    }

    // The threads only count failures, and the test checks the sum once after the join. The
    // counter is atomic because twelve threads may raise it at once.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // `w` is copied because the loop changes it while earlier threads still run. The
        // references stay valid because the threads are joined before the locals go away.
        threads.emplace_back([&, w] {
            httplib::Client client(m_base);
            client.set_read_timeout(10, 0);
            const httplib::Headers headers = {{"Authorization", "Bearer " + user.idToken}};
            for (int i = 0; i < kWritesEach; ++i) {
                const nlohmann::json body = {{"updates", {{inbox + "/w" + std::to_string(w), i}}}};
                const auto result = client.Patch("/db", headers, body.dump(), "application/json");
                if (!result || result->status != 200) ++failures;
            }
        });
    }
    for (int c = 0; c < kCallers; ++c) {
        threads.emplace_back([&] {
            httplib::Client client(m_base);
            client.set_read_timeout(10, 0);
            const nlohmann::json body = {{"data", {{"feedback", "load"}, {"sentiment", 1}}}};
            for (int i = 0; i < kCallsEach; ++i) {
                const auto result =
                    client.Post("/functions/saveFeedback", body.dump(), "application/json");
                if (!result || result->status != 200) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);

    nlohmann::json last = nlohmann::json::object();
    // The loop counter ends at 49, so each leaf must hold kWritesEach - 1 = 49 and not 50.
    for (int w = 0; w < kWriters; ++w) last["w" + std::to_string(w)] = kWritesEach - 1;
    for (auto& subscriber : subscribers) {
        EXPECT_TRUE(subscriber->WaitForValue("s", last));
    }
    EXPECT_EQ(Request("GET", "/db" + inbox, nullptr, user.idToken).body["value"], last);
}

}  // namespace
}  // namespace Vantor::Emulator::Testing
