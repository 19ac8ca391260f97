#pragma once
// A button: runs its onClick listeners when clicked while interactable.

#include "platform/engine/ui/Selectable.h"
#include "platform/engine/ui/UiEvent.h"

namespace Vantor::Engine {

class Button final : public Selectable, public PointerClickHandler {
  public:
    UiEvent<> onClick;

    static void Describe(FieldSet<Button>& f) { DescribeSelectable(f); }

    void OnPointerClick(PointerEventData& data) override;
};

}  // namespace Vantor::Engine
