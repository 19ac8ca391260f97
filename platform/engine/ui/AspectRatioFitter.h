#pragma once
// Keeps an object's rectangle at a width/height ratio, applied in the late phase. The fit modes
// stretch the anchors to the parent and size the rectangle to fit inside it or to cover it.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor::Engine {

class AspectRatioFitter final : public Component {
  public:
    enum class AspectMode {
        None,
        WidthControlsHeight,
        HeightControlsWidth,
        FitInParent,
        EnvelopeParent
    };

    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1;  // width / height; not positive: nothing is done
    // Follow the picture of the RawImage on the same object (a video, a downloaded image) once it
    // has one, so that a clip of any shape is fitted or cropped, never stretched.
    bool fromTexture = false;

    static void Describe(FieldSet<AspectRatioFitter>& f) {
        f.Field("aspectMode", &AspectRatioFitter::aspectMode)
            .Field("aspectRatio", &AspectRatioFitter::aspectRatio)
            .Field("fromTexture", &AspectRatioFitter::fromTexture);
    }

    void OnEnable() override;
    void OnDisable() override;
    void Apply();
};

}  // namespace Vantor::Engine
