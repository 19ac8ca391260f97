/*
 * Turns nested rect transforms into rectangles on the screen. PlacementOf climbs from an object to
 * its root, then walks back down, placing each object inside the one before it with PlaceChild,
 * starting from the full screen.
 */
#include "runner/sim/Geometry.h"

#include <algorithm>
#include <vector>

#include "platform/engine/core/GameObject.h"

namespace Vantor::Runner {

Placement ScreenPlacement(Vector2 screenSize) {
    return Placement{.rect = {0, 0, screenSize.x, screenSize.y}, .size = screenSize};
}

Placement PlaceChild(const Placement& parent, const Engine::RectTransform& child) {
    Placement out;
    out.size = child.SizeIn(parent.size);
    out.pivot = child.pivot;
    out.scale = parent.scale * child.localScale;
    out.rotation = parent.rotation + child.localRotation;
    const Vector2 parentPivotWorld{parent.rect.x + parent.rect.width * parent.pivot.x,
                                   parent.rect.y + parent.rect.height * parent.pivot.y};
    const Vector2 local = child.LocalPositionIn(parent.size, parent.pivot);
    // The parent's scale stretches the offset too. With the parent's pivot at x 200 and scale 2, a
    // local offset of 10 puts this pivot at 220; a width of 50 becomes 100, and pivot 0.5 gives a
    // left edge of 170.
    const Vector2 pivotWorld = parentPivotWorld + local * parent.scale;
    const Vector2 scaledSize = out.size * out.scale;
    out.rect = {pivotWorld.x - scaledSize.x * child.pivot.x,
                pivotWorld.y - scaledSize.y * child.pivot.y, scaledSize.x, scaledSize.y};
    return out;
}

Placement PlacementOf(const Engine::GameObject& object, Vector2 screenSize) {
    std::vector<const Engine::GameObject*> chain;
    for (const auto* o = &object; o; o = o->parent()) chain.push_back(o);
    Placement placement = ScreenPlacement(screenSize);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        placement = PlaceChild(placement, (*it)->rect());
    return placement;
}

Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet get size zero, not a negative one: 0 to 10 against 20 to 30
    // gives width 0.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace Vantor::Runner
