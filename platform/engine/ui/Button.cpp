/*
 * Turns a pointer click into onClick calls, only while active and interactable.
 */
#include "platform/engine/ui/Button.h"

namespace Vantor::Engine {

void Button::OnPointerClick(PointerEventData&) {
    if (IsActiveAndEnabled() && IsInteractable()) onClick.Invoke();
}

}  // namespace Vantor::Engine
