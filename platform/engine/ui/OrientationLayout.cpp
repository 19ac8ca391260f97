/*
 * Swaps the object's rectangle between two stored forms, and is registered with the UI system's
 * layouts only while enabled. Awake has to run before the first Apply, because it captures the
 * portrait form.
 */
#include "platform/engine/ui/OrientationLayout.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/UiSystem.h"

namespace Vantor::Engine {

void OrientationLayout::Awake() {
    m_portrait = gameObject().rect();
}

void OrientationLayout::OnEnable() {
    UiSystem::For(runtime()).AddLayout(*this);
}

void OrientationLayout::OnDisable() {
    UiSystem::For(runtime()).RemoveLayout(*this);
}

void OrientationLayout::Apply() {
    const Vector2 screen = runtime().screenSize();
    // A square screen counts as portrait.
    const bool wide = screen.x > screen.y;
    if (m_appliedWide == wide) return;
    RectTransform& rt = gameObject().rect();
    if (m_appliedWide.has_value() && !*m_appliedWide) m_portrait = rt;  // keep what moved it
    m_appliedWide = wide;
    if (!wide) {
        rt = m_portrait;
        return;
    }
    // These are the members the landscape form replaces; turning back restores the whole saved
    // rectangle.
    rt.anchorMin = landscapeAnchorMin;
    rt.anchorMax = landscapeAnchorMax;
    rt.pivot = landscapePivot;
    rt.anchoredPosition = landscapePos;
    rt.sizeDelta = landscapeSize;
}

}  // namespace Vantor::Engine
