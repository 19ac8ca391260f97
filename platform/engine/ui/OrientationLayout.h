#pragma once
// A second placement of an object for wide screens. The rectangle the scene gives is the tall
// (portrait) form; the fields below are the wide (landscape) form. Applied with the layouts in
// the late phase, only when the screen turns from one to the other (and once at the start), so
// whatever moves the object in between (a scroll view, a tween) keeps working until the next turn.
//
// Screens that exist in one object for both orientations (the game pages, the hub) use it to lay
// out for landscape instead of showing a portrait column.

#include <optional>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/RectTransform.h"

namespace Vantor::Engine {

class OrientationLayout final : public Component {
  public:
    Vector2 landscapeAnchorMin{0, 1};
    Vector2 landscapeAnchorMax{0, 1};
    Vector2 landscapePivot{0, 1};
    Vector2 landscapePos{0, 0};
    Vector2 landscapeSize{100, 100};

    static void Describe(FieldSet<OrientationLayout>& f) {
        f.Field("landscapeAnchorMin", &OrientationLayout::landscapeAnchorMin)
            .Field("landscapeAnchorMax", &OrientationLayout::landscapeAnchorMax)
            .Field("landscapePivot", &OrientationLayout::landscapePivot)
            .Field("landscapePos", &OrientationLayout::landscapePos)
            .Field("landscapeSize", &OrientationLayout::landscapeSize);
    }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Apply();

  private:
    RectTransform m_portrait;
    std::optional<bool> m_appliedWide;
};

}  // namespace Vantor::Engine
