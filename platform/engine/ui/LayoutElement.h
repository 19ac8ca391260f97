#pragma once
// Size wishes of one child of a layout group. Negative values mean "not set": the group then
// uses the child's current rectangle.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor::Engine {

class LayoutElement final : public Component {
  public:
    bool ignoreLayout = false;
    float minWidth = -1;
    float minHeight = -1;
    float preferredWidth = -1;
    float preferredHeight = -1;

    static void Describe(FieldSet<LayoutElement>& f) {
        f.Field("ignoreLayout", &LayoutElement::ignoreLayout)
            .Field("minWidth", &LayoutElement::minWidth)
            .Field("minHeight", &LayoutElement::minHeight)
            .Field("preferredWidth", &LayoutElement::preferredWidth)
            .Field("preferredHeight", &LayoutElement::preferredHeight);
    }
};

}  // namespace Vantor::Engine
