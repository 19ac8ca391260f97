#pragma once
// A scroll view: content moved inside a viewport by drags, kept inside the viewport's bounds.
//
// Normalised positions: 0 is the left/bottom end, 1 the right/top end; content no larger than
// the viewport counts as one page. Drags arrive from the pointer or are forwarded by other
// components (a tile that passes vertical drags to the page) through the public drag entry
// points. After a drag the content glides on and slows down (`inertia`), in unscaled time.
// onValueChanged reports the normalised position in the late update of each frame in which the
// content moved. A scroll view at rest is not updated: it wakes when it moves the content itself
// (drags, glides, positions set through it), so content moved by other code is not reported.

#include <optional>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/PointerEvents.h"
#include "platform/engine/ui/UiEvent.h"

namespace Vantor::Engine {

class ScrollRect final : public Component,
                         public BeginDragHandler,
                         public DragHandler,
                         public EndDragHandler {
  public:
    Ref<GameObject> content;
    Ref<GameObject> viewport;  // unset: this object
    bool horizontal = true;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // share of the velocity left after one second
    UiEvent<Vector2> onValueChanged;

    static void Describe(FieldSet<ScrollRect>& f) {
        f.Field("content", &ScrollRect::content)
            .Field("viewport", &ScrollRect::viewport)
            .Field("horizontal", &ScrollRect::horizontal)
            .Field("vertical", &ScrollRect::vertical)
            .Field("inertia", &ScrollRect::inertia)
            .Field("decelerationRate", &ScrollRect::decelerationRate);
    }

    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 position);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float value);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float value);
    Vector2 velocity() const { return m_velocity; }
    void StopMovement() { m_velocity = {}; }
    bool isDragging() const { return m_dragging; }

    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    void OnDisable() override;
    void LateUpdate() override;

  private:
    // Rectangles in the viewport's own space; content no smaller than the viewport.
    struct Bounds {
        Rect view;
        Rect content;
    };
    GameObject* ViewportObject() const;
    std::optional<Bounds> ComputeBounds() const;
    std::optional<Vector2> ViewportPoint(Vector2 screen) const;
    // Moves the content by an offset in viewport space, then back inside the bounds.
    void MoveContent(Vector2 offset);
    // The offset that brings the content back inside the bounds, on the scrolling axes.
    Vector2 ClampOffset(const Bounds& bounds) const;
    void SetAxis(int axis, float value);

    bool m_dragging = false;
    Vector2 m_pointerStart;
    Vector2 m_contentStart;
    Vector2 m_velocity;
    std::optional<Vector2> m_previousOffset;  // content position at the previous late update
};

}  // namespace Vantor::Engine
