#pragma once
// A canvas roots a screen of widgets. A root object carrying one fills the screen (see
// Geometry.h); the sorting order puts whole canvases above or below each other, for drawing and
// for pointer input alike.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor::Engine {

class Canvas final : public Component {
  public:
    int sortingOrder = 0;

    static void Describe(FieldSet<Canvas>& f) { f.Field("sortingOrder", &Canvas::sortingOrder); }
};

}  // namespace Vantor::Engine
