#pragma once
// The app's generic modal popup: title, text, OK and an optional cancel.

#include <functional>
#include <optional>
#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RichTextLabel.h"

namespace Vantor {

class popupInfoScreen : public Engine::Component {
  public:
    using Action = std::function<void()>;
    static void Describe(Engine::FieldSet<popupInfoScreen>& f);

    // Each call replaces the earlier texts and callbacks. An empty cancelAction hides the cancel
    // button.
    void Show(const std::string& title, const std::string& info, const std::string& ok,
              const std::string& cancel, Action okAction, Action cancelAction);
    // As Show, but the back key leaves the popup open until it is next shown.
    void ShowWithoutBackButton(const std::string& title, const std::string& info,
                               const std::string& ok, const std::string& cancel, Action okAction,
                               Action cancelAction);

    // Leaves the popup open, so the callback must hide it or show the next text.
    void OkAction();
    void CancelAction();
    bool IsBackButtonEnabled() const { return m_isBackButtonEnabled; }
    // Null before Awake, or when no button sits above the label.
    Engine::Button* OkButton() const { return m_buttonOk.Get(); }
    Engine::Button* CancelButton() const { return m_buttonCancel.Get(); }

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    Engine::Ref<Engine::RichTextLabel> titleText;
    Engine::Ref<Engine::RichTextLabel> infoText;
    Engine::Ref<Engine::RichTextLabel> okText;
    Engine::Ref<Engine::RichTextLabel> cancelText;
    Engine::Ref<Engine::Button> closeButton;

  private:
    static Engine::Button* ButtonAbove(const Engine::Ref<Engine::RichTextLabel>& text);
    void PlaceOk(bool besideCancel);

    Action m_okAction;
    Action m_cancelAction;
    Engine::Ref<Engine::Button> m_buttonOk, m_buttonCancel;
    Engine::Subscriptions m_listening;  // the buttons' listeners, gone with the popup
    bool m_isBackButtonEnabled = true;
    std::optional<float> m_okPlace;  // OK's place beside Cancel, as the scene has it
};

}  // namespace Vantor
