#pragma once
// The event streams, one per app instance: queues of server-sent-event frames, the user bound to
// each stream and the push tokens delivered over it.
//
// Threading: all methods are thread-safe. A stream's frames are written by any worker and read by
// the one worker that serves its HTTP response. Wait() never blocks longer than its bound, so the
// HTTP server can always stop.

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Vantor::Emulator {

class Stream {
  public:
    explicit Stream(std::string id) : m_id(std::move(id)) {}
    const std::string& Id() const { return m_id; }

    // False when the stream is closed; a reader that lags too far behind gets its stream closed.
    bool Enqueue(const std::string& event, const nlohmann::json& data);
    void EnqueueRaw(std::string frame);
    // Waits up to `bound` for frames and moves them into `out`; false once closed.
    bool Wait(std::string& out, std::chrono::milliseconds bound);
    void Close();
    bool IsClosed() const;

    void SetUser(const std::string& uid);
    std::string User() const;

  private:
    static constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;

    const std::string m_id;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_frames;
    size_t m_queuedBytes = 0;
    bool m_closed = false;
    std::string m_uid;
};

class Streams {
  public:
    std::shared_ptr<Stream> Open();
    std::shared_ptr<Stream> Find(const std::string& id) const;
    void Remove(const std::string& id);
    void CloseAll();
    size_t Count() const;

    void BindToken(const std::string& token, const std::string& streamId);
    // True when a live stream took the message.
    bool Push(const std::string& token, const nlohmann::json& message);

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Stream>> m_streams;
    std::map<std::string, std::string> m_tokenStreams;
};

}  // namespace Vantor::Emulator
