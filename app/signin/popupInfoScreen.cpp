/*
 * Drives a modal popup whose texts and two callbacks are replaced at each Show. Awake finds the
 * buttons by climbing from the labels they carry and notes where OK stands; Show then fills the
 * texts, hides Cancel when it gets no cancel callback and has PlaceOk move OK to suit. The cancel
 * button, the close button and the back key all end in CancelAction, which closes the popup, while
 * OkAction leaves the closing to its callback.
 */
#include "app/signin/popupInfoScreen.h"

#include "app/core/AppServices.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/Geometry.h"

namespace Vantor {

void popupInfoScreen::Describe(Engine::FieldSet<popupInfoScreen>& f) {
    f.Field("titleText", &popupInfoScreen::titleText)
        .Field("infoText", &popupInfoScreen::infoText)
        .Field("okText", &popupInfoScreen::okText)
        .Field("cancelText", &popupInfoScreen::cancelText)
        .Field("closeButton", &popupInfoScreen::closeButton);
}

// The search begins at the label's parent, so a button on the label's own object is not
// considered. Null means no label, no parent or no button above it.
Engine::Button* popupInfoScreen::ButtonAbove(const Engine::Ref<Engine::RichTextLabel>& text) {
    if (!text) return nullptr;
    auto* parent = text->gameObject().parent();
    return parent ? parent->GetComponentInParent<Engine::Button>() : nullptr;
}

void popupInfoScreen::Awake() {
    m_buttonOk = ButtonAbove(okText);
    m_buttonCancel = ButtonAbove(cancelText);
    // PlaceOk does nothing until this is set, so no move of the button can come before the scene's
    // value is noted.
    if (m_buttonOk) m_okPlace = m_buttonOk->gameObject().rect().anchoredPosition.x;
    if (m_buttonOk) m_listening += m_buttonOk->onClick.Subscribe([this] { OkAction(); });
    if (m_buttonCancel)
        m_listening += m_buttonCancel->onClick.Subscribe([this] { CancelAction(); });
    if (closeButton) m_listening += closeButton->onClick.Subscribe([this] { CancelAction(); });
}

void popupInfoScreen::OnEnable() {
    m_isBackButtonEnabled = true;
}

void popupInfoScreen::Show(const std::string& title, const std::string& info, const std::string& ok,
                           const std::string& cancel, Action okAction, Action cancelAction) {
    gameObject().SetActive(true);
    // Showing an already open popup must re-enable the back key too, not only a fresh enable.
    m_isBackButtonEnabled = true;
    if (titleText) titleText->text = title;
    if (infoText) infoText->text = info;
    if (okText) okText->text = ok;
    if (cancelText) cancelText->text = cancel;
    m_okAction = std::move(okAction);
    m_cancelAction = std::move(cancelAction);
    // The callback alone decides: a cancel text passed with an empty callback leaves the button
    // hidden.
    if (m_buttonCancel) m_buttonCancel->gameObject().SetActive(static_cast<bool>(m_cancelAction));
    PlaceOk(static_cast<bool>(m_cancelAction) && m_buttonCancel);
}

// Beside Cancel, OK keeps its place in the scene; alone, it sits in the middle of its panel.
void popupInfoScreen::PlaceOk(bool besideCancel) {
    if (!m_buttonOk || !m_okPlace) return;
    auto& rect = m_buttonOk->gameObject().rect();
    if (rect.anchorMin.x != rect.anchorMax.x) return;  // stretched: nothing to centre
    if (besideCancel) {
        rect.anchoredPosition.x = *m_okPlace;
        return;
    }
    const auto* panel = m_buttonOk->gameObject().parent();
    const float panelWidth = panel ? Engine::UiGeometry::RectSize(*panel).x : 0.0f;
    const float width = Engine::UiGeometry::RectSize(m_buttonOk->gameObject()).x;
    // With a panel 400 wide, a button 100 wide, anchor 0 and pivot 0, x is 200 - 50 = 150, so the
    // button covers 150 to 250.
    rect.anchoredPosition.x =
        (0.5f - rect.anchorMin.x) * panelWidth - (0.5f - rect.pivot.x) * width;
}

void popupInfoScreen::ShowWithoutBackButton(const std::string& title, const std::string& info,
                                            const std::string& ok, const std::string& cancel,
                                            Action okAction, Action cancelAction) {
    Show(title, info, ok, cancel, std::move(okAction), std::move(cancelAction));
    // Has to come after Show, which turns the back key on.
    m_isBackButtonEnabled = false;
}

void popupInfoScreen::OkAction() {
    // A copy: the action may show the popup again with another action.
    if (auto action = m_okAction) action();
}

void popupInfoScreen::CancelAction() {
    // An empty callback is skipped but the popup still closes, so the back key can dismiss a popup
    // that has only OK.
    if (auto action = m_cancelAction) action();
    gameObject().SetActive(false);
}

void popupInfoScreen::Update() {
    if (m_isBackButtonEnabled && AppServices::BackKeyPressedThisFrame(*this)) CancelAction();
}

}  // namespace Vantor
