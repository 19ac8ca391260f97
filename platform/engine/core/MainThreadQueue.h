#pragma once
// The main-thread action queue.
//
// Threading: Post() may be called from any thread. Drain() runs on the main thread, once per frame:
// it swaps the pending list out under the lock and runs it unlocked, so actions may post more
// actions (those run on the next drain, never in the same one).
// Lifetime: the queue is shared; work posted after the owner is gone is simply never run.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Vantor::Engine {

class MainThreadQueue {
  public:
    using Action = std::function<void()>;

    void Post(Action action);
    // Runs everything posted before this call; returns how many actions ran.
    size_t Drain();
    size_t Pending() const;

    // The queue of the running engine, set by the runtime while it lives. Null when none runs.
    static std::shared_ptr<MainThreadQueue> Current();
    static void SetCurrent(std::shared_ptr<MainThreadQueue> queue);

  private:
    mutable std::mutex m_mutex;
    std::vector<Action> m_pending;
};

}  // namespace Vantor::Engine
