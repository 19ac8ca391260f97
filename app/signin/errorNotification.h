#pragma once
// The small animated error banner: shows itself, plays once and hides when the animation ends.

#include "app/signin/StandInWidgets.h"
#include "platform/engine/core/Component.h"

namespace Vantor {

class errorNotification : public Engine::Component {
  public:
    static constexpr const char* kStateName = "anim_notifications";

    void Play();
    bool IsPlaying() const { return m_playing; }
    void Update() override;

  private:
    Widgets::Animator* m_animator = nullptr;
    bool m_playing = false;
};

}  // namespace Vantor
