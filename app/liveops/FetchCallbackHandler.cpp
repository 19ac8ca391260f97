/*
 * Races a fetch against an optional timeout and limits how many routines run at once. Results that
 * arrive in time stop the timeout routine, and results that arrive after it has fired are dropped.
 * The queue starts runners up to its limit and parks further routines, which the runners take over
 * in order of arrival. Its state is shared, so runners keep it alive by themselves.
 */
#include "app/liveops/FetchCallbackHandler.h"

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Log.h"

namespace Vantor::Dadadez::Messaging {

namespace Log = Engine::Log;

std::shared_ptr<FetchCallbackHandler> FetchCallbackHandler::Create(
    ResultsCallback onResultCallback, float timeoutDuration,
    std::function<void()> onTimeoutCallback, Engine::Component* host) {
    std::shared_ptr<FetchCallbackHandler> handler(new FetchCallbackHandler());
    handler->m_onResultsCallback = std::move(onResultCallback);
    handler->m_timeoutDuration = timeoutDuration;
    handler->m_onTimeoutCallback = std::move(onTimeoutCallback);
    handler->m_host = host;
    // A negative duration or a null host means no timeout; zero still starts one.
    if (timeoutDuration >= 0 && host)
        handler->m_timeoutRoutine = host->StartRoutine(Timeout(handler, timeoutDuration));
    return handler;
}

// The weak pointer keeps the waiting routine from extending the handler's life: if the handler is
// gone when the wait ends, nothing is called.
Engine::Routine FetchCallbackHandler::Timeout(std::weak_ptr<FetchCallbackHandler> self,
                                              float seconds) {
    co_await Engine::WaitForSecondsRealtime(seconds);
    const auto handler = self.lock();
    if (!handler) co_return;
    Log::Debug("[ZAD+] Timeout occured while fetching; invoking `OnTimeout()`...");
    // Set before the callback, so results that come during or after it are dropped.
    handler->m_timedOutAlready = true;
    if (handler->m_onTimeoutCallback) handler->m_onTimeoutCallback();
}

void FetchCallbackHandler::OnResults(const std::vector<std::shared_ptr<RichInboxPost>>& results) {
    if (m_host && !m_timeoutRoutine.IsDone()) m_host->StopRoutine(m_timeoutRoutine);
    Log::Debug("[ZAD+] Fetching succeeded; invoking `OnResults()`...");
    if (!m_timedOutAlready && m_onResultsCallback) m_onResultsCallback(results);
}

RoutineQueue::RoutineQueue(unsigned maxActive, Starter routineStarter)
    : m_state(std::make_shared<State>()) {
    if (maxActive == 0) {
        Log::Error("Must be at least one (maxActive)");
        // With a limit of 0 nothing would ever start, since only a running runner takes routines
        // from the queue.
        maxActive = 1;
    }
    m_state->maxActive = maxActive;
    m_state->routineStarter = std::move(routineStarter);
}

void RoutineQueue::Run(Engine::Routine routine) {
    Run(m_state, std::move(routine));
}

void RoutineQueue::Run(const std::shared_ptr<State>& state, Engine::Routine routine) {
    // With a limit of 2 and five long routines, two start and three wait.
    if (state->numActive >= state->maxActive) {
        state->queue.push_back(std::move(routine));
        return;
    }
    // Counted before it starts, so a routine that ends within its first step is never missed.
    ++state->numActive;
    state->routineStarter(RoutineRunner(state, std::move(routine)));
}

// One runner takes the queued routines in turn: routines that end within their first step (cache
// hits) then run one after another inside this step, with no frame and no deeper stack each.
Engine::Routine RoutineQueue::RoutineRunner(std::shared_ptr<State> state, Engine::Routine routine) {
    for (;;) {
        co_await std::move(routine);
        if (state->queue.empty()) break;
        routine = std::move(state->queue.front());
        state->queue.pop_front();
    }
    // Reached only with an empty queue, so a slot passes from routine to routine without the count
    // changing, and a count of zero also means nothing is queued.
    --state->numActive;
}

Engine::Routine RoutineQueue::WaitAll() {
    // The routine's own reference keeps the state alive while it waits, which the raw pointer in
    // idle depends on.
    const auto state = m_state;
    const State* raw = state.get();
    auto idle = [raw] { return raw->numActive == 0; };
    if (idle()) co_return;
    co_await Engine::WaitUntil(idle);
}

}  // namespace Vantor::Dadadez::Messaging
