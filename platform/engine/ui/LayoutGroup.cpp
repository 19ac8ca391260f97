/*
 * Lays out children along m_axis (0 is x, 1 is y), with the other axis as the cross axis. A
 * rebuild makes two passes over the active layouts: from the deepest object up, groups fit their
 * own size to their content; then from the top down, they place their children. Both passes
 * measure afresh through Items and ContentSize, so placement uses the sizes left by the first
 * pass. Results are written straight into the rect transforms.
 */
#include "platform/engine/ui/LayoutGroup.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/AspectRatioFitter.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/LayoutElement.h"
#include "platform/engine/ui/OrientationLayout.h"
#include "platform/engine/ui/SafeArea.h"
#include "platform/engine/ui/UiSystem.h"

namespace Vantor::Engine {

namespace {

float Get(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
void Set(Vector2& v, int axis, float value) {
    (axis == 0 ? v.x : v.y) = value;
}

// 0 for left/upper, 0.5 for centre/middle, 1 for right/lower.
float AlignmentFactor(ChildAlignment alignment, int axis) {
    // Values run row by row, three to a row: 5 gives 5 % 3 = 2, so 1 (right), and 5 / 3 = 1, so
    // 0.5 (middle).
    const int index = static_cast<int>(alignment);
    return static_cast<float>(axis == 0 ? index % 3 : index / 3) / 2.0f;
}

Vector2 ParentSize(const GameObject& object) {
    return object.parent() ? UiGeometry::RectSize(*object.parent()) : object.runtime().screenSize();
}

float Preferred(const GameObject& child, int axis, float current) {
    const auto* element = child.GetComponent<LayoutElement>();
    if (!element || !element->enabled()) return current;
    const float preferred = axis == 0 ? element->preferredWidth : element->preferredHeight;
    const float minimum = axis == 0 ? element->minWidth : element->minHeight;
    // An unset minimum of -1 loses to any size from zero up. With no preferred size, current 80
    // and minimum 100 give 100.
    return std::max(preferred >= 0 ? preferred : current, minimum);
}

bool Ignored(const GameObject& child) {
    const auto* element = child.GetComponent<LayoutElement>();
    return element && element->enabled() && element->ignoreLayout;
}

int Depth(const GameObject& object) {
    int depth = 0;
    for (const GameObject* o = object.parent(); o; o = o->parent()) ++depth;
    return depth;
}

}  // namespace

void LayoutGroup::OnEnable() {
    UiSystem::For(runtime()).AddLayout(*this);
}

void LayoutGroup::OnDisable() {
    UiSystem::For(runtime()).RemoveLayout(*this);
}

std::vector<LayoutGroup::Item> LayoutGroup::Items() const {
    const Vector2 groupSize = UiGeometry::RectSize(gameObject());
    const float inner[2] = {groupSize.x - paddingLeft - paddingRight,
                            groupSize.y - paddingTop - paddingBottom};
    const bool controls[2] = {controlChildWidth, controlChildHeight};
    const int cross = 1 - m_axis;
    std::vector<Item> items;
    for (size_t i = 0; i < gameObject().childCount(); ++i) {
        GameObject* child = gameObject().GetChild(i);
        if (!child->activeSelf() || Ignored(*child)) continue;
        Vector2 size = child->rect().SizeIn(groupSize);
        // Along the axis a controlled child gets its wished size; across it, it fills the space
        // inside the padding. Uncontrolled sizes come from the child's own rect.
        if (controls[m_axis]) Set(size, m_axis, Preferred(*child, m_axis, Get(size, m_axis)));
        if (controls[cross]) Set(size, cross, inner[cross]);
        items.push_back({child, size});
    }
    return items;
}

Vector2 LayoutGroup::ContentSize(const std::vector<Item>& items) const {
    float along = 0;
    float across = 0;
    const int cross = 1 - m_axis;
    for (const Item& item : items) {
        along += Get(item.size, m_axis);
        across = std::max(across, Get(item.size, cross));
    }
    // Guarded because size() - 1 would wrap around for an empty group, whose content is just the
    // padding. Three children of 20 with spacing 5 take 60 + 10 = 70.
    if (!items.empty()) along += spacing * static_cast<float>(items.size() - 1);
    Vector2 size;
    Set(size, m_axis, along);
    Set(size, cross, across);
    return size + Vector2{paddingLeft + paddingRight, paddingTop + paddingBottom};
}

void LayoutGroup::FitToContent() {
    if (!fitWidth && !fitHeight) return;
    const Vector2 content = ContentSize(Items());
    RectTransform& rt = gameObject().rect();
    const Vector2 parent = ParentSize(gameObject());
    // A controlled cross size comes from the group itself, so it cannot also fit it.
    const bool crossControlled = m_axis == 1 ? controlChildWidth : controlChildHeight;
    // Anchors already stretch the rect by their share of the parent, so sizeDelta holds the rest:
    // content 300 in a parent of 400 with anchors 0 to 0.5 gives 300 - 200 = 100.
    if (fitWidth && !(m_axis == 1 && crossControlled))
        rt.sizeDelta.x = content.x - parent.x * (rt.anchorMax.x - rt.anchorMin.x);
    if (fitHeight && !(m_axis == 0 && crossControlled))
        rt.sizeDelta.y = content.y - parent.y * (rt.anchorMax.y - rt.anchorMin.y);
}

void LayoutGroup::PlaceChildren() {
    const auto items = Items();
    const Vector2 groupSize = UiGeometry::RectSize(gameObject());
    const Vector2 content = ContentSize(items);
    const Vector2 innerSize{groupSize.x - paddingLeft - paddingRight,
                            groupSize.y - paddingTop - paddingBottom};
    const int cross = 1 - m_axis;
    // Offsets from the group's upper-left corner, x right and y down.
    const Vector2 start{paddingLeft, paddingTop};
    // Spare room is split by the alignment: group 200, content 120 and a factor of 0.5 start 40
    // further in. Content that is too long starts at the padding.
    float along =
        Get(start, m_axis) + std::max(0.0f, Get(groupSize, m_axis) - Get(content, m_axis)) *
                                 AlignmentFactor(childAlignment, m_axis);
    for (const Item& item : items) {
        Vector2 offset;
        Set(offset, m_axis, along);
        Set(offset, cross,
            Get(start, cross) + (Get(innerSize, cross) - Get(item.size, cross)) *
                                    AlignmentFactor(childAlignment, cross));
        RectTransform& rt = item.object->rect();
        rt.anchorMin = {0, 1};
        rt.anchorMax = {0, 1};
        rt.sizeDelta = item.size;
        // Measured from the group's upper-left corner with y up, hence the minus. An item of 100
        // by 40 with a centred pivot at offset (10, 10) gets (60, -30).
        rt.anchoredPosition = {offset.x + rt.pivot.x * item.size.x,
                               -(offset.y + (1 - rt.pivot.y) * item.size.y)};
        along += Get(item.size, m_axis) + spacing;
    }
}

namespace Layout {

void Apply(const std::vector<Ref<Component>>& layouts) {
    std::vector<std::pair<int, Component*>> ordered;
    for (const auto& ref : layouts)
        if (Component* c = ref.Get(); c && c->IsActiveAndEnabled())
            ordered.emplace_back(Depth(c->gameObject()), c);
    // Deepest first, so a group fits around children that have already been sized; equal depths
    // keep their given order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& l, const auto& r) { return l.first > r.first; });
    for (const auto& [depth, c] : ordered) {
        if (auto* fitter = dynamic_cast<AspectRatioFitter*>(c)) fitter->Apply();
        if (auto* safe = dynamic_cast<SafeArea*>(c)) safe->Apply();
        if (auto* turned = dynamic_cast<OrientationLayout*>(c)) turned->Apply();
        if (auto* group = dynamic_cast<LayoutGroup*>(c)) group->FitToContent();
    }
    // Parents first: placing may resize a child, and that child's own group must then place within
    // the new size.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        if (auto* group = dynamic_cast<LayoutGroup*>(it->second)) group->PlaceChildren();
}

// Takes root itself and what lies under it; groups above are left out, so root's own place among
// its siblings is not updated.
void ForceRebuild(GameObject& root) {
    std::vector<Ref<Component>> below;
    for (const auto& ref : UiSystem::For(root.runtime()).layouts())
        if (Component* c = ref.Get();
            c && (&c->gameObject() == &root || c->gameObject().IsChildOf(root)))
            below.push_back(ref);
    Apply(below);
}

}  // namespace Layout

}  // namespace Vantor::Engine
