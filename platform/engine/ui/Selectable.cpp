/*
 * Derives the widget's state from the pointer flags and interactability whenever it is needed, and
 * fades the target graphic's tint to match. The pointer handlers change the flags and call
 * RefreshState, which snaps the tint or starts a fade that Update advances. As the state is not
 * stored, the refresh in each Update also catches a canvas group that changed above the widget.
 */
#include "platform/engine/ui/Selectable.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/CanvasGroup.h"

namespace Vantor::Engine {

namespace {
Color LerpColor(Color a, Color b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
}  // namespace

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::SetInteractable(bool value) {
    interactable = value;
    // Otherwise a widget disabled during a press could come back looking pressed.
    if (!value) m_pressed = false;
    RefreshState(false);
}

void Selectable::SetTransition(Transition value) {
    transition = value;
    RefreshState(true);
}

Selectable::State Selectable::currentState() const {
    // The order sets the precedence. Hovering is still tracked while disabled, so a widget enabled
    // under the pointer becomes Highlighted.
    if (!IsInteractable()) return State::Disabled;
    if (m_pressed) return State::Pressed;
    if (m_hovered) return State::Highlighted;
    return State::Normal;
}

Color Selectable::StateColor(State state) const {
    switch (state) {
        case State::Normal: return normalColor;
        case State::Highlighted: return highlightedColor;
        case State::Pressed: return pressedColor;
        case State::Disabled: return disabledColor;
    }
    return normalColor;
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    RefreshState(true);
}

void Selectable::OnDisable() {
    m_pressed = false;
    m_hovered = false;
    // An interrupted fade leaves the tint part way; OnEnable snaps it to the right colour.
    m_fading = false;
}

void Selectable::RefreshState(bool instant) {
    if (transition != Transition::ColorTint || !targetGraphic) return;
    const Color target = StateColor(currentState());
    if (instant || fadeDuration <= 0) {
        targetGraphic->tint = target;
        m_fadeTo = target;
        m_fading = false;
        return;
    }
    // Update calls this each frame, so without this test the fade would restart every time and
    // never finish. A tint changed by other code fails the test and is faded back.
    if (target == m_fadeTo && (m_fading || targetGraphic->tint == target)) return;
    // Starting from the tint now shown avoids a jump when one fade interrupts another.
    m_fadeFrom = targetGraphic->tint;
    m_fadeTo = target;
    m_fadeElapsed = 0;
    m_fading = true;
}

void Selectable::Update() {
    RefreshState(false);
    if (!m_fading || !targetGraphic) return;
    m_fadeElapsed += Time::unscaledDeltaTime();
    // After 0.05 s of a 0.1 s fade t is 0.5, so a channel going from 1 to 0.78 stands at 0.89.
    const float t = fadeDuration > 0 ? Clamp01(m_fadeElapsed / fadeDuration) : 1;
    targetGraphic->tint = LerpColor(m_fadeFrom, m_fadeTo, t);
    if (t >= 1) m_fading = false;
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    m_pressed = true;
    RefreshState(false);
}

void Selectable::OnPointerUp(PointerEventData&) {
    m_pressed = false;
    RefreshState(false);
}

void Selectable::OnPointerEnter(PointerEventData&) {
    m_hovered = true;
    RefreshState(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
    m_hovered = false;
    RefreshState(false);
}

}  // namespace Vantor::Engine
