#include "app/catalogue/FixScrollRect.h"

#include <cmath>
#include <string_view>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/GamePageLinks.h"
#include "platform/engine/ui/Animator.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/ScrollSnap.h"

namespace Vantor {

void FixScrollRect::Describe(Engine::FieldSet<FixScrollRect>& f) {
    f.Field("HScroll", &FixScrollRect::HScroll);
    f.Field("VScroll", &FixScrollRect::VScroll);
    f.Field("toActivate", &FixScrollRect::toActivate);
    f.Field("eventParam", &FixScrollRect::eventParam);
    f.Field("screenshotIndex", &FixScrollRect::screenshotIndex);
}

void FixScrollRect::OnEnable() {
    // A direction left over from a drag that never got its end would make OnPointerClick ignore
    // the next tap.
    m_Direction = Direction::None;
}

void FixScrollRect::Start() {
    // The walk starts at this object and stops at the first snap widget, so with nested ones the
    // innermost gets the drags.
    for (auto* o = &gameObject(); o; o = o->parent()) {
        if (auto* snap = o->GetComponent<Engine::ScrollSnap>()) {
            m_scrollSnap = snap;
            break;
        }
    }
    // A button with its own transition gives the press feedback; otherwise the animator does.
    auto* button = GetComponent<Engine::Button>();
    if (!button || button->transition == Engine::Selectable::Transition::None)
        m_animator = GetComponent<Engine::Animator>();
}

// The press feedback shows one state: a trigger left over from the same frame (a press and the
// drag it became) would take the tile back to it afterwards.
void FixScrollRect::Trigger(const char* name) const {
    auto* animator = m_animator.Get();
    if (!animator) return;
    for (const char* other : {"Pressed", "Normal"})
        if (std::string_view(other) != name) animator->ResetTrigger(other);
    animator->SetTrigger(name);
}

Engine::ScrollRect* FixScrollRect::CurrentScroll() const {
    switch (m_Direction) {
        case Direction::Horizontal:
            return HScroll.Get();
        case Direction::Vertical:
            return VScroll.Get();
        case Direction::None:
            break;
    }
    return nullptr;
}

Engine::ScrollSnap* FixScrollRect::SnapAlongDirection() const {
    auto* snap = m_scrollSnap.Get();
    if (!snap || m_Direction == Direction::None) return nullptr;
    const bool horizontal = snap->movementAxis == Engine::ScrollSnap::MovementAxis::Horizontal;
    // Two "is horizontal" answers are compared: a vertical snap in a vertical drag gives false ==
    // false and is returned. None had to be ruled out above, or it would pass for vertical here.
    return horizontal == (m_Direction == Direction::Horizontal) ? snap : nullptr;
}

void FixScrollRect::OnPointerDown(Engine::PointerEventData&) {
    Trigger("Pressed");
}

void FixScrollRect::OnPointerExit(Engine::PointerEventData&) {}

void FixScrollRect::OnBeginDrag(Engine::PointerEventData& data) {
    const float dx = std::fabs(data.delta.x);
    const float dy = std::fabs(data.delta.y);
    // A delta of (8, -3) is horizontal and (2, 5) vertical. An exact tie such as (4, 4) gives
    // None, and the drag is forwarded to nobody.
    if (dx > dy) {
        m_Direction = Direction::Horizontal;
        Trigger("Normal");
    } else if (dy > dx) {
        m_Direction = Direction::Vertical;
        Trigger("Normal");
    } else {
        m_Direction = Direction::None;
    }
    if (auto* scroll = CurrentScroll()) scroll->OnBeginDrag(data);
    if (auto* snap = SnapAlongDirection()) snap->OnBeginDrag(data);
}

void FixScrollRect::OnDrag(Engine::PointerEventData& data) {
    if (auto* scroll = CurrentScroll()) scroll->OnDrag(data);
    if (auto* snap = SnapAlongDirection()) snap->OnDrag(data);
}

void FixScrollRect::OnEndDrag(Engine::PointerEventData& data) {
    if (auto* scroll = CurrentScroll()) scroll->OnEndDrag(data);
    if (auto* snap = SnapAlongDirection()) snap->OnEndDrag(data);
    // Cleared last, because both look-ups above return null once the direction is None.
    m_Direction = Direction::None;
}

// The click of a press that became a drag arrives before that drag's end, so a set direction
// means this release ends a drag.
void FixScrollRect::OnPointerClick(Engine::PointerEventData&) {
    if (m_Direction != Direction::None) return;
    Trigger("Normal");
    if (!eventParam.empty() && zirivaDadoSystem::Instance() && toActivate) {
        click_event event;
        event.event_param = eventParam;
        event.to_screen = toActivate->name();
        event.is_user_validated = GamePage::IsUserValidated(*this) ? 1 : 0;
        AnalyticsManager::Instance()->EmitEvent(std::move(event));
    }
    if (toActivate) toActivate->SetActive(true);
    // A copy runs: the action may set the tile's next one.
    if (const auto action = onClick) action();
}

}  // namespace Vantor

namespace Vantor {

// Takes the same path as a real click with default event data, so a drag in progress still blocks
// it.
void FixScrollRect::OnPointerClick() {
    Engine::PointerEventData data;
    OnPointerClick(data);
}

}  // namespace Vantor
