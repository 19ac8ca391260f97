/*
 * Fits the object to the safe area by turning two opposite corners of that area into fractions of
 * the parent's rectangle, which become the anchors. It is registered with the UI system's layouts
 * while enabled.
 */
#include "platform/engine/ui/SafeArea.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/UiSystem.h"

namespace Vantor::Engine {

void SafeArea::OnEnable() {
    UiSystem::For(runtime()).AddLayout(*this);
}

void SafeArea::OnDisable() {
    UiSystem::For(runtime()).RemoveLayout(*this);
}

void SafeArea::Apply() {
    GameObject& object = gameObject();
    const UiFrame parent = object.parent() ? UiGeometry::FrameOf(*object.parent())
                                           : UiGeometry::ScreenFrame(object.runtime());
    // The fractions below divide by the parent's extent, so an empty parent leaves the rectangle
    // untouched.
    if (parent.size.x <= 0 || parent.size.y <= 0) return;
    const Rect safe = object.runtime().safeArea();
    const auto low = parent.ScreenToLocal({safe.x, safe.y});
    const auto high = parent.ScreenToLocal({safe.x + safe.width, safe.y + safe.height});
    if (!low || !high) return;
    const Rect local = parent.LocalRect();
    // With a parent starting at -500 and 1000 long, an edge at 450 gives 0.95; edges beyond the
    // parent clamp to 0 or 1.
    const auto fraction = [](float v, float origin, float length) {
        return std::clamp((v - origin) / length, 0.0f, 1.0f);
    };
    RectTransform& rt = object.rect();
    // A flipped parent can swap the corners, so each axis is sorted.
    rt.anchorMin = {fraction(std::min(low->x, high->x), local.x, local.width),
                    fraction(std::min(low->y, high->y), local.y, local.height)};
    rt.anchorMax = {fraction(std::max(low->x, high->x), local.x, local.width),
                    fraction(std::max(low->y, high->y), local.y, local.height)};
    rt.anchoredPosition = {0, 0};
    rt.sizeDelta = {0, 0};
}

}  // namespace Vantor::Engine
