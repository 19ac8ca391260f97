#pragma once
// Scales a root canvas to the device's screen the way a phone UI is drawn: layouts are made at a
// reference resolution, and the canvas takes a size in those reference units that keeps the
// screen's aspect, so a 720x1280 phone, a 1440x2960 phone and a 1536x2048 tablet all show the
// whole layout instead of a 1:1 crop of it.
//
// The reference resolution is the portrait one; when the screen is wider than tall the reference
// is turned with it (unless turnWithScreen is off), so one scaler serves both orientations' forms.
//
//   MatchWidthOrHeight  the scale follows the width (match 0), the height (1) or a blend of the
//                       two on a logarithmic scale (0.5 treats a wider and a taller screen alike)
//   Expand              the canvas is at least the reference in both directions: everything laid
//                       out at the reference resolution is on screen
//   Shrink              the canvas is at most the reference in both directions
//
// Geometry.h applies it: a root object carrying an enabled Canvas and an enabled CanvasScaler has
// the size screen / ScaleFactor(screen) and is drawn scaled by ScaleFactor.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Math.h"

namespace Vantor::Engine {

class CanvasScaler final : public Component {
  public:
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

    Vector2 referenceResolution{1080, 1920};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;  // 0 width ... 1 height
    bool turnWithScreen = true;

    static void Describe(FieldSet<CanvasScaler>& f) {
        f.Field("referenceResolution", &CanvasScaler::referenceResolution)
            .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
            .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
            .Field("turnWithScreen", &CanvasScaler::turnWithScreen);
    }

    // Screen pixels per reference unit; 1 when the reference or the screen has no area.
    float ScaleFactor(Vector2 screenSize) const;
    // The reference resolution as it applies to a screen of that size (turned for landscape).
    Vector2 ReferenceFor(Vector2 screenSize) const;
};

}  // namespace Vantor::Engine
