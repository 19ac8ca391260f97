#pragma once
// The event streams, one per app instance: queues of server-sent-event frames, the user bound to
// each stream and the push tokens delivered over it.
//
// Threading: all methods are thread-safe. Frames are queued by any thread; the one connection that
// serves the stream is woken (its waker runs outside the stream's lock) and takes them in order.
// A frame's body is shared: an event serialised once is queued on every stream that gets it, and
// only its `id:` line is the stream's own.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vantor::Emulator {

// "event: NAME\ndata: JSON\n\n", ready to share.
using FrameBody = std::shared_ptr<const std::string>;
FrameBody MakeFrame(const std::string& event, const nlohmann::json& data);

class Stream {
  public:
    explicit Stream(std::string id) : m_id(std::move(id)) {}
    const std::string& Id() const { return m_id; }

    // False when the stream is closed; a reader that lags too far behind gets its stream closed.
    bool Enqueue(const std::string& event, const nlohmann::json& data);
    bool Enqueue(FrameBody body);
    // Queues without waking the reader; Wake() after the last of a burst sends them together.
    bool EnqueueQuietly(FrameBody body);
    // Queues an event that leaves the stream at position `seq` of the database's change log;
    // returns its event number, 0 when the stream is closed.
    int64_t EnqueueAt(FrameBody body, int64_t seq, bool wake = true);
    // Queues database events (each with its log position) together, then wakes the reader once.
    void EnqueueAll(const std::vector<std::pair<FrameBody, int64_t>>& frames);
    // A stream of a backend sharing its store: every `id:` reads "<stream id>.<number>.<position>",
    // which is what a client that reconnects elsewhere sends back as Last-Event-ID. A resumed
    // stream goes on numbering after `lastNumber`.
    void MakeResumable(int64_t position, int64_t lastNumber = 0);
    void Wake();
    // A comment line (no id), such as a keep-alive.
    bool EnqueueComment(const std::string& text);
    // `wake` runs whenever frames arrive while none were waiting, and once at close.
    void SetWaker(std::function<void()> wake);
    // Appends every waiting frame to `out` (each numbered one after its "id: ..." line) and
    // forgets them; false once the stream is closed.
    bool Take(std::string& out);
    void Close();
    bool IsClosed() const;

    void SetUser(const std::string& uid);
    std::string User() const;

  private:
    static constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;

    int64_t Push(bool numbered, FrameBody body, bool wake, int64_t seq = -1);
    // With m_mutex held: false when the stream had to close (its reader lags too far behind).
    bool PushLocked(bool numbered, FrameBody body, int64_t seq, int64_t& taken);
    // A frame as queued: its `id:` line is written by the reader's thread when it takes it.
    struct Waiting {
        FrameBody body;
        int64_t number = 0;  // 0: a comment, without an id
        int64_t position = 0;
    };
    // With m_mutex held, once the stream closed for lagging: its waker, taken out.
    std::function<void()> CloseLaggingLocked();

    const std::string m_id;
    mutable std::mutex m_mutex;
    std::vector<Waiting> m_frames;
    size_t m_queuedBytes = 0;
    int64_t m_nextEventId = 1;
    bool m_resumable = false;
    int64_t m_position = 0;
    bool m_closed = false;
    bool m_wakePending = false;
    std::function<void()> m_wake;
    std::string m_uid;
};

class Streams {
  public:
    std::shared_ptr<Stream> Open();
    // A stream under an id given elsewhere (one resumed from another process).
    std::shared_ptr<Stream> Adopt(const std::string& id);
    std::shared_ptr<Stream> Find(const std::string& id) const;
    void Remove(const std::string& id);
    std::vector<std::shared_ptr<Stream>> All() const;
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
