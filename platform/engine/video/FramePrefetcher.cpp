/*
 * Decodes video frames ahead of the player on a worker thread. Restart names the frame on show,
 * the worker seeks its own decoder there and queues the frames that follow, and Take swaps a
 * queued frame into the player's texture. The mutex guards the queue, the spare buffers and the
 * restart data, while decoding itself runs outside it. Pixel buffers circulate between queue,
 * texture and spare list to save allocations.
 */
#include "platform/engine/video/FramePrefetcher.h"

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

void FramePrefetcher::Restart(int64_t shown) {
    {
        const std::lock_guard lock(m_mutex);
        for (auto& frame : m_queue)
            if (m_spare.size() < kQueuedFrames) m_spare.push_back(std::move(frame.pixels.rgba));
        m_queue.clear();
        m_after = shown;
        // Tells the worker to seek again, and marks a frame it is decoding right now as stale.
        ++m_generation;
    }
    m_wake.notify_all();
}

bool FramePrefetcher::Take(int64_t index, Texture& target) {
    std::unique_lock lock(m_mutex);
    while (!m_queue.empty() && m_queue.front().index < index) {
        if (m_spare.size() < kQueuedFrames)
            m_spare.push_back(std::move(m_queue.front().pixels.rgba));
        m_queue.pop_front();
    }
    if (m_queue.empty() || m_queue.front().index != index) {
        lock.unlock();
        // Dropping older frames may have made room, so the worker is woken on a miss too.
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

void FramePrefetcher::Run() {
    auto opened = VideoDecoder::Open(m_path);
    if (!opened) return;  // the player's own decoder reports what is wrong
    VideoDecoder decoder = std::move(opened).Value();
    uint64_t generation = 0;
    bool started = false;
    bool exhausted = false;
    for (;;) {
        int64_t after = 0;
        Texture pixels;
        {
            std::unique_lock lock(m_mutex);
            // Until the first Restart the worker sleeps, since started is false and both
            // generations are 0. After exhaustion it sleeps until the next Restart.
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
            if (exhausted) continue;
        }
        const DecodeStatus status = decoder.DecodeNext();
        if (status == DecodeStatus::EndOfStream) {
            const std::lock_guard lock(m_mutex);
            // Reaching the end leaves the current frame number untouched, so it still names the
            // last frame decoded.
            m_lastFrame = decoder.CurrentFrame();
        }
        if (status != DecodeStatus::Ok || !decoder.WriteFrame(pixels)) {
            exhausted = true;  // the end, or data still to be written: the player's to find out
            continue;
        }
        const std::lock_guard lock(m_mutex);
        if (m_generation != generation) continue;  // restarted meanwhile: this frame is stale
        m_queue.push_back({decoder.CurrentFrame(), std::move(pixels)});
    }
}

}  // namespace Vantor::Engine::detail
