#pragma once
// The rect transform of every engine object: anchors and pivot relative to the parent's rectangle.
// Coordinates are y-up, in reference pixels. An object's local space has its origin at its pivot.

#include "platform/engine/core/Math.h"

namespace Vantor::Engine {

struct RectTransform {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{};
    Vector2 sizeDelta{100, 100};
    Vector2 localScale{1, 1};
    float localRotation = 0;  // degrees about the view axis, counter-clockwise

    // The size of this rectangle inside a parent of the given size.
    Vector2 SizeIn(Vector2 parentSize) const {
        return {parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x,
                parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
    }
    // Where the pivot sits in the parent's local space, for a parent of the given size and pivot.
    Vector2 LocalPositionIn(Vector2 parentSize, Vector2 parentPivot) const {
        return AnchorReference(parentSize, parentPivot) + anchoredPosition;
    }
    void SetLocalPositionIn(Vector2 position, Vector2 parentSize, Vector2 parentPivot) {
        anchoredPosition = position - AnchorReference(parentSize, parentPivot);
    }

    // Fills the parent completely.
    static RectTransform Stretch() {
        RectTransform r;
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {0, 0};
        return r;
    }

  private:
    Vector2 AnchorReference(Vector2 parentSize, Vector2 parentPivot) const {
        const Vector2 parentMin = parentSize * parentPivot * -1.0f;
        const Vector2 anchor{Lerp(anchorMin.x, anchorMax.x, pivot.x),
                             Lerp(anchorMin.y, anchorMax.y, pivot.y)};
        return parentMin + parentSize * anchor;
    }
};

}  // namespace Vantor::Engine
