#pragma once
// A progressive video panel: plays a video from the hub's cache file while that file is still
// being downloaded. It starts once more than 100 KiB (or the complete file) is there, and when
// playback runs out of data it reloads the grown file and resumes at the furthest frame reached.

#include <cstdint>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine {
class VideoPlayer;
}

namespace Vantor {

class videoStream : public Engine::Component {
  public:
    // Bytes a download must pass before a start, and the growth that makes a reload worth it.
    static constexpr int64_t kThreshold = 102400;

    static void Describe(Engine::FieldSet<videoStream>& f);

    void Play();
    void Pause();
    bool IsPlaying() const { return m_isPlaying; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    Engine::Ref<Engine::GameObject> videoPlayerObject;
    Engine::Ref<Engine::GameObject> thumbNailObject;
    Engine::Ref<Engine::GameObject> spinningObject;
    bool playOnAwake = false;

    Engine::VideoPlayer* player() const;
    int64_t savedFrame() const { return m_savedFrame; }
    int64_t lastFrame() const { return m_lastFrame; }

  private:
    // -1 when no download feeds the file (it is complete).
    int64_t Progress() const;
    void StartDecision(int64_t progress);
    void Reload();
    void KeepPlaying();
    static void SetShown(const Engine::Ref<Engine::GameObject>& object, bool shown);

    Engine::Ref<Engine::VideoPlayer> m_player;
    Engine::Subscription m_errors;  // the player's error log, gone with the stream
    bool m_isPlaying = false;
    bool m_checkFile = false;
    int64_t m_savedFrame = 0;
    int64_t m_lastBytes = 0;
    bool m_pendingPrepare = false;
    int64_t m_lastFrame = 0;
};

}  // namespace Vantor
