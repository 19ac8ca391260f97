#pragma once
// A page-snapping scroll widget: the active children of `content` are panels, one of which is
// centred in the viewport at rest. Drags move the content along the movement axis (from the
// pointer, or forwarded through the public drag entry points); on release the widget snaps to
// the panel nearest the centre, or to the next one in the direction of a fast enough swipe.
// Snapping moves the content a share of the remaining distance per second (`snapSpeed`, scaled
// time) until it is there.
//
// Notifications: onPanelSelecting(nearest) when the panel nearest the centre changes while
// moving; onPanelSelected(target) when a target is chosen (release, GoToPanel);
// onPanelCentering(target, current) when an animated snap starts; onPanelCentered(new, previous)
// when a different panel than before comes to rest in the centre; onTransitionEffect(panel,
// displacement) for every panel in each frame in which the content moved (and once after Setup),
// the displacement being the distance of the panel's centre from the viewport's centre along the
// axis, in viewport units (positive: right/up). The panel toggles (one per panel) are switched
// on for the centred panel; switching one on by hand goes to its panel.
//
// With automatic layout, a viewport that changes size (the screen turned) lays the panels out
// again at the new size in the late phase, with the panel in use kept in the centre.
//
// The widget moves its content itself: do not put a ScrollRect on the same object.

#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/PointerEvents.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/engine/ui/UiEvent.h"

namespace Vantor::Engine {

class ScrollSnap final : public Component,
                         public BeginDragHandler,
                         public DragHandler,
                         public EndDragHandler {
  public:
    enum class MovementAxis { Horizontal, Vertical };

    Ref<GameObject> content;
    Ref<GameObject> viewport;  // unset: this object
    MovementAxis movementAxis = MovementAxis::Horizontal;
    int startingPanel = 0;
    std::vector<Ref<Toggle>> toggles;
    // Size panels to the viewport and place them side by side (right / down) in Setup.
    bool automaticLayout = true;
    float spacing = 0;
    float snapSpeed = 10;
    bool useSwipeGestures = true;
    float swipeVelocityThreshold = 300;  // viewport units per second

    UiEvent<int> onPanelSelecting;
    UiEvent<int> onPanelSelected;
    UiEvent<int, int> onPanelCentering;
    UiEvent<int, int> onPanelCentered;
    UiEvent<GameObject&, float> onTransitionEffect;

    static void Describe(FieldSet<ScrollSnap>& f) {
        f.Field("content", &ScrollSnap::content)
            .Field("viewport", &ScrollSnap::viewport)
            .Field("movementAxis", &ScrollSnap::movementAxis)
            .Field("startingPanel", &ScrollSnap::startingPanel)
            .Field("toggles", &ScrollSnap::toggles)
            .Field("automaticLayout", &ScrollSnap::automaticLayout)
            .Field("spacing", &ScrollSnap::spacing)
            .Field("snapSpeed", &ScrollSnap::snapSpeed)
            .Field("useSwipeGestures", &ScrollSnap::useSwipeGestures)
            .Field("swipeVelocityThreshold", &ScrollSnap::swipeVelocityThreshold);
    }

    // Takes the panels, lays them out and centres the starting panel at once. Runs by itself
    // before the first update; call it again after adding or removing panels.
    void Setup();
    void GoToPanel(int panel, bool animate = true);
    void GoToNextPanel() { GoToPanel(m_target + 1); }
    void GoToPreviousPanel() { GoToPanel(m_target - 1); }

    int currentPanel() const { return m_current; }  // the panel last centred
    int targetPanel() const { return m_target; }
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    GameObject* Panel(int index) const;
    bool isMoving() const { return m_state != State::Idle; }
    GameObject* ViewportObject() const;

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;

  private:
    enum class State { Idle, Dragging, Snapping };
    struct Sample {
        double time;
        float position;
    };
    int Axis() const { return movementAxis == MovementAxis::Horizontal ? 0 : 1; }
    float Displacement(int panel) const;
    float PointerAlong(Vector2 screen) const;
    void MoveAlong(float distance);
    int NearestPanel() const;
    void LayoutPanels();
    void FollowViewportSize();
    void HookToggles();
    void ShowToggle(int panel);
    void Arrive(int panel);
    float DragVelocity() const;

    std::vector<Ref<GameObject>> m_panels;
    bool m_setUp = false;
    State m_state = State::Idle;
    int m_current = -1;
    int m_target = -1;
    int m_nearest = -1;
    int m_dragStartPanel = -1;
    float m_pointerStart = 0;
    float m_contentStart = 0;
    std::vector<Sample> m_samples;
    Subscriptions m_toggleListeners;  // the toggles' choices, gone with the snap
    bool m_reportPending = false;
    float m_lastReported = 0;
    bool m_showingToggle = false;
    Vector2 m_laidOutView;  // the viewport's size when the panels were last laid out
};

}  // namespace Vantor::Engine
