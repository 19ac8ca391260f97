#pragma once
// The sound switch of a video: sound is on whenever the control is shown again; each switch is
// reported.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine {
class VideoPlayer;
}

namespace Vantor {

class VideoAudioToggle : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<VideoAudioToggle>& f) {
        f.Field("imageToggleOn", &VideoAudioToggle::imageToggleOn);
        f.Field("imageToggleOff", &VideoAudioToggle::imageToggleOff);
        f.Field("videoPlayer", &VideoAudioToggle::videoPlayer);
    }

    void ToggleAudio(bool set);

    void Awake() override;
    void OnEnable() override;

    Engine::Ref<Engine::GameObject> imageToggleOn;
    Engine::Ref<Engine::GameObject> imageToggleOff;
    Engine::Ref<Engine::VideoPlayer> videoPlayer;

  private:
    void ShowImages(bool soundOn) const;

    Engine::Subscription m_switched;  // the toggle's listener, gone with the switch
};

}  // namespace Vantor
