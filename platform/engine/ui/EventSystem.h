#pragma once
// Pointer and keyboard input for the widgets: the entry points the platform (the desktop
// simulator, tests) calls, routing to the components under the pointer, and the keyboard focus.
//
// Threading: the entry points may be called from any thread; they queue the input, which is
// processed in order in the input phase of the next frame (Runtime.h, step 4). Everything else
// is main-thread only.
//
// Coordinates: screen reference units, y up, origin at the lower-left corner (Geometry.h). One
// pointer (a finger): the pointer is over objects only while pressed, so enter comes with the
// press and exit with the release.
//
// Routing: the hit is the topmost raycast-target graphic under the pointer, in drawing order,
// inside every mask above it and below no canvas group that lets raycasts through. A press goes
// to the nearest object at or above the hit that handles pointer-down (else click); a release
// over that same object's click target clicks. Moving further than `dragThreshold` from the
// press begins a drag on the nearest drag handler at or above the hit; if that is not the
// pressed object, the press is cancelled (it gets pointer-up, no click). See PointerEvents.h.
//
// Lifetime: one per runtime, created on first use, gone with the runtime.

#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/core/Math.h"
#include "platform/engine/ui/PointerEvents.h"
#include "platform/engine/ui/TextInput.h"

namespace Vantor::Engine {

class Runtime;

class EventSystem {
  public:
    // The current runtime's event system, or null when no runtime runs.
    static EventSystem* Current();
    static EventSystem& For(Runtime& runtime);

    explicit EventSystem(Runtime& runtime) : m_runtime(runtime) {}
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // --- entry points
    void PointerDown(Vector2 position);
    void PointerMove(Vector2 position);
    void PointerUp(Vector2 position);
    // Typed characters (UTF-8), delivered to the selected object one character at a time.
    void TypeText(std::string utf8);
    void PressKey(SpecialKey key);

    // Distance, in reference units, a press must move before it becomes a drag.
    float dragThreshold = 10;

    // --- focus
    GameObject* currentSelected() const { return m_selected.Get(); }
    void SetSelected(GameObject* object, SelectionCause cause);

    // --- queries
    GameObject* Raycast(Vector2 position) const;
    // Every raycast target under the point, topmost first.
    std::vector<GameObject*> RaycastAll(Vector2 position) const;
    bool isPointerPressed() const { return m_pressed; }
    const PointerEventData& pointer() const { return m_data; }

    // Called by the input phase.
    void ProcessInput();

  private:
    struct Input {
        enum class Kind { Down, Move, Up, Text, Key } kind;
        Vector2 position;
        std::string text;
        SpecialKey key = SpecialKey::Enter;
    };
    void Queue(Input input);
    void HandleDown(Vector2 position);
    void HandleMove(Vector2 position);
    void HandleUp(Vector2 position);
    void HandleDrag();
    void HandleClick(GameObject* pressed, GameObject* hit);
    void UpdateEnter(GameObject* entered);

    Runtime& m_runtime;
    std::mutex m_queueMutex;
    std::vector<Input> m_queue;
    PointerEventData m_data;
    bool m_pressed = false;
    Ref<GameObject> m_selected;
};

}  // namespace Vantor::Engine
