#pragma once
// A canvas group fades and gates a whole subtree: alpha multiplies the alpha of every graphic
// below, interactable=false makes every widget below non-interactable, blocksRaycasts=false lets
// pointer presses pass through the subtree to whatever lies beneath. Groups nest (values combine
// down the tree) unless a group ignores its parent groups. Disabled groups count for nothing.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor::Engine {

class GameObject;

class CanvasGroup final : public Component {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static void Describe(FieldSet<CanvasGroup>& f) {
        f.Field("alpha", &CanvasGroup::alpha)
            .Field("interactable", &CanvasGroup::interactable)
            .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
            .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    }

    // Combined values of the groups on `object` and above it.
    static float AlphaAt(const GameObject& object);
    static bool AllowsInteraction(const GameObject& object);
    static bool AllowsRaycasts(const GameObject& object);
};

}  // namespace Vantor::Engine
