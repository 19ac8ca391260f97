#pragma once
// Progressive video panel. Only what the hub drives is here so far: whether the panel wants its
// video to play, and its start-by-itself flag; the playback steps come with the game page.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor {

class videoStream : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<videoStream>& f) {
        f.Field("videoPlayerObject", &videoStream::videoPlayerObject);
        f.Field("thumbNailObject", &videoStream::thumbNailObject);
        f.Field("spinningObject", &videoStream::spinningObject);
        f.Field("playOnAwake", &videoStream::playOnAwake);
    }

    void Play() { m_isPlaying = true; }
    void Pause() { m_isPlaying = false; }
    bool IsPlaying() const { return m_isPlaying; }

    Engine::Ref<Engine::GameObject> videoPlayerObject;
    Engine::Ref<Engine::GameObject> thumbNailObject;
    Engine::Ref<Engine::GameObject> spinningObject;
    bool playOnAwake = false;

  private:
    bool m_isPlaying = false;
};

}  // namespace Vantor
