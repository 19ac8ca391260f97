/*
 * Moves a strip of panels so that one of them comes to rest in the viewport's centre. Displacement
 * measures a panel against that centre afresh on each call, and MoveAlong shifts the content in
 * the same units, so moving by a negated displacement centres a panel. Drags and late updates do
 * nothing until Setup has found panels. A finished drag goes through GoToPanel, which starts a
 * snap; Update carries it on until Arrive ends it, and LateUpdate reports the movement afterwards.
 */
#include "platform/engine/ui/ScrollSnap.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Geometry.h"

namespace Vantor::Engine {

namespace {
// In viewport units. Each snap step covers only a share of the remaining distance, so Update needs
// a cut-off at which it moves the rest at once.
constexpr float kArrivalDistance = 0.5f;
constexpr double kVelocityWindow = 0.1;  // seconds of drag samples used for the release velocity

float Along(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
}  // namespace

GameObject* ScrollSnap::ViewportObject() const {
    return viewport ? viewport.Get() : &gameObject();
}

GameObject* ScrollSnap::Panel(int index) const {
    return index >= 0 && index < panelCount() ? m_panels[static_cast<size_t>(index)].Get()
                                              : nullptr;
}

// Gives 0 for a missing panel or when the screen point has no place in the viewport's space, which
// callers can't tell from a centred panel.
float ScrollSnap::Displacement(int panel) const {
    GameObject* object = Panel(panel);
    if (!object) return 0;
    const UiFrame view = UiGeometry::FrameOf(*ViewportObject());
    const auto local = view.ScreenToLocal(UiGeometry::FrameOf(*object).Center());
    return local ? Along(*local - view.LocalRect().Center(), Axis()) : 0;
}

float ScrollSnap::PointerAlong(Vector2 screen) const {
    const auto local = UiGeometry::FrameOf(*ViewportObject()).ScreenToLocal(screen);
    return local ? Along(*local, Axis()) : 0;
}

void ScrollSnap::MoveAlong(float distance) {
    GameObject* contentObject = content.Get();
    if (!contentObject || distance == 0) return;
    const Vector2 offset = Axis() == 0 ? Vector2{distance, 0} : Vector2{0, distance};
    const UiFrame view = UiGeometry::FrameOf(*ViewportObject());
    UiGeometry::MoveByScreenOffset(*contentObject, view.toScreen.ApplyVector(offset));
}

// On a tie the lower index wins; without panels the result is -1.
int ScrollSnap::NearestPanel() const {
    int nearest = -1;
    float best = 0;
    for (int i = 0; i < panelCount(); ++i) {
        const float d = std::fabs(Displacement(i));
        if (nearest < 0 || d < best) {
            nearest = i;
            best = d;
        }
    }
    return nearest;
}

void ScrollSnap::Setup() {
    GameObject* contentObject = content.Get();
    m_panels.clear();
    m_state = State::Idle;
    if (!contentObject) {
        Log::Warning("ScrollSnap on '" + gameObject().Path() + "' has no content");
        return;
    }
    for (size_t i = 0; i < contentObject->childCount(); ++i)
        if (GameObject* child = contentObject->GetChild(i); child->activeSelf())
            m_panels.emplace_back(child);
    // Set even when there are no panels, so GoToPanel does not run Setup again on each call. The
    // return above for absent content skips it.
    m_setUp = true;
    m_reportPending = true;
    if (m_panels.empty()) {
        m_current = m_target = m_nearest = -1;
        return;
    }
    if (automaticLayout) LayoutPanels();
    const int start = std::clamp(startingPanel, 0, panelCount() - 1);
    MoveAlong(-Displacement(start));
    m_current = m_target = m_nearest = start;
    HookToggles();
    ShowToggle(start);
}

// With a 400 wide view, spacing 20 and three panels, the step is 420, the panels start at 0, 420
// and 840, and the total is 3 * 420 - 20 = 1240.
void ScrollSnap::LayoutPanels() {
    GameObject& contentObject = *content.Get();
    const Vector2 view = UiGeometry::RectSize(*ViewportObject());
    m_laidOutView = view;
    const int axis = Axis();
    const float step = Along(view, axis) + spacing;
    for (int i = 0; i < panelCount(); ++i) {
        RectTransform& rt = Panel(i)->rect();
        rt.anchorMin = rt.anchorMax = axis == 0 ? Vector2{0, 0.5f} : Vector2{0.5f, 1};
        rt.sizeDelta = view;
        const float along = static_cast<float>(i) * step;
        // The anchored position places the pivot, so the pivot's share of the size is added: with
        // pivot 0.5 and a 400 wide view, panel 1 at 420 gets x = 620. Vertical positions are
        // negative because y points up.
        rt.anchoredPosition =
            axis == 0 ? Vector2{along + rt.pivot.x * view.x, (rt.pivot.y - 0.5f) * view.y}
                      : Vector2{(rt.pivot.x - 0.5f) * view.x, -(along + (1 - rt.pivot.y) * view.y)};
    }
    const float total = static_cast<float>(panelCount()) * step - spacing;
    RectTransform& crt = contentObject.rect();
    const Vector2 parent =
        contentObject.parent() ? UiGeometry::RectSize(*contentObject.parent()) : view;
    // sizeDelta is added to what the anchors already span: content stretched over a 400 wide
    // parent needs 840 to become 1240 wide.
    if (axis == 0)
        crt.sizeDelta.x = total - parent.x * (crt.anchorMax.x - crt.anchorMin.x);
    else
        crt.sizeDelta.y = total - parent.y * (crt.anchorMax.y - crt.anchorMin.y);
}

void ScrollSnap::HookToggles() {
    // Drops the listeners of an earlier Setup, which would otherwise call GoToPanel a second time
    // for one switch.
    m_toggleListeners.Reset();
    for (size_t i = 0; i < toggles.size(); ++i) {
        Toggle* toggle = toggles[i].Get();
        if (!toggle) continue;
        m_toggleListeners += toggle->onValueChanged.Subscribe([this, i](bool on) {
            if (on && !m_showingToggle) GoToPanel(static_cast<int>(i));
        });
    }
}

void ScrollSnap::ShowToggle(int panel) {
    // While this is set, the listeners from HookToggles ignore changes, so showing a panel does
    // not select it again.
    m_showingToggle = true;
    const auto index = static_cast<size_t>(panel);
    if (index < toggles.size() && toggles[index]) toggles[index]->SetIsOn(true);
    for (size_t i = 0; i < toggles.size(); ++i)
        if (i != index && toggles[i]) toggles[i]->SetIsOn(false);
    m_showingToggle = false;
}

// May be called before Start, which then finds the setup done. An index past either end is refused
// rather than wrapped, and the target stays as it was.
void ScrollSnap::GoToPanel(int panel, bool animate) {
    if (!m_setUp) Setup();
    if (panel < 0 || panel >= panelCount()) {
        Log::Warning("ScrollSnap on '" + gameObject().Path() + "': no panel " +
                     std::to_string(panel));
        return;
    }
    m_target = panel;
    onPanelSelected.Invoke(panel);
    if (!animate) {
        MoveAlong(-Displacement(panel));
        Arrive(panel);
        return;
    }
    m_state = State::Snapping;
    // The dots show where the strip is going, not where it was: a snap takes most of a second.
    ShowToggle(panel);
    // m_current is still the panel being left; only Arrive changes it.
    onPanelCentering.Invoke(panel, m_current);
}

void ScrollSnap::Arrive(int panel) {
    // The state and m_current are settled before the event, so a listener may start another snap
    // from it.
    m_state = State::Idle;
    const int previous = m_current;
    m_current = panel;
    ShowToggle(panel);
    if (panel != previous) onPanelCentered.Invoke(panel, previous);
}

void ScrollSnap::Start() {
    if (!m_setUp) Setup();
}

void ScrollSnap::Update() {
    if (m_state != State::Snapping) return;
    const float remaining = Displacement(m_target);
    if (std::fabs(remaining) <= kArrivalDistance || snapSpeed <= 0) {
        MoveAlong(-remaining);
        Arrive(m_target);
        return;
    }
    // The exponential makes the pace independent of frame rate: at speed 10, two frames of 1/60 s
    // leave 0.846 * 0.846 = 0.717 of the distance, as does one of 1/30 s. The share stays below 1,
    // so the panel is not overshot.
    const float share = 1 - std::exp(-snapSpeed * Time::deltaTime());
    MoveAlong(-remaining * share);
}

void ScrollSnap::LateUpdate() {
    if (!m_setUp || m_panels.empty()) return;
    FollowViewportSize();
    const float position = Displacement(0);
    if (m_reportPending || position != m_lastReported) {
        m_reportPending = false;
        m_lastReported = position;
        for (int i = 0; i < panelCount(); ++i)
            if (GameObject* panel = Panel(i)) onTransitionEffect.Invoke(*panel, Displacement(i));
    }
    // Comes after the report so that the last move of a snap, which Update ended in this same
    // frame, is still reported.
    if (m_state == State::Idle) return;
    if (const int nearest = NearestPanel(); nearest != m_nearest) {
        m_nearest = nearest;
        onPanelSelecting.Invoke(nearest);
    }
}

void ScrollSnap::FollowViewportSize() {
    if (!automaticLayout || m_state == State::Dragging || !content.Get()) return;
    const Vector2 view = UiGeometry::RectSize(*ViewportObject());
    if (std::fabs(view.x - m_laidOutView.x) < 0.5f && std::fabs(view.y - m_laidOutView.y) < 0.5f)
        return;
    LayoutPanels();
    // clamp needs at least one panel, which LateUpdate has checked. A running snap is finished at
    // once, since the content is placed on its target here.
    const int keep =
        std::clamp(m_state == State::Snapping ? m_target : m_current, 0, panelCount() - 1);
    MoveAlong(-Displacement(keep));
    if (m_state == State::Snapping) Arrive(keep);
}

void ScrollSnap::OnDisable() {
    if (m_state == State::Dragging) m_state = State::Idle;
}

void ScrollSnap::OnBeginDrag(PointerEventData& data) {
    if (!IsActiveAndEnabled() || !m_setUp || m_panels.empty()) return;
    m_state = State::Dragging;
    m_dragStartPanel = NearestPanel();
    m_pointerStart = PointerAlong(data.position);
    m_contentStart = Displacement(0);
    m_samples.assign(1, {Time::unscaledTime(), m_contentStart});
}

void ScrollSnap::OnDrag(PointerEventData& data) {
    if (m_state != State::Dragging || !IsActiveAndEnabled()) return;
    // Panel 0's displacement stands for the content position; keep the ends inside the view.
    float lo = 0;
    // Each value is the displacement panel 0 has when panel i is centred. Panels 420 apart give 0,
    // -420 and -840, so the content may move between -840 and 0.
    float hi = 0;
    const float first = Displacement(0);
    for (int i = 0; i < panelCount(); ++i) {
        const float centred = first - Displacement(i);
        lo = std::min(lo, centred);
        hi = std::max(hi, centred);
    }
    const float wanted =
        std::clamp(m_contentStart + PointerAlong(data.position) - m_pointerStart, lo, hi);
    MoveAlong(wanted - first);
    // The clamped position is recorded, so pulling against an end adds no speed.
    m_samples.push_back({Time::unscaledTime(), wanted});
}

float ScrollSnap::DragVelocity() const {
    if (m_samples.size() < 2) return 0;
    const Sample& last = m_samples.back();
    auto from = m_samples.begin();
    while (std::next(from) != m_samples.end() && last.time - from->time > kVelocityWindow) ++from;
    // The floor of one 60 Hz frame avoids dividing by zero when samples share a time, and keeps
    // very close ones from giving a huge speed.
    const double elapsed = std::max(last.time - from->time, 1.0 / 60);
    return static_cast<float>((last.position - from->position) / elapsed);
}

void ScrollSnap::OnEndDrag(PointerEventData&) {
    if (m_state != State::Dragging) return;
    const int nearest = NearestPanel();
    int target = nearest;
    const float velocity = DragVelocity();
    // A swipe counts only while the starting panel is still nearest; after a longer drag the
    // nearest panel is already another one, and a further step would skip it. With panels to the
    // right, a velocity of -500 moves the content left and so selects the next panel.
    if (useSwipeGestures && std::fabs(velocity) >= swipeVelocityThreshold &&
        nearest == m_dragStartPanel && panelCount() > 1) {
        // Panels further along have displacements of the sign of the last one's.
        const bool forward =
            (velocity < 0) == (Displacement(panelCount() - 1) - Displacement(0) > 0);
        target = std::clamp(nearest + (forward ? 1 : -1), 0, panelCount() - 1);
    }
    m_state = State::Idle;
    GoToPanel(target, true);
}

}  // namespace Vantor::Engine
