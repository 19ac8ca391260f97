#pragma once
// One caller waiting for the posts of a fetch, with its own time limit: when the limit passes
// first, its timeout callback runs and it never gets results.
//
// Threading: main thread. Lifetime: the timeout routine runs on the host; a handler must outlive
// it (the library keeps handlers in shared pointers until they are answered).

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/core/Routine.h"

namespace Vantor::Engine {
class Component;
}

namespace Vantor::Dadadez::Messaging {

struct RichInboxPost;

class FetchCallbackHandler : public std::enable_shared_from_this<FetchCallbackHandler> {
  public:
    using ResultsCallback =
        std::function<void(const std::vector<std::shared_ptr<RichInboxPost>>& posts)>;

    // Starts the timeout at once when `timeoutDuration` >= 0 and there is a host.
    static std::shared_ptr<FetchCallbackHandler> Create(ResultsCallback onResultCallback,
                                                        float timeoutDuration,
                                                        std::function<void()> onTimeoutCallback,
                                                        Engine::Component* host);
    void OnResults(const std::vector<std::shared_ptr<RichInboxPost>>& results);
    bool TimedOut() const { return m_timedOutAlready; }

  private:
    FetchCallbackHandler() = default;
    static Engine::Routine Timeout(std::weak_ptr<FetchCallbackHandler> self, float seconds);

    ResultsCallback m_onResultsCallback;
    float m_timeoutDuration = 0;
    std::function<void()> m_onTimeoutCallback;
    Engine::Component* m_host = nullptr;
    Engine::RoutineHandle m_timeoutRoutine;
    bool m_timedOutAlready = false;
};

// Runs at most `maxActive` routines at once on a host; the rest wait in arrival order.
class RoutineQueue {
  public:
    using Starter = std::function<void(Engine::Routine)>;
    // `maxActive` 0 is a programmer error and is raised to 1 (with an error log).
    RoutineQueue(unsigned maxActive, Starter routineStarter);

    void Run(Engine::Routine routine);
    // Ends as soon as no routine of this queue is active.
    Engine::Routine WaitAll();
    unsigned NumActive() const { return m_state->numActive; }

  private:
    struct State {
        unsigned maxActive = 1;
        Starter routineStarter;
        std::deque<Engine::Routine> queue;  // front is the oldest
        unsigned numActive = 0;
    };
    static void Run(const std::shared_ptr<State>& state, Engine::Routine routine);
    static Engine::Routine RoutineRunner(std::shared_ptr<State> state, Engine::Routine routine);
    std::shared_ptr<State> m_state;
};

}  // namespace Vantor::Dadadez::Messaging
