#pragma once
// Where the frame loop gets its time: the real monotonic clock in the app, a manual clock in tests.

#include <atomic>
#include <chrono>

namespace Vantor::Engine {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary fixed origin; never decreases.
    virtual double Now() const = 0;
};

class RealClock final : public Clock {
  public:
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_origin).count();
    }

  private:
    std::chrono::steady_clock::time_point m_origin = std::chrono::steady_clock::now();
};

// Time moves only when told to; thread-safe so workers may read it.
class ManualClock final : public Clock {
  public:
    double Now() const override { return m_now.load(); }
    void Advance(double seconds) { m_now.store(m_now.load() + seconds); }
    void Set(double seconds) { m_now.store(seconds); }

  private:
    std::atomic<double> m_now{0};
};

}  // namespace Vantor::Engine
