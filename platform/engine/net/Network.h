#pragma once
// The phone's network connection as the device sees it: online or not, and how slow.
//
// A phone without a connection fails every request at once with NoConnectionError(), not after a
// time-out; a slow one holds each request back by Delay() before it leaves. The simulator turns
// these (airplane mode, a poor signal); every web stack of the phone asks before it sends.
//
// Threading: every method may be called from any thread. Watchers run on the thread that changed
// the state, after the change; they must only hand work to their own thread (post, wake up).
// Lifetime: Device() is the simulated phone's network for the whole process; other instances
// (another phone in a test) are plain shared objects.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Vantor::Engine {

class Network {
  public:
    using Watcher = std::function<void(bool online)>;

    static std::shared_ptr<Network> Device();
    // The error text of a request made without a connection.
    static const std::string& NoConnectionError();

    bool IsOnline() const { return m_online.load(); }
    std::chrono::milliseconds Delay() const { return std::chrono::milliseconds(m_delayMs.load()); }

    void SetOnline(bool online);
    // Negative delays count as none.
    void SetDelay(std::chrono::milliseconds delay);

    // Told of every change of IsOnline(); returns an id for Unwatch. A watcher removed returns
    // only once no call of it is running.
    std::uint64_t Watch(Watcher watcher);
    void Unwatch(std::uint64_t id);

  private:
    std::atomic<bool> m_online{true};
    std::atomic<std::int64_t> m_delayMs{0};
    std::recursive_mutex m_watchMutex;
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, Watcher> m_watchers;
};

}  // namespace Vantor::Engine
