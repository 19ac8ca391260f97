#pragma once
// Vertical and horizontal layout groups: place the active children one after the other, applied
// in the late phase of every frame (or at once with Layout::ForceRebuild).
//
// Children are placed from the top (vertical) or the left (horizontal), inside the padding, with
// `spacing` between them, anchored to the group's upper-left corner. Along the layout axis a
// child keeps its height (width) unless the group controls that size, in which case it takes its
// preferred size (LayoutElement, else its current size). Across the axis a controlled child fills
// the group's inner size; otherwise it keeps its size and is placed by `childAlignment`, which
// also places the whole run along the axis when the group is larger than its content. A group
// that fits its content (scroll view content) resizes itself to the children's total (along the
// axis) or largest child (across it), keeping its anchors. Groups inside groups are sized
// innermost first, then placed outermost first.

#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/ui/UiEvent.h"

namespace Vantor::Engine {

class GameObject;

enum class ChildAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class LayoutGroup : public Component {
  public:
    float paddingLeft = 0;
    float paddingRight = 0;
    float paddingTop = 0;
    float paddingBottom = 0;
    float spacing = 0;
    ChildAlignment childAlignment = ChildAlignment::UpperLeft;
    bool controlChildWidth = false;
    bool controlChildHeight = false;
    bool fitWidth = false;
    bool fitHeight = false;

    void OnEnable() override;
    void OnDisable() override;

    // Sizes this group to its content when it fits it.
    void FitToContent();
    // Places and sizes the children.
    void PlaceChildren();

    template <class T>
    static void DescribeLayout(FieldSet<T>& f) {
        f.Field("paddingLeft", AsMemberOf<T>(&LayoutGroup::paddingLeft))
            .Field("paddingRight", AsMemberOf<T>(&LayoutGroup::paddingRight))
            .Field("paddingTop", AsMemberOf<T>(&LayoutGroup::paddingTop))
            .Field("paddingBottom", AsMemberOf<T>(&LayoutGroup::paddingBottom))
            .Field("spacing", AsMemberOf<T>(&LayoutGroup::spacing))
            .Field("childAlignment", AsMemberOf<T>(&LayoutGroup::childAlignment))
            .Field("controlChildWidth", AsMemberOf<T>(&LayoutGroup::controlChildWidth))
            .Field("controlChildHeight", AsMemberOf<T>(&LayoutGroup::controlChildHeight))
            .Field("fitWidth", AsMemberOf<T>(&LayoutGroup::fitWidth))
            .Field("fitHeight", AsMemberOf<T>(&LayoutGroup::fitHeight));
    }

  protected:
    explicit LayoutGroup(int axis) : m_axis(axis) {}

  private:
    struct Item {
        GameObject* object;
        Vector2 size;
    };
    std::vector<Item> Items() const;
    Vector2 ContentSize(const std::vector<Item>& items) const;
    int m_axis;  // 0: horizontal, 1: vertical
};

class VerticalLayoutGroup final : public LayoutGroup {
  public:
    VerticalLayoutGroup() : LayoutGroup(1) {}
    static void Describe(FieldSet<VerticalLayoutGroup>& f) { DescribeLayout(f); }
};

class HorizontalLayoutGroup final : public LayoutGroup {
  public:
    HorizontalLayoutGroup() : LayoutGroup(0) {}
    static void Describe(FieldSet<HorizontalLayoutGroup>& f) { DescribeLayout(f); }
};

namespace Layout {
// Runs the layout pass over these groups and fitters (the late phase does it for all of them).
void Apply(const std::vector<Ref<Component>>& layouts);
// Runs it now for the groups and fitters at or below `root`, so code can read the results.
void ForceRebuild(GameObject& root);
}  // namespace Layout

}  // namespace Vantor::Engine
