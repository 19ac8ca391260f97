#pragma once
// Tells drags from taps on tiles and screenshots. Only the tap path the hub wires is here so far.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"

namespace Vantor {

class FixScrollRect : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<FixScrollRect>& f) {
        f.Field("screenshotIndex", &FixScrollRect::screenshotIndex);
    }
    // A tap: runs the listeners.
    void OnPointerClick() { onClick.Invoke(); }

    Engine::Event<> onClick;
    int screenshotIndex = -1;
};

}  // namespace Vantor
