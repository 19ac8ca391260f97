#pragma once
// Reads whole files on one worker thread and hands each result to the main-thread queue.
//
// Threading: Read() on the main thread; the callback runs on the main thread when the queue is
// drained. Lifetime: destroying the reader finishes the read in progress, drops queued ones and
// joins the worker; a callback whose owner has gone must check that itself.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/core/Expected.h"
#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor {

class AsyncFileReader {
  public:
    // The file's bytes, or "NOT_FOUND" / "IO_ERROR" when it could not be read.
    using Bytes = std::shared_ptr<std::vector<uint8_t>>;
    using Done = std::function<void(Engine::Expected<Bytes> bytes)>;

    explicit AsyncFileReader(std::shared_ptr<Engine::MainThreadQueue> queue);
    ~AsyncFileReader();
    AsyncFileReader(const AsyncFileReader&) = delete;
    AsyncFileReader& operator=(const AsyncFileReader&) = delete;

    void Read(std::filesystem::path file, Done done);

  private:
    struct Job {
        std::filesystem::path file;
        Done done;
    };
    void Run();

    std::shared_ptr<Engine::MainThreadQueue> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace Vantor
