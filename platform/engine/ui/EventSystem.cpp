/*
 * Turns queued pointer and keyboard input into handler calls on widgets. The entry points append
 * to a queue under a mutex, and ProcessInput later takes the whole batch and replays it in order.
 * A pointer event is resolved by walking the object trees in drawing order to find the topmost
 * hit, then climbing from it to the nearest object with a suitable handler. m_data carries one
 * press from down through moves to up, so its fields must be set and cleared in step with
 * m_pressed. Handlers can change the scene or the focus, so targets are fetched again after calls.
 */
#include "platform/engine/ui/EventSystem.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/UiSystem.h"

namespace Vantor::Engine {

namespace {

// Measured from one click to the next, not between presses; a gap of exactly this length starts a
// new count.
constexpr double kMultiClickSeconds = 0.3;

// Returns its own list, so a handler that adds or removes components does not disturb the caller's
// loop. Destroyed components are left out even with includeInactive.
template <class H>
std::vector<H*> HandlersOn(const GameObject& object, bool includeInactive = false) {
    std::vector<H*> out;
    for (const auto& c : object.components()) {
        if (c->IsDestroyed() || (!includeInactive && !c->IsActiveAndEnabled())) continue;
        if (auto* h = dynamic_cast<H*>(c.get())) out.push_back(h);
    }
    return out;
}

// Climbs from `from` itself towards the root. An object whose handlers are all inactive is passed
// over, and a null start gives null.
template <class H>
GameObject* HandlerTarget(GameObject* from) {
    for (GameObject* o = from; o; o = o->parent())
        if (!HandlersOn<H>(*o).empty()) return o;
    return nullptr;
}

// Calls every handler of kind H on `target` that is still active when its turn comes.
template <class H, class Call>
void Deliver(GameObject* target, Call&& call) {
    if (!target) return;
    for (H* h : HandlersOn<H>(*target)) {
        // A cross-cast from the handler interface to its component. The active state is tested
        // again here because an earlier handler in this loop may have disabled this one.
        const auto* component = dynamic_cast<const Component*>(h);
        if (component && component->IsActiveAndEnabled()) call(*h);
    }
}

// An object counts as its own ancestor, so for a panel and a button inside it the result is the
// panel. Null when either argument is null or they sit in different trees.
GameObject* CommonAncestor(GameObject* a, GameObject* b) {
    for (GameObject* x = a; x; x = x->parent())
        for (GameObject* y = b; y; y = y->parent())
            if (x == y) return x;
    return nullptr;
}

// What a component is to the raycast, found once per component type: a drag raycasts every
// object under the finger each frame, and a cast per component was most of a drag frame.
enum RaycastKind : uint8_t { kGraphic = 1, kMask = 2, kCanvasGroup = 4 };

uint8_t RaycastKindOf(const Component& component) {
    // Main thread only, like the walk itself; a program has a few dozen component types.
    static std::vector<std::pair<const std::type_info*, uint8_t>> known;
    // The dynamic type, compared by address. If one type had two type_info objects, that would
    // only add a second entry with the same kind.
    const std::type_info* type = &typeid(component);
    for (const auto& [seen, kind] : known)
        if (seen == type) return kind;
    const uint8_t kind = (dynamic_cast<const Graphic*>(&component) ? kGraphic : 0) |
                         (dynamic_cast<const Mask*>(&component) ? kMask : 0) |
                         (dynamic_cast<const CanvasGroup*>(&component) ? kCanvasGroup : 0);
    known.emplace_back(type, kind);
    return kind;
}

struct RaycastTraits {
    bool allowed = false;   // after this object's canvas groups
    bool masked = false;    // its first mask is enabled
    bool hittable = false;  // a graphic on it takes raycasts
};

// One pass over the object's components, in their order (as the separate look-ups did).
RaycastTraits TraitsOf(const GameObject& object, bool allowed) {
    RaycastTraits traits;
    bool maskSeen = false;
    for (const auto& c : object.components()) {
        if (c->IsDestroyed()) continue;
        const uint8_t kind = RaycastKindOf(*c);
        if (kind == 0) continue;
        if (kind & kCanvasGroup) {
            // The kind was found by a cast on this very type.
            const auto* group = static_cast<const CanvasGroup*>(c.get());
            // Example: a parent group with blocksRaycasts off passes down false; a group here with
            // ignoreParentGroups and blocksRaycasts on gives (true || false) && true, so this
            // subtree takes hits again.
            if (group->enabled())
                allowed = (group->ignoreParentGroups || allowed) && group->blocksRaycasts;
        }
        // Only the first mask decides: if it is disabled, a second, enabled one does not clip.
        if ((kind & kMask) && !maskSeen) {
            maskSeen = true;
            traits.masked = c->enabled();
        }
        if ((kind & kGraphic) && !traits.hittable) {
            const auto* graphic = static_cast<const Graphic*>(c.get());
            traits.hittable = graphic->raycastTarget && graphic->IsActiveAndEnabled();
        }
    }
    // Stored after the loop, so a canvas group gates the object's graphic even when it comes later
    // in the component list.
    traits.allowed = allowed;
    return traits;
}

// Pre-order walk: later hits are drawn above earlier ones.
void CollectHits(GameObject& object, const UiFrame& frame, bool raycastsAllowed, Vector2 point,
                 std::vector<GameObject*>& hits) {
    // Testing the object's own flag is enough, because the walk starts at roots active in the
    // hierarchy and never goes below an inactive object.
    if (!object.activeSelf()) return;
    const RaycastTraits traits = TraitsOf(object, raycastsAllowed);
    const bool allowed = traits.allowed;
    // A mask cuts off the object and its whole subtree. A canvas group that refuses raycasts does
    // not end the walk, since a group further down may ignore it.
    if (traits.masked && !frame.Contains(point)) return;
    if (allowed && traits.hittable && frame.Contains(point)) hits.push_back(&object);
    for (size_t i = 0; i < object.childCount(); ++i) {
        GameObject& child = *object.GetChild(i);
        CollectHits(child, UiGeometry::ChildFrame(frame, child), allowed, point, hits);
    }
}

}  // namespace

EventSystem* EventSystem::Current() {
    Runtime* runtime = Runtime::Current();
    return runtime ? &For(*runtime) : nullptr;
}

EventSystem& EventSystem::For(Runtime& runtime) {
    return UiSystem::For(runtime).eventSystem();
}

void EventSystem::Queue(Input input) {
    const std::lock_guard lock(m_queueMutex);
    m_queue.push_back(std::move(input));
}

void EventSystem::PointerDown(Vector2 position) {
    Queue({Input::Kind::Down, position});
}
void EventSystem::PointerMove(Vector2 position) {
    Queue({Input::Kind::Move, position});
}
void EventSystem::PointerUp(Vector2 position) {
    Queue({Input::Kind::Up, position});
}
void EventSystem::TypeText(std::string utf8) {
    Queue({Input::Kind::Text, {}, std::move(utf8)});
}
void EventSystem::PressKey(SpecialKey key) {
    Queue({Input::Kind::Key, {}, {}, key});
}

void EventSystem::ProcessInput() {
    std::vector<Input> inputs;
    {
        // The lock covers only the swap. Handlers run without it, so one that queues input does
        // not deadlock, and its input waits for the next call.
        const std::lock_guard lock(m_queueMutex);
        inputs.swap(m_queue);
    }
    for (const Input& input : inputs) {
        switch (input.kind) {
            case Input::Kind::Down:
                HandleDown(input.position);
                break;
            case Input::Kind::Move:
                HandleMove(input.position);
                break;
            case Input::Kind::Up:
                HandleUp(input.position);
                break;
            // The selection is read for each input, so a press earlier in the batch moves the
            // focus before this text is delivered. With nothing selected the text is dropped.
            case Input::Kind::Text:
                Deliver<TextInputHandler>(currentSelected(),
                                          [&](auto& h) { h.OnTextInput(input.text); });
                break;
            case Input::Kind::Key:
                Deliver<TextInputHandler>(currentSelected(),
                                          [&](auto& h) { h.OnSpecialKey(input.key); });
                break;
        }
    }
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 position) const {
    std::vector<GameObject*> hits;
    const UiFrame screen = UiGeometry::ScreenFrame(m_runtime);
    for (GameObject* root : UiGeometry::RootsInDrawOrder(m_runtime))
        if (root->activeInHierarchy())
            CollectHits(*root, UiGeometry::ChildFrame(screen, *root), true, position, hits);
    // The walk yields drawing order, bottom first; callers expect the topmost object at the front.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

GameObject* EventSystem::Raycast(Vector2 position) const {
    const auto hits = RaycastAll(position);
    return hits.empty() ? nullptr : hits.front();
}

void EventSystem::HandleDown(Vector2 position) {
    if (m_pressed) HandleUp(m_data.position);  // a lost release: finish the earlier press first
    m_pressed = true;
    PointerEventData& d = m_data;
    d.position = position;
    d.pressPosition = position;
    d.delta = {};
    d.dragging = false;
    d.eligibleForClick = true;
    GameObject* hit = Raycast(position);
    d.pointerCurrentRaycast = hit;
    // Enter and the loss of focus are both reported before any pointer-down handler runs, so a
    // handler that selects its own object is not undone by this press.
    UpdateEnter(hit);

    // A press anywhere but on the selected object takes the focus away from it.
    if (GameObject* selected = currentSelected();
        selected && HandlerTarget<SelectHandler>(hit) != selected)
        SetSelected(nullptr, SelectionCause::User);

    // An object with only a click handler becomes the press target through the fallback below. The
    // drag target is sought separately, so a button inside a draggable list can be pressed while
    // the list stands ready to drag.
    GameObject* pressed = HandlerTarget<PointerDownHandler>(hit);
    Deliver<PointerDownHandler>(pressed, [&](auto& h) { h.OnPointerDown(d); });
    if (!pressed) pressed = HandlerTarget<PointerClickHandler>(hit);
    d.pointerPress = pressed;
    d.rawPointerPress = hit;
    d.pointerDrag = HandlerTarget<DragHandler>(hit);
}

void EventSystem::HandleMove(Vector2 position) {
    PointerEventData& d = m_data;
    // Must be taken before the position is overwritten. Without a press, only delta and position
    // are updated.
    d.delta = position - d.position;
    d.position = position;
    if (!m_pressed) return;
    GameObject* hit = Raycast(position);
    d.pointerCurrentRaycast = hit;
    UpdateEnter(hit);
    HandleDrag();
}

void EventSystem::HandleDrag() {
    PointerEventData& d = m_data;
    GameObject* drag = d.pointerDrag.Get();
    if (!drag) return;
    if (!d.dragging) {
        if ((d.position - d.pressPosition).Length() < dragThreshold) return;
        const Vector2 stepDelta = d.delta;
        // The begin event reports the whole way from the press, the drag event just the last step.
        // With a threshold of 10, a press at x 100 moved to 106 does nothing; moved on to 112, it
        // sends OnBeginDrag with 12 and then OnDrag with 6.
        d.delta = d.position - d.pressPosition;
        Deliver<BeginDragHandler>(drag, [&](auto& h) { h.OnBeginDrag(d); });
        d.delta = stepDelta;
        d.dragging = true;
    }
    // The drag takes over from a different pressed object, which gets its pointer-up here and no
    // second one at release. If both are the same object, the press stays and the release can
    // still click.
    if (GameObject* pressed = d.pointerPress.Get(); pressed && pressed != drag) {
        Deliver<PointerUpHandler>(pressed, [&](auto& h) { h.OnPointerUp(d); });
        d.eligibleForClick = false;
        d.pointerPress = nullptr;
        d.rawPointerPress = nullptr;
    }
    // Fetched again because begin-drag and pointer-up handlers have run since the first look.
    if ((drag = d.pointerDrag.Get())) Deliver<DragHandler>(drag, [&](auto& h) { h.OnDrag(d); });
}

void EventSystem::HandleUp(Vector2 position) {
    if (!m_pressed) return;
    PointerEventData& d = m_data;
    // A release away from the last known position counts as a move first, so it can still start a
    // drag and cancel the click. The press target is therefore read only afterwards.
    if (position != d.position) HandleMove(position);
    GameObject* hit = Raycast(position);
    d.pointerCurrentRaycast = hit;
    GameObject* pressed = d.pointerPress.Get();
    // Order of a release: pointer-up, click, end of drag, then the state is cleared and the exits
    // go out. During the click, `dragging` still tells whether the press became a drag.
    Deliver<PointerUpHandler>(pressed, [&](auto& h) { h.OnPointerUp(d); });
    HandleClick(pressed, hit);
    if (GameObject* drag = d.pointerDrag.Get(); drag && d.dragging)
        Deliver<EndDragHandler>(drag, [&](auto& h) { h.OnEndDrag(d); });
    d.dragging = false;
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    d.pointerDrag = nullptr;
    m_pressed = false;
    UpdateEnter(nullptr);
}

void EventSystem::HandleClick(GameObject* pressed, GameObject* hit) {
    PointerEventData& d = m_data;
    // An object pressed only for its pointer-down handler gets no click, nor does a clickable
    // parent, because the click target must be the pressed object itself.
    if (!pressed || !d.eligibleForClick || HandlerTarget<PointerClickHandler>(hit) != pressed)
        return;
    const double now = Time::unscaledTime();
    // Each click is compared with the one before: clicks at 5.0, 5.2 and 5.4 seconds count 1, 2,
    // 3, and one at 6.0 starts again at 1.
    d.clickCount = now - d.clickTime < kMultiClickSeconds ? d.clickCount + 1 : 1;
    d.clickTime = now;
    Deliver<PointerClickHandler>(pressed, [&](auto& h) { h.OnPointerClick(d); });
}

// Exits run from the old object upwards, then enters from the new one upwards, both stopping below
// the common ancestor. Moving between two buttons of one panel thus leaves the panel untouched; a
// null target exits everything up to the root.
void EventSystem::UpdateEnter(GameObject* entered) {
    PointerEventData& d = m_data;
    GameObject* left = d.pointerEnter.Get();
    if (left == entered) return;
    GameObject* common = CommonAncestor(left, entered);
    for (GameObject* o = left; o && o != common; o = o->parent())
        Deliver<PointerExitHandler>(o, [&](auto& h) { h.OnPointerExit(d); });
    d.pointerEnter = entered;
    for (GameObject* o = entered; o && o != common; o = o->parent())
        Deliver<PointerEnterHandler>(o, [&](auto& h) { h.OnPointerEnter(d); });
}

void EventSystem::SetSelected(GameObject* object, SelectionCause cause) {
    GameObject* previous = currentSelected();
    if (previous == object) return;
    // Changed before any handler runs, so OnDeselect already sees the new selection. If OnDeselect
    // selects something else, the check below keeps the superseded object from getting OnSelect.
    m_selected = object;
    // The previous object hears of it even while it is being disabled.
    if (previous)
        for (auto* h : HandlersOn<SelectHandler>(*previous, true)) h->OnDeselect(cause);
    if (object && currentSelected() == object)
        Deliver<SelectHandler>(object, [&](auto& h) { h.OnSelect(cause); });
}

}  // namespace Vantor::Engine
