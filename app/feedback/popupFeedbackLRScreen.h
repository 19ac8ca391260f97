#pragma once
// The like/dislike feedback popup: two thumbs (each an "off" and an "on" button shown in turn),
// an optional comment and OK, which sends both through the app system. The navigation controller
// holds one per orientation; the host shows it through the app system.
//
// Threading: main thread.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/RichTextLabel.h"

namespace Vantor {

class popupFeedbackLRScreen : public Engine::Component {
  public:
    enum class LikeState : int { None = -1, Like = 0, Dislike = 1 };

    static void Describe(Engine::FieldSet<popupFeedbackLRScreen>& f);

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    void ChooseLike();
    void ChooseDislike();
    void ClearChoice();
    void Send();
    void Close();

    LikeState likeState() const { return m_likeState; }
    bool IsSending() const { return m_sending; }
    Engine::Button* OkButton() const { return m_buttonOk.Get(); }
    Engine::Button* CancelButton() const { return m_buttonCancel.Get(); }

    Engine::Ref<Engine::RichTextLabel> titleText;
    Engine::Ref<Engine::RichTextLabel> infoText;
    Engine::Ref<Engine::RichTextLabel> okText;
    Engine::Ref<Engine::RichTextLabel> cancelText;
    Engine::Ref<Engine::Button> closeButton;
    Engine::Ref<Engine::Button> likeOff, likeOn, dislikeOff, dislikeOn;
    Engine::Ref<Engine::InputField> feedbackText;

  private:
    Engine::Subscriptions m_listening;  // its widgets' listeners, gone with it
    void SetChoice(LikeState state);
    void Hook(Engine::Button* button, void (popupFeedbackLRScreen::*action)());

    Engine::Ref<Engine::Button> m_buttonOk, m_buttonCancel;
    LikeState m_likeState = LikeState::None;
    bool m_sending = false;
};

}  // namespace Vantor
