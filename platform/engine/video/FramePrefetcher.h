#pragma once
// Internal to the video library: decodes and converts the frames after a given one on a worker
// thread, with its own decoder on the same file, into a small queue the player takes from.
//
// The player's own decoder stays the authority: a frame the queue does not hold (the worker is
// behind, the data ran out, the stream ended) is decoded by the player as before, so what a
// caller sees never depends on the worker's timing; the worker only saves the main thread the
// decoding and colour conversion of the frames it got to first.
// Threading: Restart, Take and Give back are for the player's thread; the worker touches only its
// decoder and the queue. Lifetime: the destructor stops and joins the worker.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/engine/media/Texture.h"

namespace Vantor::Engine::detail {

class FramePrefetcher {
  public:
    static constexpr size_t kQueuedFrames = 3;

    explicit FramePrefetcher(std::filesystem::path path);
    ~FramePrefetcher();
    FramePrefetcher(const FramePrefetcher&) = delete;
    FramePrefetcher& operator=(const FramePrefetcher&) = delete;

    // The worker goes on from the frame after `shown`. Frames it has already decoded past
    // `shown` are kept (a frame's pixels depend only on its index), so a player that showed a
    // frame of its own does not cost the worker a seek back to the key frame.
    void Restart(int64_t shown);
    // Swaps frame `index` into `target` if it is queued (dropping the frames before it), waiting
    // for it when the worker is a few frames short of it and still decoding; false when it will
    // not come (the worker is far behind, or stopped at the end or at missing data).
    bool Take(int64_t index, Texture& target);
    // Frames ready now (benchmarks, tests).
    size_t Queued() const;
    // The stream's last frame, once the worker has decoded up to the end of the stream.
    std::optional<int64_t> LastFrame() const;

  private:
    struct Frame {
        int64_t index = -1;
        Texture pixels;
    };
    void Run();
    void Report(uint64_t generation, bool stopped, int64_t reached);
    void DropUpTo(int64_t index);  // with m_mutex held
    // Whether the worker, still decoding, will reach `index` within a few frames (m_mutex held).
    bool Reaching(int64_t index) const;

    const std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Frame> m_queue;
    std::vector<std::vector<uint8_t>> m_spare;  // buffers handed back, for the worker to reuse
    int64_t m_after = 0;                        // the worker decodes the frames after this one
    uint64_t m_generation = 0;                  // bumped by Restart
    std::optional<int64_t> m_lastFrame;
    // The worker's progress in the current generation: the last frame it decoded (or started
    // after), and whether it stopped (the end, missing data, a failed seek).
    int64_t m_reached = -1;
    bool m_running = false;
    bool m_stopped = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace Vantor::Engine::detail
