#pragma once
// A column laid out for the phone's width, drawn at the width of a wider upright screen (a
// tablet): the whole column is scaled to fill its parent from edge to edge instead of leaving
// the right side empty. In landscape the object is left to its own landscape form.
//
// On a stretched object (anchors across its parent's width) with its pivot at the top centre;
// applied in the late phase.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor {

class ColumnWidthScaler : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<ColumnWidthScaler>& f) {
        f.Field("designWidth", &ColumnWidthScaler::designWidth);
    }

    float designWidth = 1080;

    void LateUpdate() override;
};

}  // namespace Vantor
