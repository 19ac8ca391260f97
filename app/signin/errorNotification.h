#pragma once
// The small animated error banner: shows itself, plays once and hides when the animation ends.

#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/ui/Animator.h"

namespace Vantor {

class errorNotification : public Engine::Component {
  public:
    static constexpr const char* kStateName = "anim_notifications";

    // Plays with `message` in place of the banner's own text (empty: its own text).
    void Play(const std::string& message = {});
    bool IsPlaying() const { return m_playing; }
    void Update() override;

  private:
    Engine::Ref<Engine::Animator> m_animator;
    bool m_playing = false;
};

}  // namespace Vantor
