#pragma once
// Screen placement of engine objects, in reference pixels, y up, origin at the screen's lower left.
//
// Rotation is applied to an object's own picture about its pivot; children are laid out in their
// parent's unrotated rectangle (turning indicators are leaves, so nothing needs more).

#include "platform/engine/core/Math.h"
#include "platform/engine/core/RectTransform.h"

namespace Vantor::Runner {

using Engine::Rect;
using Engine::Vector2;

struct Placement {
    Rect rect;            // the world rectangle (scaled, unrotated)
    Vector2 size;         // the unscaled size, what children are laid out in
    Vector2 pivot{0, 0};  // the local pivot (0..1)
    Vector2 scale{1, 1};  // accumulated scale
    float rotation = 0;   // accumulated degrees, counter-clockwise
};

// The whole screen, as the parent of root objects.
Placement ScreenPlacement(Vector2 screenSize);

// Where a child with rect transform `child` sits inside `parent`.
Placement PlaceChild(const Placement& parent, const Engine::RectTransform& child);

Rect Intersect(const Rect& a, const Rect& b);

}  // namespace Vantor::Runner

namespace Vantor::Engine {
class GameObject;
}

namespace Vantor::Runner {

// Where `object` sits on a screen of the given size, walking down from its root.
Placement PlacementOf(const Engine::GameObject& object, Vector2 screenSize);

}  // namespace Vantor::Runner
