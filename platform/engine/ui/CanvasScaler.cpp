/*
 * Computes how many screen pixels one reference unit takes. The reference is first turned to the
 * screen's orientation, then the width and height ratios are reduced to a single factor by the
 * match mode.
 */
#include "platform/engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

namespace Vantor::Engine {

Vector2 CanvasScaler::ReferenceFor(Vector2 screen) const {
    const bool screenWide = screen.x > screen.y;
    const bool referenceWide = referenceResolution.x > referenceResolution.y;
    // A square counts as not wide, on either side of the comparison.
    if (turnWithScreen && screenWide != referenceWide)
        return {referenceResolution.y, referenceResolution.x};
    return referenceResolution;
}

float CanvasScaler::ScaleFactor(Vector2 screen) const {
    const Vector2 reference = ReferenceFor(screen);
    // Keeps zero out of the divisions and the logarithms below.
    if (reference.x <= 0 || reference.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    const float byWidth = screen.x / reference.x;
    const float byHeight = screen.y / reference.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::min(byWidth, byHeight);
        case ScreenMatchMode::Shrink:
            return std::max(byWidth, byHeight);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Ratios 2 and 0.5 at match 0.5 have logarithms 1 and -1, so the result is 1, where a plain
    // average would give 1.25.
    return std::exp2(std::lerp(std::log2(byWidth), std::log2(byHeight), match));
}

}  // namespace Vantor::Engine
