#include "app/signin/errorNotification.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

void errorNotification::Play(const std::string& message) {
    if (!m_animator) m_animator = GetComponent<Engine::Animator>();
    m_playing = true;
    gameObject().SetActive(true);
    // After showing it: a label woken now takes its term first, then the message.
    if (auto* label = gameObject().GetComponentInChildren<Engine::TextGraphic>(true)) {
        if (message.empty())
            label->Localize();
        else
            label->text = message;
    }
    if (m_animator) m_animator->Play(kStateName, 0, 0);
}

void errorNotification::Update() {
    if (!m_playing) return;
    // Without an animator the banner could never end; it hides at once instead of staying up.
    if (!m_animator) {
        m_playing = false;
        gameObject().SetActive(false);
        return;
    }
    const auto state = m_animator->GetCurrentAnimatorStateInfo(0);
    if (state.IsName(kStateName) && state.normalizedTime >= 1) {
        m_playing = false;
        gameObject().SetActive(false);
    }
}

}  // namespace Vantor
