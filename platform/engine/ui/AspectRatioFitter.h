#pragma once
// Keeps an object's rectangle at a width/height ratio, applied in the late phase. The fit modes
// stretch the anchors to the parent and size the rectangle to fit inside it or to cover it.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor::Engine {

class AspectRatioFitter final : public Component {
  public:
    enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1;  // width / height; not positive: nothing is done

    static void Describe(FieldSet<AspectRatioFitter>& f) {
        f.Field("aspectMode", &AspectRatioFitter::aspectMode).Field("aspectRatio", &AspectRatioFitter::aspectRatio);
    }

    void OnEnable() override;
    void OnDisable() override;
    void Apply();
};

}  // namespace Vantor::Engine
