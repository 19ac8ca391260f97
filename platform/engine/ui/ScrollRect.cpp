/*
 * Scrolls a content object within a viewport by measuring both in the viewport's local space and
 * shifting the content. Drags, coasting and the position setters all go through MoveContent, which
 * also pulls the content back when it leaves a gap at an edge. LateUpdate derives the velocity
 * during a drag, coasts after it and raises onValueChanged when the content has moved since its
 * last run. It switches itself off at rest, so code that starts movement must call
 * SetUpdating(true), as MoveContent does.
 */
#include "platform/engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Geometry.h"

namespace Vantor::Engine {

namespace {
float& At(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float At(const Rect& r, int axis, bool max) {
    const float min = axis == 0 ? r.x : r.y;
    return max ? min + (axis == 0 ? r.width : r.height) : min;
}
float SizeOf(const Rect& r, int axis) {
    return axis == 0 ? r.width : r.height;
}
}  // namespace

GameObject* ScrollRect::ViewportObject() const {
    return viewport ? viewport.Get() : &gameObject();
}

// Gives nothing when there is no content or the viewport's transform cannot be inverted. The
// content's corners pass through screen space into the viewport's, and their bounding box is used,
// so scaled or rotated content is measured too.
std::optional<ScrollRect::Bounds> ScrollRect::ComputeBounds() const {
    GameObject* contentObject = content.Get();
    if (!contentObject) return std::nullopt;
    const UiFrame view = UiGeometry::FrameOf(*ViewportObject());
    const auto toView = view.toScreen.Inverse();
    if (!toView) return std::nullopt;
    const auto corners = UiGeometry::FrameOf(*contentObject).Corners();
    Vector2 lo = toView->Apply(corners[0]);
    Vector2 hi = lo;
    for (const Vector2& corner : corners) {
        const Vector2 p = toView->Apply(corner);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    Bounds b{view.LocalRect(), {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}};
    // Content smaller than the view is treated as view-sized around its pivot.
    const Vector2 pivot = contentObject->rect().pivot;
    // A view 300 wide with content 200 wide and pivot 0.5 has an excess of 100: the box moves 50
    // left and becomes 300 wide. Clamping that box to the view then aligns small content by its
    // pivot.
    if (const float excess = b.view.width - b.content.width; excess > 0) {
        b.content.x -= excess * pivot.x;
        b.content.width = b.view.width;
    }
    if (const float excess = b.view.height - b.content.height; excess > 0) {
        b.content.y -= excess * pivot.y;
        b.content.height = b.view.height;
    }
    return b;
}

std::optional<Vector2> ScrollRect::ViewportPoint(Vector2 screen) const {
    return UiGeometry::FrameOf(*ViewportObject()).ScreenToLocal(screen);
}

// On each axis 0 means the low edges of content and view meet, and 1 the high edges. With a view
// 100 long starting at 0 and content 300 long starting at -50, 50 of the 200 hidden units are
// passed, giving 0.25.
Vector2 ScrollRect::normalizedPosition() const {
    const auto b = ComputeBounds();
    if (!b) return {};
    Vector2 result;
    for (int axis = 0; axis < 2; ++axis) {
        const float hidden = SizeOf(b->content, axis) - SizeOf(b->view, axis);
        const float offset = At(b->view, axis, false) - At(b->content, axis, false);
        // With nothing hidden there is no range to divide by, so the result is 0 or 1 by the side
        // the content lies on.
        At(result, axis) = hidden > 0.001f ? offset / hidden : (offset > 0.001f ? 1.0f : 0.0f);
    }
    return result;
}

// The inverse of normalizedPosition: 0.25 with 200 hidden puts the content's low edge 50 below the
// view's. The horizontal and vertical flags do not block this move.
void ScrollRect::SetAxis(int axis, float value) {
    const auto b = ComputeBounds();
    if (!b) return;
    const float hidden = SizeOf(b->content, axis) - SizeOf(b->view, axis);
    const float wantedMin = At(b->view, axis, false) - Clamp01(value) * std::max(0.0f, hidden);
    Vector2 offset;
    At(offset, axis) = wantedMin - At(b->content, axis, false);
    MoveContent(offset);
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
    SetAxis(0, position.x);
    SetAxis(1, position.y);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) {
    SetAxis(0, value);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
    SetAxis(1, value);
}

// Returns the shift that closes a gap between content and view. For a view from 0 to 100 and
// content from 10 to 310, the low edge shows a gap of 10, so the shift is -10. ComputeBounds makes
// the content at least view-sized, so both ends cannot have a gap at once.
Vector2 ScrollRect::ClampOffset(const Bounds& b) const {
    Vector2 offset;
    const bool scrolls[2] = {horizontal, vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!scrolls[axis]) continue;
        const float toMin = At(b.view, axis, false) - At(b.content, axis, false);
        const float toMax = At(b.view, axis, true) - At(b.content, axis, true);
        if (toMin < -0.001f)
            At(offset, axis) = toMin;
        else if (toMax > 0.001f)
            At(offset, axis) = toMax;
    }
    return offset;
}

void ScrollRect::MoveContent(Vector2 offset) {
    GameObject* contentObject = content.Get();
    if (!contentObject) return;
    SetUpdating(true);
    const UiFrame view = UiGeometry::FrameOf(*ViewportObject());
    UiGeometry::MoveByScreenOffset(*contentObject, view.toScreen.ApplyVector(offset));
    // Measured again after the move, so that the overshoot is taken back; an axis that hit its
    // edge also loses its velocity.
    const auto b = ComputeBounds();
    if (!b) return;
    const Vector2 back = ClampOffset(*b);
    if (back == Vector2{}) return;
    UiGeometry::MoveByScreenOffset(*contentObject, view.toScreen.ApplyVector(back));
    if (back.x != 0) m_velocity.x = 0;
    if (back.y != 0) m_velocity.y = 0;
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
    if (!IsActiveAndEnabled()) return;
    const auto point = ViewportPoint(data.position);
    const auto b = ComputeBounds();
    if (!point || !b) return;
    m_pointerStart = *point;
    m_contentStart = {b->content.x, b->content.y};
    // A new drag stops any coasting still under way.
    m_velocity = {};
    m_dragging = true;
    SetUpdating(true);
}

void ScrollRect::OnDrag(PointerEventData& data) {
    if (!m_dragging || !IsActiveAndEnabled()) return;
    const auto point = ViewportPoint(data.position);
    const auto b = ComputeBounds();
    if (!point || !b) return;
    // Computed from the drag's start rather than from event deltas, so errors do not add up. With
    // content starting at -50 and the pointer going from 20 to 35, the target is -35; content now
    // at -40 moves by 5.
    const Vector2 wanted = m_contentStart + (*point - m_pointerStart);
    Vector2 offset = wanted - Vector2{b->content.x, b->content.y};
    if (!horizontal) offset.x = 0;
    if (!vertical) offset.y = 0;
    MoveContent(offset);
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    // The velocity is kept, for LateUpdate to coast with.
    m_dragging = false;
}

void ScrollRect::OnDisable() {
    m_dragging = false;
    m_velocity = {};
    SetUpdating(true);  // shown again, it looks once more
}

void ScrollRect::LateUpdate() {
    const auto b = ComputeBounds();
    if (!b) return;
    const float dt = Time::unscaledDeltaTime();
    const Vector2 offset{b->content.x, b->content.y};
    if (m_dragging && inertia && dt > 0 && m_previousOffset) {
        const Vector2 current = (offset - *m_previousOffset) * (1.0f / dt);
        // Smooths the velocity: a frame of 0.02 s moves it a fifth of the way to the measured one.
        // Holding the pointer still therefore lets it fade before release.
        const float t = std::min(1.0f, dt * 10);
        m_velocity = {Lerp(m_velocity.x, current.x, t), Lerp(m_velocity.y, current.y, t)};
    } else if (!m_dragging && dt > 0 && (m_velocity.x != 0 || m_velocity.y != 0)) {
        if (!inertia) m_velocity = {};
        // Raising the rate to the frame time makes slowing independent of frame rate: at 0.25, two
        // frames of 0.5 s each keep half, a quarter over the second.
        const float keep = std::pow(decelerationRate, dt);
        m_velocity = m_velocity * keep;
        // Decay alone only approaches zero; this cut-off lets the component come to rest.
        if (std::fabs(m_velocity.x) < 1) m_velocity.x = 0;
        if (std::fabs(m_velocity.y) < 1) m_velocity.y = 0;
        MoveContent({horizontal ? m_velocity.x * dt : 0, vertical ? m_velocity.y * dt : 0});
    }
    // Measured again because coasting may have moved or clamped the content.
    const auto now = ComputeBounds();
    const Vector2 moved = now ? Vector2{now->content.x, now->content.y} : offset;
    const bool changed = m_previousOffset && moved != *m_previousOffset;
    // Stored before the listeners run, so content they move counts as a change in the next update.
    m_previousOffset = moved;
    if (changed) onValueChanged.Invoke(normalizedPosition());
    // At rest until the next drag or move.
    if (!changed && !m_dragging && m_velocity == Vector2{}) SetUpdating(false);
}

}  // namespace Vantor::Engine
