#include "platform/engine/video/FramePrefetcher.h"

#include <chrono>
#include <utility>

#include "platform/engine/video/VideoDecoder.h"

namespace Vantor::Engine::detail {

// The thread starts in the initialiser list, so m_thread must stay the last member: Run uses the
// others at once.
FramePrefetcher::FramePrefetcher(std::filesystem::path path)
    : m_path(std::move(path)), m_thread([this] { Run(); }) {}

FramePrefetcher::~FramePrefetcher() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // Without this wake-up a worker waiting on a full queue would never see m_stop, and the join
    // would hang.
    m_wake.notify_all();
    m_thread.join();
}

namespace {
// How far ahead of the worker a frame may be and still be waited for: about what it decodes in
// the time the main thread would spend decoding that far itself.
constexpr int64_t kWaitAhead = 2;
// The worker's codec decodes on this many threads, so that it keeps ahead of a player drawn
// faster than the clip's frame rate; the player's own decoder, for seeks, stays on one.
constexpr int kDecoderThreads = 3;
// A wait that long means something is wrong with the worker; the player then decodes itself.
constexpr auto kLongestWait = std::chrono::milliseconds(500);
}  // namespace

void FramePrefetcher::DropUpTo(int64_t index) {
    while (!m_queue.empty() && m_queue.front().index <= index) {
        if (m_spare.size() < kQueuedFrames)
            m_spare.push_back(std::move(m_queue.front().pixels.rgba));
        m_queue.pop_front();
    }
}

bool FramePrefetcher::Reaching(int64_t index) const {
    return m_running && !m_stopped && m_reached < index && index - m_reached <= kWaitAhead;
}

void FramePrefetcher::Restart(int64_t shown) {
    {
        const std::lock_guard lock(m_mutex);
        DropUpTo(shown);
        // Still decoding and about to give the frame after `shown` (it holds it, or is a little
        // short of it): it goes on from there.
        const bool follows = m_queue.empty() ? m_reached >= shown - kWaitAhead && m_reached <= shown
                                             : m_queue.front().index == shown + 1;
        if (m_running && !m_stopped && follows) return;
        for (auto& frame : m_queue)
            if (m_spare.size() < kQueuedFrames) m_spare.push_back(std::move(frame.pixels.rgba));
        m_queue.clear();
        m_after = shown;
        m_running = false;
        m_stopped = false;
        m_reached = -1;
        ++m_generation;
    }
    m_wake.notify_all();
}

bool FramePrefetcher::Take(int64_t index, Texture& target) {
    std::unique_lock lock(m_mutex);
    DropUpTo(index - 1);
    m_wake.notify_all();  // room in the queue
    if (m_queue.empty() && Reaching(index)) {
        const uint64_t generation = m_generation;
        m_wake.wait_for(lock, kLongestWait, [&] {
            DropUpTo(index - 1);
            return !m_queue.empty() || m_generation != generation || !Reaching(index);
        });
    }
    if (m_queue.empty() || m_queue.front().index != index) {
        lock.unlock();
        m_wake.notify_all();
        return false;
    }
    Frame frame = std::move(m_queue.front());
    m_queue.pop_front();
    // The texture's old pixels become the worker's next buffer.
    target.rgba.swap(frame.pixels.rgba);
    if (m_spare.size() < kQueuedFrames) m_spare.push_back(std::move(frame.pixels.rgba));
    lock.unlock();
    m_wake.notify_all();
    target.width = frame.pixels.width;
    target.height = frame.pixels.height;
    ++target.version;
    return true;
}

std::optional<int64_t> FramePrefetcher::LastFrame() const {
    const std::lock_guard lock(m_mutex);
    return m_lastFrame;
}

size_t FramePrefetcher::Queued() const {
    const std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void FramePrefetcher::Report(uint64_t generation, bool stopped, int64_t reached) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_generation != generation) return;
        m_running = true;
        m_stopped = stopped;
        m_reached = reached;
    }
    m_wake.notify_all();
}

void FramePrefetcher::Run() {
    auto opened = VideoDecoder::Open(m_path, kDecoderThreads);
    if (!opened) return;  // the player's own decoder reports what is wrong
    VideoDecoder decoder = std::move(opened).value();
    uint64_t generation = 0;
    bool started = false;
    bool exhausted = false;
    for (;;) {
        int64_t after = 0;
        Texture pixels;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] {
                return m_stop || m_generation != generation ||
                       (started && !exhausted && m_queue.size() < kQueuedFrames);
            });
            if (m_stop) return;
            if (m_generation != generation) {
                generation = m_generation;
                started = false;
            }
            after = m_after;
            if (!m_spare.empty()) {
                pixels.rgba = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        if (!started) {
            // From the frame shown: the next decode gives the one after it.
            exhausted =
                decoder.SeekTo(after) != DecodeStatus::Ok || decoder.CurrentFrame() != after;
            started = true;
            Report(generation, exhausted, after);
            if (exhausted) continue;
        }
        const DecodeStatus status = decoder.DecodeNext();
        if (status == DecodeStatus::EndOfStream) {
            const std::lock_guard lock(m_mutex);
            m_lastFrame = decoder.CurrentFrame();
        }
        if (status != DecodeStatus::Ok || !decoder.WriteFrame(pixels)) {
            exhausted = true;  // the end, or data still to be written: the player's to find out
            Report(generation, true, decoder.CurrentFrame());
            continue;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (m_generation != generation) continue;  // restarted meanwhile: this frame is stale
            m_queue.push_back({decoder.CurrentFrame(), std::move(pixels)});
            m_reached = decoder.CurrentFrame();
        }
        m_wake.notify_all();
    }
}

}  // namespace Vantor::Engine::detail
