#pragma once
// The plug-ins' own thread: callbacks into the app leave from here, as the platform's do.
//
// Threading: Post() from any thread; work runs in order on the plug-in thread. The destructor
// finishes the work already posted, then joins. Work posted after that is dropped.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Vantor::Plugins {

class PluginThread {
  public:
    PluginThread();
    ~PluginThread();
    PluginThread(const PluginThread&) = delete;
    PluginThread& operator=(const PluginThread&) = delete;

    void Post(std::function<void()> work);
    // Finishes posted work and joins; later Post() calls are dropped. Idempotent.
    void Stop();
    bool IsPluginThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

  private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace Vantor::Plugins
