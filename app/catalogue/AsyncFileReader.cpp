/*
 * Reads queued files one after another on a worker thread and posts each outcome to the
 * main-thread queue. Read adds a job and wakes the worker; Run takes jobs in order of arrival. The
 * mutex guards the job list and the stop flag, which both threads use.
 */
#include "app/catalogue/AsyncFileReader.h"

#include <cerrno>
#include <fstream>
#include <iterator>

namespace Vantor {

// The thread is the last member declared, so the mutex, condition and job list exist before Run
// starts to use them.
AsyncFileReader::AsyncFileReader(std::shared_ptr<Engine::MainThreadQueue> queue)
    : m_queue(std::move(queue)), m_thread([this] { Run(); }) {}

AsyncFileReader::~AsyncFileReader() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock; otherwise the worker could miss the wake-up between testing the flag
        // and going to sleep, and join would hang.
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

namespace {

Engine::Expected<AsyncFileReader::Bytes> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Engine::Fail(errno == ENOENT ? "NOT_FOUND" : "IO_ERROR",
                            "cannot read " + file.string());
    // An empty file is a success with zero bytes, not an error.
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return Engine::Fail("IO_ERROR", "cannot read " + file.string());
    return bytes;
}

}  // namespace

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
        // Done after the lock is released, so a slow disk does not block Read on the main thread.
        auto result = ReadAll(job.file);
        m_queue->Post([done = std::move(job.done), result = std::move(result)]() mutable {
            done(std::move(result));
        });
    }
}

}  // namespace Vantor
