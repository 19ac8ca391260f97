#pragma once
// VideoPlayer: the component that plays a local video file into a texture.
//
// Threading: main thread only. While a video plays, a worker decodes and converts the next few
// frames ahead, and the main thread only swaps the due one into the texture; a frame the worker
// has not got to (or a seek, a loop, the end, a file that ran out of data) is decoded on the main
// thread at once, as the frame time advances, so every result is visible as soon as the call
// that caused it returns and tests step playback with explicit delta times.
// Ordering: Prepare() completes before it returns; prepareCompleted, errorReceived and frameReady
// are raised from inside the call that caused them. Each Update advances playback by the unscaled
// frame time (a paused game clock does not freeze videos) and shows the frame due at that time.
// Sources: `url` is a plain path or a file:// URL; a relative path is taken from the runtime's
// content folder. http(s) addresses are never fetched here (the
// caller downloads into a local file first) and are reported through errorReceived.
// Growing files: playback that reaches the end of the bytes written so far stops (IsPlaying()
// false, Frame() stays at the last frame decoded, no error). Prepare() again, or set the url again
// and prepare, to see the new bytes; SetFrame() then resumes at the frame wanted. Lifetime:
// disabling the component stops it (Stop: playback ends and the file is closed); the target texture
// is shared and outlives the player.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/video/VideoDecoder.h"

namespace Vantor::Engine {

namespace detail {
class FramePrefetcher;
}

class VideoPlayer : public Component {
  public:
    VideoPlayer();
    ~VideoPlayer() override;

    static void Describe(FieldSet<VideoPlayer>& fields);

    // --- source; setting it (even to the same text) stops the player and closes the file.
    const std::string& Url() const { return m_url; }
    void SetUrl(std::string url);

    bool PlayOnAwake() const { return m_playOnAwake; }
    void SetPlayOnAwake(bool value) { m_playOnAwake = value; }
    bool IsLooping() const { return m_isLooping; }
    void SetLooping(bool value) { m_isLooping = value; }

    // --- preparation: opens the file and shows its first frame (or the frame asked for).
    // On a player whose file ran out of data, opens the file again at the current frame.
    void Prepare();
    bool IsPrepared() const;

    // --- playback
    // Prepares first if needed; a player that reached the end starts again from frame 0.
    void Play();
    void Pause();
    // Ends playback and closes the file; Frame() becomes -1.
    void Stop();
    bool IsPlaying() const { return m_isPlaying; }

    // Index of the frame shown; -1 when nothing is prepared.
    int64_t Frame() const { return m_frame; }
    // Seeks; before preparation the frame is remembered and shown when prepared.
    void SetFrame(int64_t frame);
    // Frames the worker has decoded after the one shown, ready to be swapped in (benchmarks).
    size_t FramesDecodedAhead() const;
    // 0 until prepared.
    int64_t FrameCount() const;
    double FrameRate() const;
    int Width() const;
    int Height() const;

    // --- render target: every shown frame is written into it. Without one, Prepare() makes one.
    const TexturePtr& TargetTexture() const { return m_target; }
    void SetTargetTexture(TexturePtr texture) { m_target = std::move(texture); }

    // --- audio: only the mute state of each track is kept (no sound is played). A track never set
    // follows the scene-set `audioMute`.
    int AudioTrackCount() const;
    void SetDirectAudioMute(int track, bool mute);
    bool GetDirectAudioMute(int track) const;

    // Advances playback by `deltaSeconds` of frame time; Update forwards the engine's frame delta.
    // A player outside any object (tools, benchmarks) is driven by calling this directly.
    void Advance(double deltaSeconds);

    Event<const std::string& /*url*/, const std::string& /*message*/> errorReceived;
    Event<> prepareCompleted;
    // The last frame was passed: raised after wrapping to frame 0 (looping) or stopping there.
    Event<> loopPointReached;
    Event<int64_t /*frame*/> frameReady;

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    bool Open();
    void Close();
    void ReportError(const std::string& message);
    void ShowDecodedFrame();
    void ApplySeekStatus(DecodeStatus status);
    void ReachEnd();
    int64_t DueFrame() const;
    bool ShowPrefetchedFrame(int64_t due, double position);

    // Scene-set fields.
    std::string m_url;
    bool m_playOnAwake = true;
    bool m_isLooping = false;
    bool m_audioMute = false;

    std::optional<VideoDecoder> m_decoder;
    std::unique_ptr<detail::FramePrefetcher> m_prefetch;  // the frames after the one shown
    TexturePtr m_target;
    std::vector<signed char> m_trackMute;  // per track: -1 never set, else 0 or 1
    std::optional<int64_t> m_pendingFrame;
    int64_t m_frame = -1;
    double m_position = 0;  // seconds of playback; the frame due is position x frame rate
    bool m_isPlaying = false;
    bool m_outOfData = false;
    bool m_ended = false;
    bool m_autoPlayPending = false;
    int64_t m_playFrame = -1;  // engine frame of the last Play(), whose delta predates it
};

// Makes "VideoPlayer" available to scene files.
void RegisterVideoComponents(ComponentRegistry& registry = ComponentRegistry::Global());

}  // namespace Vantor::Engine
