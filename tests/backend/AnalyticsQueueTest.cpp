/*
 * Tests the queue that holds analytics events until they are delivered. Events enter through Add,
 * are read in order with NextBatch and leave through Delivered, or are dropped by age or overflow;
 * Add, DropExpired and Load return how many were lost. Save and Load carry the queue from one run
 * to the next in a JSON file. The current time is passed in, so expiry is tested without waiting.
 */
#include "platform/backend/detail/AnalyticsQueue.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/services/TemporaryFolder.h"

namespace Vantor::Backend::detail {
namespace {

using Json = nlohmann::json;
constexpr std::int64_t kDay = 24LL * 3600 * 1000;
constexpr std::int64_t kNow = 1'800'000'000'000;

// The id is set both on the queue's record and inside the event's JSON. A null user stands for an
// event without one.
QueuedEvent Event(const std::string& id, std::int64_t time, Json user = nullptr) {
    QueuedEvent e;
    e.id = id;
    e.userId = std::move(user);
    e.timeMs = time;
    e.event = Json{{"id", id}, {"name", "login_attempt"}, {"time", time}};
    return e;
}

std::vector<std::string> Ids(const std::vector<QueuedEvent>& events) {
    std::vector<std::string> ids;
    for (const auto& e : events) ids.push_back(e.id);
    return ids;
}

TEST(AnalyticsQueue, KeepsTheNewestThousandAndSaysHowManyWentFirst) {
    AnalyticsQueue queue{std::filesystem::path()};
    std::size_t dropped = 0;
    // All events have the same time, so only the limit of 1000 drops any: e0 to e4 go and e5 is
    // the oldest left.
    for (int i = 0; i < 1005; ++i) dropped += queue.Add(Event("e" + std::to_string(i), kNow), kNow);
    EXPECT_EQ(dropped, 5u);
    EXPECT_EQ(queue.Size(), 1000u);
    EXPECT_EQ(queue.NextBatch(1).front().id, "e5");
}

TEST(AnalyticsQueue, EventsOlderThanSevenDaysAreDropped) {
    AnalyticsQueue queue{std::filesystem::path()};
    // One millisecond over seven days is refused by Add itself, while exactly seven days is kept.
    // DropExpired one millisecond later removes "week".
    EXPECT_EQ(queue.Add(Event("old", kNow - 7 * kDay - 1), kNow), 1u);
    EXPECT_EQ(queue.Add(Event("week", kNow - 7 * kDay), kNow), 0u);
    EXPECT_EQ(queue.Add(Event("new", kNow), kNow), 0u);
    EXPECT_EQ(queue.DropExpired(kNow + 1), 1u);
    EXPECT_EQ(Ids(queue.NextBatch(10)), std::vector<std::string>{"new"});
}

TEST(AnalyticsQueue, BatchesShareOneUserAndLeaveOnlyWhenDelivered) {
    AnalyticsQueue queue{std::filesystem::path()};
    queue.Add(Event("a", kNow, nullptr), kNow);
    queue.Add(Event("b", kNow, nullptr), kNow);
    queue.Add(Event("c", kNow, "u1"), kNow);
    queue.Add(Event("d", kNow, nullptr), kNow);
    // A batch ends where the user changes. "d" has no user, like "a" and "b", but waits behind "c"
    // so that the order is kept.
    EXPECT_EQ(Ids(queue.NextBatch(10)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Ids(queue.NextBatch(1)), std::vector<std::string>{"a"});
    // Asking again without a delivery gives the same events: nothing is lost to a failed send.
    EXPECT_EQ(Ids(queue.NextBatch(10)), (std::vector<std::string>{"a", "b"}));
    queue.Delivered({"a", "b", "unknown"});
    EXPECT_EQ(Ids(queue.NextBatch(10)), std::vector<std::string>{"c"});
    queue.Delivered({"c"});
    EXPECT_EQ(Ids(queue.NextBatch(10)), std::vector<std::string>{"d"});
}

TEST(AnalyticsQueue, ANewRunFindsWhatTheLastOneKeptAndSkipsWhatItCannotRead) {
    const Engine::TemporaryFolder folder("analytics-queue");
    const auto file = folder.Path() / "queue.json";
    {
        AnalyticsQueue queue(file);
        queue.Add(Event("a", kNow - 2 * kDay, "u1"), kNow);
        queue.Add(Event("b", kNow - kDay, "u1"), kNow);
        queue.Add(Event("c", kNow), kNow);
        const auto saved = queue.Save();
        ASSERT_TRUE(saved) << saved.error().message;
    }
    AnalyticsQueue again(file);
    // Six days later "a" has passed its week.
    EXPECT_EQ(again.Load(kNow + 5 * kDay + 1), 1u);
    const auto batch = again.NextBatch(10);
    ASSERT_EQ(Ids(batch), std::vector<std::string>{"b"});
    EXPECT_EQ(batch.front().userId, "u1");
    EXPECT_EQ(batch.front().event["name"], "login_attempt");
    // "c" was loaded too, but has another user than "b" and so is not in its batch.
    EXPECT_EQ(again.Size(), 2u);

    std::ofstream(file) << R"({"events": [{"event": {"id": "x"}, "time": 5}, 7, {"time": 1}]})";
    AnalyticsQueue damaged(file);
    // The bare 7 and the entry without an event are the two counted as lost.
    EXPECT_EQ(damaged.Load(6), 2u);
    EXPECT_EQ(Ids(damaged.NextBatch(10)), std::vector<std::string>{"x"});
    std::ofstream(file) << "not json";
    AnalyticsQueue unreadable(file);
    // A file that is not JSON gives an empty queue and counts nothing as lost.
    EXPECT_EQ(unreadable.Load(kNow), 0u);
    EXPECT_TRUE(unreadable.Empty());
}

}  // namespace
}  // namespace Vantor::Backend::detail
