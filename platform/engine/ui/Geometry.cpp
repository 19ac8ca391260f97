/*
 * Computes where objects lie on the screen. Each frame holds a transform from local units to the
 * screen, a size and a pivot, with the local origin at the pivot. Frames are built from the screen
 * frame down through the parents, and nothing is cached, so a result holds only until a rectangle,
 * parent or screen setting changes. Position setters go the other way, through the inverse of the
 * parent's transform.
 */
#include "platform/engine/ui/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/KeepLeftToRightLayout.h"

namespace Vantor::Engine {

// The right-hand transform is applied first: Translation({10, 0}) * Scale({2, 2}) takes (1, 0) to
// (12, 0).
Affine2D Affine2D::operator*(const Affine2D& in) const {
    return {a * in.a + c * in.b, b * in.a + d * in.b,        a * in.c + c * in.d,
            b * in.c + d * in.d, a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

std::optional<Affine2D> Affine2D::Inverse() const {
    const float det = a * d - b * c;
    // A transform flattened to a line or point, such as a scale of 0 on one axis, has no inverse,
    // so callers must handle the empty result.
    if (std::fabs(det) < 1e-12f) return std::nullopt;
    const float inv = 1.0f / det;
    Affine2D r{d * inv, -b * inv, -c * inv, a * inv, 0, 0};
    // Undoes the offset in the inverse's own units. For scale 2 and offset 10, a is 0.5 and tx is
    // -5, so 12 goes back to 1.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

Affine2D Affine2D::Translation(Vector2 offset) {
    return {1, 0, 0, 1, offset.x, offset.y};
}

// Counter-clockwise with y up: 90 degrees takes (1, 0) to (0, 1).
Affine2D Affine2D::Rotation(float degrees) {
    const float rad = degrees * std::numbers::pi_v<float> / 180.0f;
    const float cs = std::cos(rad);
    const float sn = std::sin(rad);
    return {cs, sn, -sn, cs, 0, 0};
}

Affine2D Affine2D::Scale(Vector2 scale) {
    return {scale.x, 0, 0, scale.y, 0, 0};
}

// Order: lower left, upper left, upper right, lower right, as seen in the local frame before any
// turn or mirroring.
std::array<Vector2, 4> UiFrame::Corners() const {
    const Rect r = LocalRect();
    return {toScreen.Apply({r.x, r.y}), toScreen.Apply({r.x, r.y + r.height}),
            toScreen.Apply({r.x + r.width, r.y + r.height}), toScreen.Apply({r.x + r.width, r.y})};
}

// The upright box around the four corners, so a turned object gets a larger one: a 100 by 100
// square at 45 degrees gives about 141 by 141.
Rect UiFrame::Bounds() const {
    const auto corners = Corners();
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const auto& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Lengths of the transformed unit axes. They are never negative, so mirroring has to be asked for
// separately.
Vector2 UiFrame::Scale() const {
    return {std::hypot(toScreen.a, toScreen.b), std::hypot(toScreen.c, toScreen.d)};
}

float UiFrame::Rotation() const {
    // A mirrored frame turns the other way; its content is still drawn unmirrored.
    const float sign = Mirrored() ? -1.0f : 1.0f;
    // For a plain mirror a is -1 and b is 0; the sign turns that into an angle of 0 instead of
    // 180.
    return std::atan2(sign * toScreen.b, sign * toScreen.a) * 180.0f / std::numbers::pi_v<float>;
}

// A negative determinant means an odd number of flips; two flips cancel out.
bool UiFrame::Mirrored() const {
    return toScreen.a * toScreen.d - toScreen.b * toScreen.c < 0;
}

std::optional<Vector2> UiFrame::ScreenToLocal(Vector2 screenPoint) const {
    const auto inverse = toScreen.Inverse();
    if (!inverse) return std::nullopt;
    return inverse->Apply(screenPoint);
}

// Tested in local space, so turned rectangles are matched exactly. A frame without an inverse
// contains no point.
bool UiFrame::Contains(Vector2 screenPoint) const {
    const auto local = ScreenToLocal(screenPoint);
    return local && LocalRect().Contains(*local);
}

namespace UiGeometry {

namespace {
bool IsRootCanvas(const GameObject& object) {
    if (object.parent()) return false;
    const auto* canvas = object.GetComponent<Canvas>();
    return canvas && canvas->enabled();
}
}  // namespace

UiFrame ScreenFrame(const Runtime& runtime) {
    if (!runtime.layoutRightToLeft()) return {Affine2D{}, runtime.screenSize(), {0, 0}};
    // Right to left: the whole layout in a mirror, x running from the screen's right edge.
    return {Affine2D::Translation({runtime.screenSize().x, 0}) * Affine2D::Scale({-1, 1}),
            runtime.screenSize(),
            {0, 0}};
}

UiFrame ChildFrame(const UiFrame& parent, const GameObject& child) {
    const RectTransform& rt = child.rect();
    if (IsRootCanvas(child)) {
        const auto* scaler = child.GetComponent<CanvasScaler>();
        // The canvas still covers the whole parent: at scale 2/3 a 720x1280 screen gives a size of
        // 1080x1920. The anchors, rotation and scale of the root's own rectangle play no part. The
        // scale must not be 0, as the size is divided by it.
        const float scale = scaler && scaler->enabled() ? scaler->ScaleFactor(parent.size) : 1.0f;
        return {parent.toScreen * Affine2D::Translation(parent.size * rt.pivot) *
                    Affine2D::Scale({scale, scale}),
                parent.size * (1.0f / scale), rt.pivot};
    }
    const Vector2 position = rt.LocalPositionIn(parent.size, parent.pivot);
    const Affine2D local = Affine2D::Translation(position) * Affine2D::Rotation(rt.localRotation) *
                           Affine2D::Scale(rt.localScale);
    UiFrame frame{parent.toScreen * local, rt.SizeIn(parent.size), rt.pivot};
    if (frame.Mirrored()) {
        // A subtree that keeps its left-to-right layout: mirrored once more about its centre.
        const auto* keep = child.GetComponent<KeepLeftToRightLayout>();
        if (keep && keep->enabled()) {
            // Maps x to 2 * centre - x, so the rectangle keeps its place while its content is
            // flipped back. With a rectangle from 0 to 100, 10 goes to 90. Descendants inherit the
            // unmirrored frame.
            const float centre = frame.LocalRect().Center().x;
            frame.toScreen =
                frame.toScreen * Affine2D::Translation({2 * centre, 0}) * Affine2D::Scale({-1, 1});
        }
    }
    return frame;
}

// Recomputes every ancestor on each call, so the cost grows with depth. A walk over a tree should
// pass frames down through ChildFrame instead.
UiFrame FrameOf(const GameObject& object) {
    if (!object.parent()) return ChildFrame(ScreenFrame(object.runtime()), object);
    return ChildFrame(FrameOf(*object.parent()), object);
}

Rect WorldRect(const GameObject& object) {
    return FrameOf(object).Bounds();
}

Vector2 WorldScale(const GameObject& object) {
    return FrameOf(object).Scale();
}

// In the object's own units, before its scale and those above it.
Vector2 RectSize(const GameObject& object) {
    return FrameOf(object).size;
}

namespace {
UiFrame ParentFrame(const GameObject& object) {
    return object.parent() ? FrameOf(*object.parent()) : ScreenFrame(object.runtime());
}
}  // namespace

Vector2 LocalPosition(const GameObject& object) {
    const UiFrame parent = ParentFrame(object);
    return object.rect().LocalPositionIn(parent.size, parent.pivot);
}

void SetLocalPosition(GameObject& object, Vector2 position) {
    const UiFrame parent = ParentFrame(object);
    object.rect().SetLocalPositionIn(position, parent.size, parent.pivot);
}

// The local origin is the pivot, so this is the pivot's place on the screen, not the centre's.
Vector2 WorldPosition(const GameObject& object) {
    return FrameOf(object).toScreen.Apply({0, 0});
}

void SetWorldPosition(GameObject& object, Vector2 screenPosition) {
    MoveByScreenOffset(object, screenPosition - WorldPosition(object));
}

void MoveByScreenOffset(GameObject& object, Vector2 screenOffset) {
    // The offset is converted to the parent's units: under a canvas drawn at scale 2, 10 screen
    // units add 5 to anchoredPosition. If the parent's transform has no inverse, the object stays
    // put.
    const auto inverse = ParentFrame(object).toScreen.Inverse();
    if (!inverse) return;
    object.rect().anchoredPosition =
        object.rect().anchoredPosition + inverse->ApplyVector(screenOffset);
}

std::vector<GameObject*> RootsInDrawOrder(const Runtime& runtime) {
    std::vector<GameObject*> roots;
    for (const Scene* scene : runtime.LoadedScenes())
        for (const auto& root : scene->roots()) roots.push_back(root.get());
    const auto order = [](const GameObject* o) {
        const auto* canvas = o->GetComponent<Canvas>();
        return canvas ? canvas->sortingOrder : 0;
    };
    // The stable sort keeps scene and root order among equal sorting orders. Roots without a
    // canvas count as 0, and a disabled canvas still counts with its own order.
    std::stable_sort(roots.begin(), roots.end(),
                     [&](const GameObject* l, const GameObject* r) { return order(l) < order(r); });
    return roots;
}

}  // namespace UiGeometry

}  // namespace Vantor::Engine
