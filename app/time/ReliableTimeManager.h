#pragma once
// A UTC clock the device cannot cheat: it asks the time service for the time, and from then on
// answers "now" as that answer plus the real (monotonic) time since it arrived, so a device clock
// set forward or back afterwards moves nothing. Without a trusted answer (before the first, after
// a failure, from a pause until the next success) it answers the device's own time and says so.
//
// Refreshes every 300 s of real time; after a failure asks again every 5 s. A request with no
// answer within m_requestTimeoutSeconds of real time is given up and counts as a failure; an
// answer arriving after that is ignored.
//
// Threading: main thread only. At most one request is in flight.

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Routine.h"

namespace Vantor {

class TimeService;
class DeviceUtcClock;

class ReliableTimeManager : public Engine::Component {
  public:
    using TimeSpan = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    using DateTime = std::chrono::system_clock::time_point;
    using ReliabilityChanged = Engine::Event<bool>;

    static constexpr float m_waitForSeconds = 300;
    static constexpr float m_retrySeconds = 5;
    static constexpr float m_requestTimeoutSeconds = 10;
    static const DateTime s_epoch;

    static ReliableTimeManager* Instance();
    static ReliabilityChanged OnReliabilityChanged;

    bool IsReliable() const { return m_isReliable; }
    bool IsUpdating() const { return m_isUpdating; }

    // Device UTC now, or the corrected time when reliable; returns IsReliable().
    bool GetTime(DateTime& time) const;
    // Whole Unix seconds of GetTime's answer; filled in either way; returns IsReliable().
    bool GetTimestamp(int& timestamp) const;
    int GetTimeEpoch() const;
    static int ConvertDateTimeToEpochTimestamp(DateTime time);

    // Network time minus device time at the last successful update.
    TimeSpan LocalOffset() const { return m_localOffset; }

    // Replaces what the host provided (tests); call before the first frame.
    void SetDependencies(std::shared_ptr<TimeService> service,
                         std::shared_ptr<const DeviceUtcClock> deviceClock);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

  private:
    Engine::Routine RefreshLoop();
    Engine::Routine RetryLoop();
    Engine::Routine NetworkUpdate();
    void StartUpdate();
    void ChangeReliability(bool reliable);
    DateTime DeviceNow() const;
    DateTime CorrectedNow() const;

    std::shared_ptr<TimeService> m_service;
    std::shared_ptr<const DeviceUtcClock> m_deviceClock;
    TimeSpan m_localOffset{0};
    // The service's time at the last success and the engine's real time then.
    DateTime m_networkTimeAtUpdate{};
    double m_realtimeAtUpdate = 0;
    bool m_needsToRetry = false;
    bool m_isReliable = false;
    bool m_isUpdating = false;
    bool m_duplicate = false;
    bool m_started = false;
};

}  // namespace Vantor
