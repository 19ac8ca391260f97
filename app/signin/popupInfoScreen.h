#pragma once
// The app's generic modal popup: title, text, OK and an optional cancel.

#include <functional>
#include <string>

#include "app/signin/StandInWidgets.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor {

class popupInfoScreen : public Engine::Component {
  public:
    using Action = std::function<void()>;
    static void Describe(Engine::FieldSet<popupInfoScreen>& f);

    void Show(const std::string& title, const std::string& info, const std::string& ok,
              const std::string& cancel, Action okAction, Action cancelAction);
    // As Show, but the back key leaves the popup open until it is next shown.
    void ShowWithoutBackButton(const std::string& title, const std::string& info,
                               const std::string& ok, const std::string& cancel, Action okAction,
                               Action cancelAction);

    void OkAction();
    void CancelAction();
    bool IsBackButtonEnabled() const { return m_isBackButtonEnabled; }
    Widgets::Button* OkButton() const { return m_buttonOk; }
    Widgets::Button* CancelButton() const { return m_buttonCancel; }

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

    Engine::Ref<Widgets::RichTextLabel> titleText;
    Engine::Ref<Widgets::RichTextLabel> infoText;
    Engine::Ref<Widgets::RichTextLabel> okText;
    Engine::Ref<Widgets::RichTextLabel> cancelText;
    Engine::Ref<Widgets::Button> closeButton;

  private:
    static Widgets::Button* ButtonAbove(const Engine::Ref<Widgets::RichTextLabel>& text);

    Action m_okAction;
    Action m_cancelAction;
    Widgets::Button* m_buttonOk = nullptr;
    Widgets::Button* m_buttonCancel = nullptr;
    Engine::Ref<Widgets::Button> m_hookedOk, m_hookedCancel, m_hookedClose;
    bool m_isBackButtonEnabled = true;
};

}  // namespace Vantor
