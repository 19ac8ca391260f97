// The reliable clock over the manual frame clock, a settable device clock and a scripted time
// service: the correction, the reliable flag, retries, time-outs and a device clock that moves.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "app/time/ReliableTimeManager.h"
#include "app/time/TimeService.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "tests/app/support/TestWorld.h"
#include "tests/support/Pump.h"

namespace Vantor {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Each request waits until the test answers, fails or never answers it.
class ScriptedTimeService final : public TimeService {
  public:
    // Keeps the source in `pending` and hands out its task, which stays unfinished until Answer or
    // Fail completes that source. `requests` counts the calls and does not go down when a request
    // is answered.
    Engine::Task<std::string> Request() override {
        pending.emplace_back();
        ++requests;
        return pending.back().GetTask();
    }
    // Only counts. The cancelled request stays in `pending`, so a test can still answer it after
    // its time-out.
    void Cancel() override { ++cancels; }
    void Answer(const std::string& body) { Take().SetResult(body); }
    void Fail(const std::string& error) { Take().SetError(error); }
    bool HasPending() const { return !pending.empty(); }

    std::deque<Engine::TaskSource<std::string>> pending;
    int requests = 0;
    int cancels = 0;

  private:
    // Oldest request first. The source is copied out because pop_front destroys the stored one,
    // and the copy has to complete the task already handed out. Needs a pending request: front()
    // of an empty deque is undefined.
    Engine::TaskSource<std::string> Take() {
        auto next = pending.front();
        pending.pop_front();
        return next;
    }
};

// Stands still unless a test moves `now`; advancing the frame clock does not touch it, so a test
// can tell which of the two clocks a result followed.
class SettableUtcClock final : public DeviceUtcClock {
  public:
    Clock::time_point UtcNow() const override { return now; }
    // A Unix time that still fits the int GetTimestamp fills in, whose maximum is 2,147,483,647.
    Clock::time_point now = Clock::time_point{} + 1'750'000'000s;
};

std::int64_t UnixMs(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

class ReliableTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Subscribed before the manager exists, so a change raised while it is created would be
        // recorded too.
        watching = ReliableTimeManager::OnReliabilityChanged.Add(
            [this](bool reliable) { changes.push_back(reliable); });
        auto* object = world.runtime().CreateObject("Reliable Time");
        manager = object->AddComponent<ReliableTimeManager>();
        manager->SetDependencies(service, device);
    }
    // The event is static and its handler writes to `changes` of this fixture. `world`, declared
    // first, is destroyed after `changes`, so the subscription has to end before the members go.
    void TearDown() override { watching.Reset(); }

    // Frames of real time on the manual clock (the waits count real time).
    void Run(double seconds, double dt = 0.125) {
        // Rounds up to whole frames: 10 s at 0.125 are 80 frames, 0.3 s are 2.4 and so 3. The 1e-9
        // keeps a quotient a hair above a whole number from costing an extra frame.
        Testing::RunFrames(world.runtime(), world.clock(),
                           static_cast<int>(std::ceil(seconds / dt - 1e-9)), dt);
    }
    // Ticks without advancing the manual clock, so an answer can be taken in while no time passes.
    void Frame() { world.runtime().Tick(); }
    // Real time until the service has been asked `count` times; the seconds that took.
    double RunUntilRequests(int count, double limit = 60) {
        double waited = 0;
        // Steps of 0.125 add up exactly in binary, so `waited` does not drift. Reaching `limit`
        // ends the loop without a failure; callers have to check the count themselves.
        while (service->requests < count && waited < limit) {
            Run(0.125);
            waited += 0.125;
        }
        return waited;
    }
    std::string ServiceMs(std::int64_t ms) { return std::to_string(ms); }

    // A bare world bootstraps no app, so the manager made in SetUp is the first one and takes
    // charge.
    Testing::TestWorld world{{.bare = true}};
    std::shared_ptr<ScriptedTimeService> service = std::make_shared<ScriptedTimeService>();
    std::shared_ptr<SettableUtcClock> device = std::make_shared<SettableUtcClock>();
    ReliableTimeManager* manager = nullptr;
    std::vector<bool> changes;
    Engine::Subscription watching;
};

TEST_F(ReliableTimeTest, BeforeTheFirstAnswerTheDeviceTimeIsGivenAsUnreliable) {
    Frame();
    ASSERT_EQ(service->requests, 1);
    EXPECT_TRUE(manager->IsUpdating());
    int timestamp = 0;
    // False only says the time is not corrected; `timestamp` is filled in all the same, with the
    // device's time.
    EXPECT_FALSE(manager->GetTimestamp(timestamp));
    EXPECT_EQ(timestamp, 1'750'000'000);
    EXPECT_EQ(manager->GetTimeEpoch(), 1'750'000'000);
    // Starting out unreliable is not a change and raises no event.
    EXPECT_TRUE(changes.empty());
}

TEST_F(ReliableTimeTest, ACorrectedClockIgnoresTheDeviceClockBeingSetAfterwards) {
    Frame();
    // The device runs 90 s behind the service; the answer comes in the next frame.
    service->Answer(ServiceMs(UnixMs(device->now + 90s)));
    Frame();
    Frame();
    ASSERT_TRUE(manager->IsReliable());
    EXPECT_EQ(changes, std::vector<bool>{true});
    // The offset is service time minus device time. No clock time passed between request and
    // answer, so nothing is added for the round trip.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(manager->LocalOffset()).count(), 90);
    int timestamp = 0;
    EXPECT_TRUE(manager->GetTimestamp(timestamp));
    EXPECT_EQ(timestamp, 1'750'000'090);

    // Setting the device clock a day ahead, or back, moves nothing; real time does.
    for (const auto shift : {24h, -48h, 24h}) {
        // The shifts add up to zero: a day ahead, a day behind, then back at the start.
        device->now += shift;
        EXPECT_TRUE(manager->GetTimestamp(timestamp));
        EXPECT_EQ(timestamp, 1'750'000'090);
    }
    // The device is a day ahead again while ten seconds of frames pass; only those ten count, so
    // 1'750'000'090 becomes 1'750'000'100.
    device->now += 24h;
    Run(10);
    EXPECT_EQ(manager->GetTimeEpoch(), 1'750'000'100);
}

TEST_F(ReliableTimeTest, HalfTheRoundTripIsAddedToTheServiceTime) {
    Frame();
    // The round trip takes 801 ms by the frame clock. Half of it is 400.5 ms, which comes out as
    // 400 in whole milliseconds.
    world.clock().Advance(0.801);
    service->Answer(ServiceMs(UnixMs(device->now)));
    Frame();
    ReliableTimeManager::DateTime time;
    ASSERT_TRUE(manager->GetTime(time));
    EXPECT_EQ(UnixMs(time), UnixMs(device->now) + 400);
}

TEST_F(ReliableTimeTest, FailedAnswersAreAskedAgainAboutEveryFiveSeconds) {
    struct Case {
        const char* name;
        std::function<void(ScriptedTimeService&)> answer;
    };
    // The whole body has to be a number that fits. A parser that stops at the first non-digit
    // would accept the trailing text case, and the run of nines is longer than the 19 digits of
    // the largest 64-bit signed value.
    const std::vector<Case> cases = {
        {"not a number", [](ScriptedTimeService& s) { s.Answer("soon"); }},
        {"empty", [](ScriptedTimeService& s) { s.Answer(""); }},
        {"trailing text", [](ScriptedTimeService& s) { s.Answer("1750000000000ms"); }},
        {"beyond 64 bits", [](ScriptedTimeService& s) { s.Answer("99999999999999999999999"); }},
        {"request error", [](ScriptedTimeService& s) { s.Fail("Cannot connect"); }},
    };
    Frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case answers the request that the retry of the case before it sent; the first one
        // answers the request of the opening frame. After five cases six requests were made, and
        // the sixth is left for the good answer below.
        const int before = service->requests;
        ASSERT_TRUE(service->HasPending());
        c.answer(*service);
        Frame();
        Frame();
        EXPECT_FALSE(manager->IsReliable());
        // The flag is down while the manager waits for the next try, not only after a success.
        EXPECT_FALSE(manager->IsUpdating());
        const double waited = RunUntilRequests(before + 1);
        EXPECT_EQ(service->requests, before + 1);
        EXPECT_LE(waited, ReliableTimeManager::m_retrySeconds);
    }
    service->Answer(ServiceMs(UnixMs(device->now)));
    Frame();
    Frame();
    EXPECT_TRUE(manager->IsReliable());
    // Well past the retry delay but short of the five-minute refresh, so no request is due in this
    // span.
    Run(30);
    EXPECT_FALSE(service->HasPending()) << "no retry once an answer arrived";
}

TEST_F(ReliableTimeTest, ARequestWithNoAnswerTimesOutAndALateAnswerIsIgnored) {
    Frame();
    // Stops half a second before the time-out; the next Run ends half a second after it.
    Run(ReliableTimeManager::m_requestTimeoutSeconds - 0.5);
    EXPECT_TRUE(manager->IsUpdating());
    Run(1);
    EXPECT_FALSE(manager->IsUpdating());
    EXPECT_EQ(service->cancels, 1);
    EXPECT_FALSE(manager->IsReliable());

    // The first request answers after its time-out: ignored.
    service->Answer(ServiceMs(UnixMs(device->now + 3600s)));
    Frame();
    Frame();
    EXPECT_FALSE(manager->IsReliable());

    // The wait for the retry starts after the time-out, and the late answer must not have stopped
    // it.
    EXPECT_LE(RunUntilRequests(2), ReliableTimeManager::m_retrySeconds);
    ASSERT_EQ(service->requests, 2);
    service->Answer(ServiceMs(UnixMs(device->now + 30s)));
    Frame();
    Frame();
    EXPECT_TRUE(manager->IsReliable());
    // The late answer took the first request off the queue, so this one went to the second. An
    // offset of 30 and not 3600 shows which answer was used.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(manager->LocalOffset()).count(), 30);
}

TEST_F(ReliableTimeTest, APauseMakesTheClockUnreliableUntilTheNextSuccess) {
    Frame();
    service->Answer(ServiceMs(UnixMs(device->now + 90s)));
    Frame();
    Frame();
    ASSERT_EQ(changes, std::vector<bool>{true});

    world.runtime().SetApplicationPause(true);
    Frame();
    // The pause alone takes the reliable state away, and GetTimestamp falls back to the device's
    // time.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    int timestamp = 0;
    EXPECT_FALSE(manager->GetTimestamp(timestamp));
    EXPECT_EQ(timestamp, UnixMs(device->now) / 1000);

    world.runtime().SetApplicationPause(false);
    Frame();
    // Resuming sends a request at once but raises no event; the clock counts as reliable again
    // only when the answer is in.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    ASSERT_TRUE(service->HasPending());
    EXPECT_TRUE(manager->IsUpdating());
    service->Answer(ServiceMs(UnixMs(device->now + 90s)));
    Frame();
    Frame();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

TEST_F(ReliableTimeTest, TheClockIsRefreshedEveryFiveMinutesOfRealTime) {
    Frame();
    service->Answer(ServiceMs(UnixMs(device->now)));
    Frame();
    // 598 frames of half a second end one second before the refresh is due; the next four end one
    // second after it.
    Run(299, 0.5);
    EXPECT_EQ(service->requests, 1);
    Run(2, 0.5);
    EXPECT_EQ(service->requests, 2);
    // A second manager leaves the first in charge.
    auto* second = world.runtime().CreateObject("Another")->AddComponent<ReliableTimeManager>();
    // Both managers share one service, so a request from the second would raise the count to 3.
    second->SetDependencies(service, device);
    Frame();
    EXPECT_EQ(ReliableTimeManager::Instance(), manager);
    EXPECT_EQ(service->requests, 2);
}

TEST(TimeServiceUrl, TheSettingWinsElseTheBackendsTimePath) {
    EXPECT_EQ(TimeServiceUrl("https://time.example/now", "http://127.0.0.1:9"),
              "https://time.example/now");
    EXPECT_EQ(TimeServiceUrl("", "http://127.0.0.1:9"), "http://127.0.0.1:9/time");
    EXPECT_EQ(TimeServiceUrl("", "http://127.0.0.1:9/"), "http://127.0.0.1:9/time");
    EXPECT_EQ(TimeServiceUrl("", ""), "");
    // Of a comma-separated list the first address is used, and its trailing slash is not doubled.
    EXPECT_EQ(TimeServiceUrl("", "http://127.0.0.1:9/,http://127.0.0.1:10"),
              "http://127.0.0.1:9/time");
}

}  // namespace
}  // namespace Vantor

namespace Vantor {
namespace {

TEST(ReliableTimeWithEmulator, TheAppsClockIsCorrectedByTheEmulatorsTimeService) {
    Testing::TestWorld world;
    // Instance() may still be null in early frames, hence the check before IsReliable.
    ASSERT_TRUE(world.TickUntil([] {
        const auto* manager = ReliableTimeManager::Instance();
        return manager && manager->IsReliable();
    }));
    int timestamp = 0;
    EXPECT_TRUE(ReliableTimeManager::Instance()->GetTimestamp(timestamp));
    const auto device = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // TickUntil moves the frame clock by 1/60 s a frame however much wall time passes, so the two
    // clocks may drift apart a little; five seconds leave room for that.
    EXPECT_LE(std::abs(timestamp - device), 5);
}

}  // namespace
}  // namespace Vantor
