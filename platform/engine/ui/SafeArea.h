#pragma once
// Keeps an object inside the device's safe area (the screen less its notch, rounded corners and
// gesture bar; Runtime::safeArea()). Applied with the layouts in the late phase: the object's
// anchors are set to the part of its parent that the safe area covers, with no offsets, so a
// screen's panel under a canvas keeps its content where a finger and an eye can reach it while its
// background (on the parent) still fills the whole screen.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor::Engine {

class SafeArea final : public Component {
  public:
    static void Describe(FieldSet<SafeArea>&) {}

    void OnEnable() override;
    void OnDisable() override;
    void Apply();
};

}  // namespace Vantor::Engine
