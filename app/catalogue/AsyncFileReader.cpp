/*
 * Read queues a job under the mutex. The one worker in Run takes jobs from the front, reads each
 * file outside the lock and posts its callback to the queue, so results are posted in request
 * order.
 */
#include "app/catalogue/AsyncFileReader.h"

#include <fstream>
#include <iterator>

namespace Vantor {

// m_thread is the last member declared, so the mutex, the condition variable and the deque are
// already built when Run starts using them.
AsyncFileReader::AsyncFileReader(std::shared_ptr<Engine::MainThreadQueue> queue)
    : m_queue(std::move(queue)), m_thread([this] { Run(); }) {}

AsyncFileReader::~AsyncFileReader() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void AsyncFileReader::Read(std::filesystem::path file, Done done) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({std::move(file), std::move(done)});
    }
    m_wake.notify_one();
}

void AsyncFileReader::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        std::ifstream in(job.file, std::ios::binary);
        bool ok = static_cast<bool>(in);
        if (ok) {
            bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            ok = !in.bad();
        }
        // A read that failed midway may have left bytes behind; they are dropped.
        if (!ok) bytes->clear();
        m_queue->Post([done = std::move(job.done), ok, bytes] { done(ok, bytes); });
    }
}

}  // namespace Vantor
