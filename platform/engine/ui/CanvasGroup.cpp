/*
 * Works out what the canvas groups on an object and its ancestors add up to. The three queries
 * share one upward walk, which skips disabled groups, and start from full alpha or from permission
 * granted. An object with no group in reach therefore keeps those starting values.
 */
#include "platform/engine/ui/CanvasGroup.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine {

namespace {
// Visits the enabled groups from `object` upwards until one ignores its parents.
template <class Visit>
void ForEachGroup(const GameObject& object, Visit&& visit) {
    for (const GameObject* o = &object; o; o = o->parent()) {
        for (auto* group : o->GetComponents<CanvasGroup>()) {
            if (!group->enabled()) continue;
            visit(*group);
            // The ignoring group has been visited already, so its own values still count.
            if (group->ignoreParentGroups) return;
        }
    }
}
}  // namespace

float CanvasGroup::AlphaAt(const GameObject& object) {
    float alpha = 1;
    // Clamping each factor keeps one group from brightening another: 0.5 under 2 gives 0.5.
    ForEachGroup(object, [&](const CanvasGroup& g) { alpha *= std::clamp(g.alpha, 0.0f, 1.0f); });
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { allowed = allowed && g.interactable; });
    return allowed;
}

bool CanvasGroup::AllowsRaycasts(const GameObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { allowed = allowed && g.blocksRaycasts; });
    return allowed;
}

}  // namespace Vantor::Engine
