/*
 * Rewrites an object's RectTransform so that its width and height keep a given ratio. Enabling the
 * component registers it with the runtime's UiSystem as a layout and disabling removes it. Apply
 * first refreshes the ratio from the texture if asked to, then measures the parent and changes one
 * axis or the whole rectangle. An object without a parent is measured against the screen.
 */
#include "platform/engine/ui/AspectRatioFitter.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/UiSystem.h"

namespace Vantor::Engine {

void AspectRatioFitter::OnEnable() {
    UiSystem::For(runtime()).AddLayout(*this);
}

void AspectRatioFitter::OnDisable() {
    UiSystem::For(runtime()).RemoveLayout(*this);
}

namespace {
Vector2 ParentSize(const GameObject& object) {
    return object.parent() ? UiGeometry::RectSize(*object.parent()) : object.runtime().screenSize();
}

// Sets one axis of the rectangle's size, keeping its anchors.
void SetSize(RectTransform& rt, Vector2 parentSize, int axis, float size) {
    // sizeDelta is what is added to the span between the anchors. With anchors at 0 and 1 in a
    // parent 300 wide, a width of 200 needs 200 - 300 = -100.
    if (axis == 0)
        rt.sizeDelta.x = size - parentSize.x * (rt.anchorMax.x - rt.anchorMin.x);
    else
        rt.sizeDelta.y = size - parentSize.y * (rt.anchorMax.y - rt.anchorMin.y);
}
}  // namespace

void AspectRatioFitter::Apply() {
    if (fromTexture)
        if (const auto* image = GetComponent<RawImage>(); image && image->texture) {
            // The 2x2 placeholder of a texture not yet filled says nothing about its shape.
            const Texture& t = *image->texture;
            if (t.width > 2 && t.height > 2)
                aspectRatio = static_cast<float>(t.width) / static_cast<float>(t.height);
        }
    if (aspectRatio <= 0 || aspectMode == AspectMode::None) return;
    GameObject& object = gameObject();
    RectTransform& rt = object.rect();
    const Vector2 parent = ParentSize(object);
    const Vector2 size = rt.SizeIn(parent);
    switch (aspectMode) {
        case AspectMode::None:
            break;
        case AspectMode::WidthControlsHeight:
            SetSize(rt, parent, 1, size.x / aspectRatio);
            break;
        case AspectMode::HeightControlsWidth:
            SetSize(rt, parent, 0, size.y * aspectRatio);
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            // An empty parent has no shape to compare with, and its zero height would be a divisor
            // below.
            if (parent.x <= 0 || parent.y <= 0) return;
            const bool parentWider = parent.x / parent.y > aspectRatio;
            // A 200x100 parent with ratio 1 is the wider one: fitting goes by height and gives
            // 100x100, enveloping goes by width and gives 200x200.
            const bool byHeight = (aspectMode == AspectMode::FitInParent) == parentWider;
            const Vector2 fitted = byHeight ? Vector2{parent.y * aspectRatio, parent.y}
                                            : Vector2{parent.x, parent.x / aspectRatio};
            rt.anchorMin = {0, 0};
            rt.anchorMax = {1, 1};
            rt.anchoredPosition = {0, 0};
            // The anchors now span the whole parent, so only the difference is stored: 100x100 in
            // 200x100 gives (-100, 0).
            rt.sizeDelta = fitted - parent;
            break;
        }
    }
}

}  // namespace Vantor::Engine
