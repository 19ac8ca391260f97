/*
 * Collects actions from any thread and runs them in posting order on the thread that calls Drain.
 * Each queue guards its own list, while a separate global mutex guards the pointer to the current
 * queue.
 */
#include "platform/engine/core/MainThreadQueue.h"

#include <cstdio>
#include <cstdlib>

#include "platform/engine/core/Task.h"

namespace Vantor::Engine {

namespace {
std::mutex g_currentMutex;
std::shared_ptr<MainThreadQueue> g_current;
}  // namespace

namespace detail {

void NoMainThreadQueue() {
    std::fputs(
        "Task::ContinueOnMainThread called with no main-thread queue current: the continuation "
        "would run on the completing thread\n",
        stderr);
    std::abort();
}

}  // namespace detail

void MainThreadQueue::Post(Action action) {
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(action));
}

size_t MainThreadQueue::Drain() {
    std::vector<Action> batch;
    {
        const std::lock_guard lock(m_mutex);
        // Leaves m_pending empty, so Pending() called from a running action counts just what was
        // posted since the swap.
        batch.swap(m_pending);
    }
    for (auto& action : batch) action();
    return batch.size();
}

size_t MainThreadQueue::Pending() const {
    const std::lock_guard lock(m_mutex);
    return m_pending.size();
}

std::shared_ptr<MainThreadQueue> MainThreadQueue::Current() {
    const std::lock_guard lock(g_currentMutex);
    // The copy shares ownership, so the caller's queue survives a later SetCurrent.
    return g_current;
}

void MainThreadQueue::SetCurrent(std::shared_ptr<MainThreadQueue> queue) {
    const std::lock_guard lock(g_currentMutex);
    g_current = std::move(queue);
}

}  // namespace Vantor::Engine
