#pragma once
// The base of everything drawn: a colour, whether the pointer can hit it, and the tint that
// widget transitions (button states) lay over it. The renderer draws
//     EffectiveColor() = color * tint, with alpha also multiplied by the canvas groups above.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/UiEvent.h"

namespace Vantor::Engine {

class Graphic : public Component {
  public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    // Set by transitions (Selectable), not by scenes.
    Color tint{1, 1, 1, 1};

    Color EffectiveColor() const;

    template <class T>
    static void DescribeGraphic(FieldSet<T>& f) {
        f.Field("color", AsMemberOf<T>(&Graphic::color))
            .Field("raycastTarget", AsMemberOf<T>(&Graphic::raycastTarget));
    }
};

}  // namespace Vantor::Engine
