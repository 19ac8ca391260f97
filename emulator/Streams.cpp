/*
 * Queues server-sent events per stream and hands them to the connection that serves it. The
 * enqueue methods other than EnqueueAll go through Push, which numbers a frame, stores it and
 * wakes the reader; the reader's Take then empties the queue and writes the id lines. Wakers are
 * copied or moved out under the stream's lock and run after it is released, since a waker may call
 * back into the stream. Streams maps ids to streams and push tokens to ids, under a separate lock.
 */
#include "emulator/Streams.h"

#include "emulator/Crypto.h"

#include <charconv>

namespace Vantor::Emulator {

// dump with indent -1 gives one line and escapes line breaks inside strings, so the JSON fits one
// `data:` field; the blank line ends the event. Event "hello" with {"a":1} gives "event: hello",
// then "data: {"a":1}". Invalid UTF-8 is replaced, where the default handler would throw.
FrameBody MakeFrame(const std::string& event, const nlohmann::json& data) {
    return std::make_shared<const std::string>(
        "event: " + event +
        "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n");
}

bool Stream::Enqueue(const std::string& event, const nlohmann::json& data) {
    return Enqueue(MakeFrame(event, data));
}

bool Stream::Enqueue(FrameBody body) {
    return Push(true, std::move(body), true) != 0;
}

bool Stream::EnqueueQuietly(FrameBody body) {
    return Push(true, std::move(body), false) != 0;
}

int64_t Stream::EnqueueAt(FrameBody body, int64_t seq, bool wake) {
    return Push(true, std::move(body), wake, seq);
}

// Push returns -1 for a queued comment, which has no number, so the test is against 0 and not for
// a positive result. The text has to be a single line, because a line break would end the comment.
bool Stream::EnqueueComment(const std::string& text) {
    return Push(false, std::make_shared<const std::string>(": " + text + "\n\n"), true) != 0;
}

// Call before queuing events: frames already waiting keep the number and position they were given.
// After MakeResumable(40, 7) on stream "s", an event at seq 42 goes out as "id: s.8.42", and a
// push after it as "id: s.9.42".
void Stream::MakeResumable(int64_t position, int64_t lastNumber) {
    std::lock_guard lock(m_mutex);
    m_resumable = true;
    m_position = position;
    m_nextEventId = lastNumber + 1;
}

void Stream::Wake() {
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mutex);
        // A pending wake already covers the waiting frames, as Take collects all of them at once.
        if (m_closed || m_frames.empty() || m_wakePending) return;
        m_wakePending = true;
        wake = m_wake;
    }
    if (wake) wake();
}

// Moving the waker out means it runs at most once for the close. The explicit nullptr is needed
// because a moved-from std::function has an unspecified state.
std::function<void()> Stream::CloseLaggingLocked() {
    m_closed = true;
    m_frames.clear();
    auto wake = std::move(m_wake);
    m_wake = nullptr;
    return wake;
}

// A refused frame changes nothing: the size is checked before a number is used up. A frame that
// brings the total exactly to the limit still fits.
bool Stream::PushLocked(bool numbered, FrameBody body, int64_t seq, int64_t& taken) {
    // The id line is not written yet: counted at its longest.
    const size_t size = body->size() + (numbered ? m_id.size() + 48 : 0);
    if (m_queuedBytes + size > kMaxQueuedBytes) return false;
    Waiting waiting{std::move(body)};
    if (numbered) {
        // Events other than the database's (hello, push) leave the position as it was.
        if (seq > m_position) m_position = seq;
        taken = m_nextEventId++;
        waiting.number = taken;
        waiting.position = m_position;
    }
    m_queuedBytes += size;
    m_frames.push_back(std::move(waiting));
    return true;
}

// Returns the event number, -1 for a queued comment, or 0 when the stream is closed or had to
// close now.
int64_t Stream::Push(bool numbered, FrameBody body, bool wakeReader, int64_t seq) {
    std::function<void()> wake;
    int64_t taken = -1;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return 0;
        if (!PushLocked(numbered, std::move(body), seq, taken)) {
            wake = CloseLaggingLocked();
            taken = 0;
        } else if (wakeReader && !m_wakePending) {
            // The flag allows one wake per Take: ten frames queued before the reader comes back
            // cause one call. It is set even without a waker; SetWaker works it out afresh.
            m_wakePending = true;
            wake = m_wake;
        }
    }
    if (wake) wake();
    return taken;
}

void Stream::EnqueueAll(const std::vector<std::pair<FrameBody, int64_t>>& frames) {
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        int64_t taken = 0;
        bool lagging = false;
        // The first frame that doesn't fit ends the loop, and closing then drops the ones queued
        // before it as well, so the reader doesn't get part of the list.
        for (const auto& [body, seq] : frames)
            if (!PushLocked(true, body, seq, taken)) {
                lagging = true;
                break;
            }
        if (lagging) {
            wake = CloseLaggingLocked();
        } else if (!m_wakePending && !m_frames.empty()) {
            m_wakePending = true;
            wake = m_wake;
        }
    }
    if (wake) wake();
}

// Frames may arrive, or the stream may close, before the connection installs its waker. The new
// waker is then called straight away, as no later event is sure to do it.
void Stream::SetWaker(std::function<void()> wake) {
    bool pending = false;
    {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
        pending = m_closed || !m_frames.empty();
        m_wakePending = pending;
        wake = m_wake;
    }
    if (pending && wake) wake();
}

bool Stream::Take(std::string& out) {
    std::vector<Waiting> taken;
    bool resumable = false;
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the same lock that empties the queue, so a frame arriving just after the
        // swap triggers a fresh wake and isn't left waiting.
        m_wakePending = false;
        if (m_closed) return false;
        taken.swap(m_frames);
        m_queuedBytes = 0;
        resumable = m_resumable;
    }
    // The id lines are written here, on the reader's thread, not by whoever queued the frames.
    size_t size = 0;
    // 48 covers the rest of the longest id line: "id: " is 4, two dots and the newline are 3, and
    // two 64-bit numbers take at most 20 characters each, 47 in all.
    for (const auto& frame : taken) size += frame.body->size() + m_id.size() + 48;
    out.reserve(out.size() + size);
    char number[24];
    char position[24];
    for (const auto& frame : taken) {
        if (frame.number > 0) {
            // to_chars writes no terminating zero, so the end pointer marks the digits.
            const auto numberEnd = std::to_chars(number, number + sizeof(number), frame.number).ptr;
            out.append("id: ");
            if (resumable) {
                const auto positionEnd =
                    std::to_chars(position, position + sizeof(position), frame.position).ptr;
                out.append(m_id)
                    .append(".")
                    .append(number, numberEnd)
                    .append(".")
                    .append(position, positionEnd);
            } else {
                out.append(number, numberEnd);
            }
            out.push_back('\n');
        }
        out.append(*frame.body);
    }
    return true;
}

// Waiting frames are dropped, not flushed. The last wake lets the reader call Take, get false and
// finish; a second Close does nothing.
void Stream::Close() {
    std::function<void()> wake;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        m_frames.clear();
        wake = std::move(m_wake);
        m_wake = nullptr;
    }
    if (wake) wake();
}

bool Stream::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void Stream::SetUser(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    m_uid = uid;
}

// Returns a copy, since a reference could be read while SetUser changes the string.
std::string Stream::User() const {
    std::lock_guard lock(m_mutex);
    return m_uid;
}

std::shared_ptr<Stream> Streams::Open() {
    auto stream = std::make_shared<Stream>(Crypto::RandomToken(18));
    std::lock_guard lock(m_mutex);
    m_streams[stream->Id()] = stream;
    return stream;
}

// Tokens are bound to ids, so those bound to this id reach the new stream without rebinding.
std::shared_ptr<Stream> Streams::Adopt(const std::string& id) {
    auto stream = std::make_shared<Stream>(id);
    std::shared_ptr<Stream> replaced;
    {
        std::lock_guard lock(m_mutex);
        auto& slot = m_streams[id];
        replaced = std::move(slot);
        slot = stream;
    }
    // Closed after the map's lock is released, because Close runs the old stream's waker, which
    // may call back into Streams.
    if (replaced) replaced->Close();
    return stream;
}

std::shared_ptr<Stream> Streams::Find(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_streams.find(id);
    return it == m_streams.end() ? nullptr : it->second;
}

// Bindings go with the stream, so a removed id leaves no tokens behind. The stream itself isn't
// closed here and lives on while someone holds its pointer.
void Streams::Remove(const std::string& id) {
    std::lock_guard lock(m_mutex);
    m_streams.erase(id);
    std::erase_if(m_tokenStreams, [&](const auto& entry) { return entry.second == id; });
}

// A snapshot: callers can queue on the streams without holding the map's lock, and may meet one
// that has since been removed or closed.
std::vector<std::shared_ptr<Stream>> Streams::All() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Stream>> all;
    for (const auto& [id, stream] : m_streams) all.push_back(stream);
    return all;
}

size_t Streams::Count() const {
    std::lock_guard lock(m_mutex);
    return m_streams.size();
}

// A token leads to one stream, and binding it again moves it; several tokens may share a stream.
// The id isn't checked here, as Push looks it up on delivery.
void Streams::BindToken(const std::string& token, const std::string& streamId) {
    std::lock_guard lock(m_mutex);
    m_tokenStreams[token] = streamId;
}

bool Streams::Push(const std::string& token, const nlohmann::json& message) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(m_mutex);
        const auto binding = m_tokenStreams.find(token);
        if (binding == m_tokenStreams.end()) return false;
        const auto it = m_streams.find(binding->second);
        if (it == m_streams.end()) return false;
        // The shared pointer keeps the stream alive after the lock is released, even if Remove
        // runs meanwhile. If it has closed by then, Enqueue returns false.
        stream = it->second;
    }
    return stream->Enqueue("push", message);
}

}  // namespace Vantor::Emulator
