#pragma once
// Where UI objects are on the screen, computed from the chain of rect transforms above them.
//
// Screen space: the runtime's screen size in pixels, y up, origin at the lower-left corner;
// pointer input and rendering both use it. When the runtime's layout is right to left, the
// screen frame is a mirror (x from the right edge): every anchor, pivot, position, layout group
// and scroll view then mirrors with no change of its own; a KeepLeftToRightLayout component
// opts a subtree out. A root object carrying a Canvas fills the screen
// whatever its own rect says; with a CanvasScaler it does so in reference units (its size is the
// screen's divided by the scale factor, and everything under it is drawn scaled). Other roots are
// laid out against the screen rectangle.
// Each object's own space has its origin at its pivot; anchored position, rotation (degrees,
// counter-clockwise) and scale place it in its parent's space.
//
// Main thread. Nothing is cached: results always reflect the current tree. Walkers that visit
// many objects (pointer routing, the renderer) go down the tree with ChildFrame instead of
// calling FrameOf for every object.

#include <array>
#include <optional>
#include <vector>

#include "platform/engine/core/Math.h"

namespace Vantor::Engine {

class GameObject;
class Runtime;

// A 2-D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vector2 ApplyVector(Vector2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // This map after `inner`: (this * inner)(p) == this(inner(p)).
    Affine2D operator*(const Affine2D& inner) const;
    std::optional<Affine2D> Inverse() const;

    static Affine2D Translation(Vector2 offset);
    static Affine2D Rotation(float degrees);
    static Affine2D Scale(Vector2 scale);
};

// One object's placement: its rectangle in its own space and the map from that space to the
// screen.
struct UiFrame {
    Affine2D toScreen;
    Vector2 size;
    Vector2 pivot;

    // The rectangle in the object's own space (origin at the pivot).
    Rect LocalRect() const { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }
    // Screen corners: lower-left, upper-left, upper-right, lower-right.
    std::array<Vector2, 4> Corners() const;
    // Axis-aligned screen bounds of the corners.
    Rect Bounds() const;
    Vector2 Center() const { return toScreen.Apply(LocalRect().Center()); }
    // Lengths of the object's x and y axes on the screen.
    Vector2 Scale() const;
    // Rotation of the object's x axis on the screen, degrees counter-clockwise.
    float Rotation() const;
    // The frame is seen in a mirror (a right-to-left layout): its x axis runs right to left on
    // the screen. Drawing keeps pictures and text unmirrored inside the frame's bounds.
    bool Mirrored() const;
    std::optional<Vector2> ScreenToLocal(Vector2 screenPoint) const;
    bool Contains(Vector2 screenPoint) const;
};

namespace UiGeometry {

// The virtual parent of root objects: the screen, pivot at its lower-left corner.
UiFrame ScreenFrame(const Runtime& runtime);
// The frame of `child` placed in `parent`'s frame (roots: pass ScreenFrame; a root Canvas fills
// it).
UiFrame ChildFrame(const UiFrame& parent, const GameObject& child);
UiFrame FrameOf(const GameObject& object);

// Axis-aligned screen rectangle of an object (its rotated corners' bounds).
Rect WorldRect(const GameObject& object);
Vector2 WorldScale(const GameObject& object);
// The object's rectangle size as laid out in its parent.
Vector2 RectSize(const GameObject& object);

// The pivot's position in the parent's space (the parent's pivot is the origin).
Vector2 LocalPosition(const GameObject& object);
void SetLocalPosition(GameObject& object, Vector2 position);
// The pivot's position on the screen, and moving an object so that its pivot lands there.
Vector2 WorldPosition(const GameObject& object);
void SetWorldPosition(GameObject& object, Vector2 screenPosition);
// Moves an object by a screen-space offset, whatever the scale and rotation above it.
void MoveByScreenOffset(GameObject& object, Vector2 screenOffset);

// Root objects of every loaded scene in drawing order (later ones are drawn on top): by their
// Canvas sorting order, then scene load order (the scene that survives loads last), then sibling
// order.
std::vector<GameObject*> RootsInDrawOrder(const Runtime& runtime);

}  // namespace UiGeometry

}  // namespace Vantor::Engine
