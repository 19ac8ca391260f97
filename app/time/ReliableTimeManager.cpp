/*
 * Turns answers of the time service into a clock: NetworkUpdate sends a request and stores the
 * service's time beside the engine's real time, and CorrectedNow adds the real time passed since
 * then. Start, two loops and the return from a pause ask for updates, and m_isUpdating keeps these
 * from overlapping. Trust changes only through ChangeReliability, which tells listeners when the
 * flag flips and stays quiet otherwise. A duplicate instance is marked in Awake and from then on
 * neither starts a loop nor touches the service.
 */
#include "app/time/ReliableTimeManager.h"

#include <charconv>
#include <cmath>

#include "app/time/TimeService.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Singleton.h"
#include "platform/engine/core/Time.h"

namespace Vantor {

namespace {

Engine::Ref<ReliableTimeManager> s_instance;

ReliableTimeManager* Live() {
    return Engine::LiveInstance(s_instance);
}

// The whole body as a signed 64-bit decimal, surrounding white space allowed.
bool ParseMilliseconds(const std::string& body, std::int64_t& out) {
    auto begin = body.find_first_not_of(" \t\r\n");
    auto end = body.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return false;
    const char* first = body.data() + begin;
    const char* last = body.data() + end + 1;
    const auto [ptr, ec] = std::from_chars(first, last, out);
    // Text left after the digits, as in "12a", fails, and so does a value beyond 64 bits. A
    // leading plus sign fails too, since from_chars does not take one.
    return ec == std::errc{} && ptr == last;
}

}  // namespace

const ReliableTimeManager::DateTime ReliableTimeManager::s_epoch{};
ReliableTimeManager::ReliabilityChanged ReliableTimeManager::OnReliabilityChanged;

ReliableTimeManager* ReliableTimeManager::Instance() {
    return Live();
}

void ReliableTimeManager::SetDependencies(std::shared_ptr<TimeService> service,
                                          std::shared_ptr<const DeviceUtcClock> deviceClock) {
    m_service = std::move(service);
    m_deviceClock = std::move(deviceClock);
}

void ReliableTimeManager::Awake() {
    if (!Engine::ClaimSingleton(*this, s_instance)) {
        m_duplicate = true;
        return;
    }
}

void ReliableTimeManager::Start() {
    if (m_duplicate) return;
    if (!m_service) {
        // A shared_ptr built on an empty owner never deletes: the runtime's object is only
        // borrowed and must outlive its use here. A service set earlier through SetDependencies
        // wins.
        if (auto* provided = runtime().Find<TimeService>())
            m_service = std::shared_ptr<TimeService>(std::shared_ptr<void>{}, provided);
    }
    if (!m_deviceClock) {
        if (auto* provided = runtime().Find<DeviceUtcClock>())
            m_deviceClock =
                std::shared_ptr<const DeviceUtcClock>(std::shared_ptr<void>{}, provided);
        else
            m_deviceClock = std::make_shared<SystemUtcClock>();
    }
    if (!m_service) Engine::Log::MissingDependency("the reliable clock's time service");
    m_started = true;
    StartRoutine(RefreshLoop());
    StartRoutine(RetryLoop());
    StartUpdate();
}

void ReliableTimeManager::OnDestroy() {
    StopAllRoutines();
    if (m_duplicate) return;
    // The routine that would have timed the request out has just been stopped, so the request is
    // cancelled here.
    if (m_isUpdating && m_service) m_service->Cancel();
    Engine::ReleaseSingleton(*this, s_instance);
}

void ReliableTimeManager::OnApplicationPause(bool paused) {
    if (m_duplicate) return;
    // Trust is dropped both on pausing and on resuming. A request already in flight is left to
    // finish, and its success restores trust. m_started holds back an update asked for before
    // Start has chosen the service and the clock.
    ChangeReliability(false);
    if (!paused && m_started && !m_isUpdating) StartUpdate();
}

void ReliableTimeManager::StartUpdate() {
    if (m_isUpdating) return;
    StartRoutine(NetworkUpdate());
}

Engine::Routine ReliableTimeManager::RefreshLoop() {
    for (;;) {
        co_await Engine::WaitForSecondsRealtime(m_waitForSeconds);
        if (!m_isUpdating) co_await NetworkUpdate();
    }
}

Engine::Routine ReliableTimeManager::RetryLoop() {
    for (;;) {
        co_await Engine::WaitForSecondsRealtime(m_retrySeconds);
        if (m_needsToRetry && !m_isUpdating) co_await NetworkUpdate();
    }
}

Engine::Routine ReliableTimeManager::NetworkUpdate() {
    // The flag is tested and set with no suspension in between, so of two callers on the main
    // thread only one goes on.
    if (m_isUpdating) co_return;
    m_isUpdating = true;
    const double started = Engine::Time::realtimeSinceStartup();
    // Each failing path runs this before leaving: with m_isUpdating left true, no later update
    // could begin. m_needsToRetry is what RetryLoop looks for.
    auto fail = [this](const std::string& why) {
        Engine::Log::Warning("ReliableTimeManager: time request failed: " + why);
        ChangeReliability(false);
        m_isUpdating = false;
        m_needsToRetry = true;
    };
    if (!m_service) {
        fail("no time service");
        co_return;
    }
    auto answer = m_service->Request();
    const auto* pending = &answer;
    auto answeredOrLate = [pending, started] {
        return pending->IsCompleted() ||
               Engine::Time::realtimeSinceStartup() - started >= m_requestTimeoutSeconds;
    };
    co_await Engine::WaitUntil(answeredOrLate);
    if (!answer.IsCompleted()) {
        m_service->Cancel();
        fail("no answer within " + std::to_string(static_cast<int>(m_requestTimeoutSeconds)) +
             " s");
        co_return;
    }
    std::int64_t milliseconds = 0;
    if (!answer.IsCompletedSuccessfully()) {
        fail(answer.Error());
        co_return;
    }
    if (!ParseMilliseconds(answer.Result(), milliseconds)) {
        fail("the answer is not a number of milliseconds");
        co_return;
    }
    const double now = Engine::Time::realtimeSinceStartup();
    // The service is taken to have read its clock halfway through the round trip: with 80 ms gone,
    // an answer of 1000000 becomes 1000040.
    const auto elapsedMs = static_cast<std::int64_t>(std::floor((now - started) * 1000));
    const auto network = s_epoch + std::chrono::milliseconds(milliseconds + elapsedMs / 2);
    m_networkTimeAtUpdate = std::chrono::time_point_cast<DateTime::duration>(network);
    m_realtimeAtUpdate = now;
    m_localOffset = std::chrono::duration_cast<TimeSpan>(m_networkTimeAtUpdate - DeviceNow());
    m_isUpdating = false;
    m_needsToRetry = false;
    // Comes last, so that a listener called from here finds the new time stored and IsUpdating()
    // already false.
    ChangeReliability(true);
}

void ReliableTimeManager::ChangeReliability(bool reliable) {
    const bool old = m_isReliable;
    m_isReliable = reliable;
    if (old != reliable) OnReliabilityChanged.Invoke(reliable);
}

ReliableTimeManager::DateTime ReliableTimeManager::DeviceNow() const {
    return m_deviceClock ? m_deviceClock->UtcNow() : std::chrono::system_clock::now();
}

ReliableTimeManager::DateTime ReliableTimeManager::CorrectedNow() const {
    const double since = Engine::Time::realtimeSinceStartup() - m_realtimeAtUpdate;
    // A negative difference counts as zero, so the result never falls below the stored network
    // time.
    const auto step = std::chrono::duration_cast<DateTime::duration>(
        std::chrono::duration<double>(since < 0 ? 0 : since));
    return m_networkTimeAtUpdate + step;
}

bool ReliableTimeManager::GetTime(DateTime& time) const {
    time = m_isReliable ? CorrectedNow() : DeviceNow();
    return m_isReliable;
}

bool ReliableTimeManager::GetTimestamp(int& timestamp) const {
    DateTime time;
    const bool reliable = GetTime(time);
    timestamp = ConvertDateTimeToEpochTimestamp(time);
    return reliable;
}

int ReliableTimeManager::GetTimeEpoch() const {
    int timestamp = 0;
    GetTimestamp(timestamp);
    return timestamp;
}

int ReliableTimeManager::ConvertDateTimeToEpochTimestamp(DateTime time) {
    // Rounds towards the past: half a second before the epoch gives -1, where plain truncation
    // would give 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time - s_epoch).count();
    return static_cast<int>(seconds);
}

}  // namespace Vantor
