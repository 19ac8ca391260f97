#include "app/signin/popupInfoScreen.h"

#include "platform/engine/core/GameObject.h"

namespace Vantor {

void popupInfoScreen::Describe(Engine::FieldSet<popupInfoScreen>& f) {
    f.Field("titleText", &popupInfoScreen::titleText)
        .Field("infoText", &popupInfoScreen::infoText)
        .Field("okText", &popupInfoScreen::okText)
        .Field("cancelText", &popupInfoScreen::cancelText)
        .Field("closeButton", &popupInfoScreen::closeButton);
}

Widgets::Button* popupInfoScreen::ButtonAbove(const Engine::Ref<Widgets::RichTextLabel>& text) {
    if (!text) return nullptr;
    auto* parent = text->gameObject().parent();
    return parent ? parent->GetComponentInParent<Widgets::Button>() : nullptr;
}

void popupInfoScreen::Awake() {
    m_buttonOk = ButtonAbove(okText);
    m_buttonCancel = ButtonAbove(cancelText);
    const Engine::HandlerKey key{this, 0};
    if (m_buttonOk) {
        m_buttonOk->onClick.Add(key, [this] { OkAction(); });
        m_hookedOk = m_buttonOk;
    }
    if (m_buttonCancel) {
        m_buttonCancel->onClick.Add(key, [this] { CancelAction(); });
        m_hookedCancel = m_buttonCancel;
    }
    if (closeButton) {
        closeButton->onClick.Add(key, [this] { CancelAction(); });
        m_hookedClose = closeButton;
    }
}

void popupInfoScreen::OnDestroy() {
    const Engine::HandlerKey key{this, 0};
    for (auto* button : {m_hookedOk.Get(), m_hookedCancel.Get(), m_hookedClose.Get()})
        if (button) button->onClick.Remove(key);
}

void popupInfoScreen::OnEnable() {
    m_isBackButtonEnabled = true;
}

void popupInfoScreen::Show(const std::string& title, const std::string& info, const std::string& ok,
                           const std::string& cancel, Action okAction, Action cancelAction) {
    gameObject().SetActive(true);
    // Showing an already open popup must re-enable the back key too, not only a fresh enable.
    m_isBackButtonEnabled = true;
    if (titleText) titleText->SetText(title);
    if (infoText) infoText->SetText(info);
    if (okText) okText->SetText(ok);
    if (cancelText) cancelText->SetText(cancel);
    m_okAction = std::move(okAction);
    m_cancelAction = std::move(cancelAction);
    if (m_buttonCancel) m_buttonCancel->gameObject().SetActive(static_cast<bool>(m_cancelAction));
}

void popupInfoScreen::ShowWithoutBackButton(const std::string& title, const std::string& info,
                                            const std::string& ok, const std::string& cancel,
                                            Action okAction, Action cancelAction) {
    Show(title, info, ok, cancel, std::move(okAction), std::move(cancelAction));
    m_isBackButtonEnabled = false;
}

void popupInfoScreen::OkAction() {
    // A copy: the action may show the popup again with another action.
    if (auto action = m_okAction) action();
}

void popupInfoScreen::CancelAction() {
    if (auto action = m_cancelAction) action();
    gameObject().SetActive(false);
}

void popupInfoScreen::Update() {
    if (m_isBackButtonEnabled && Widgets::BackKey::PressedThisFrame()) CancelAction();
}

}  // namespace Vantor
