/*
 * Runs queued functions one at a time on a single worker thread. Post() and Stop() change the
 * queue and the stop flag under m_mutex, then wake Run().
 */
#include "platform/plugins/PluginThread.h"

namespace Vantor::Plugins {

// m_thread is declared last, so the mutex, queue and flag exist before Run() starts.
PluginThread::PluginThread() : m_thread([this] { Run(); }) {}

PluginThread::~PluginThread() {
    Stop();
}

void PluginThread::Stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && !IsPluginThread()) m_thread.join();
}

void PluginThread::Post(std::function<void()> work) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stop) return;
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void PluginThread::Run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_work.empty(); });
            // An empty queue here means m_stop is set; work still queued at Stop() is run first.
            if (m_work.empty()) return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Run without the lock, so the work itself may call Post().
        work();
    }
}

}  // namespace Vantor::Plugins
