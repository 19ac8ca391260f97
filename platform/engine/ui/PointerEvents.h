#pragma once
// Pointer event data and the handler interfaces components implement to receive pointer input.
//
// A component receives an event when it implements the handler, is enabled and its object is
// active. Events go to the first object, from the hit object upwards, that has a handler of that
// kind; every such handler on that object is called.

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Math.h"

namespace Vantor::Engine {

struct PointerEventData {
    int pointerId = 0;
    Vector2 position;       // screen reference units, y up
    Vector2 pressPosition;  // where the press began
    // Movement since the previous event; for begin-drag, the whole movement since the press, so
    // that the direction of a drag is known when it begins.
    Vector2 delta;
    bool dragging = false;          // the press has become a drag
    bool eligibleForClick = false;  // a release over the pressed object will be a click
    int clickCount = 0;
    double clickTime = 0;  // unscaled time of the last click
    Ref<GameObject> pointerCurrentRaycast;  // the topmost hit under the pointer
    Ref<GameObject> pointerEnter;           // the object the pointer is over
    Ref<GameObject> pointerPress;           // the object that received the press (or its click)
    Ref<GameObject> rawPointerPress;        // the hit object of the press
    Ref<GameObject> pointerDrag;            // the object that receives drag events
};

class PointerDownHandler {
  public:
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& data) = 0;
};

class PointerUpHandler {
  public:
    virtual ~PointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& data) = 0;
};

class PointerEnterHandler {
  public:
    virtual ~PointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& data) = 0;
};

class PointerExitHandler {
  public:
    virtual ~PointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& data) = 0;
};

// Click: a release over the object that received the press. A press that became a drag on that
// same object still clicks, before its end-drag, with `dragging` set; a drag taken by another
// object (an ancestor scroll view) cancels the press instead.
class PointerClickHandler {
  public:
    virtual ~PointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& data) = 0;
};

class BeginDragHandler {
  public:
    virtual ~BeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& data) = 0;
};

// Objects with a drag handler are the drag targets: a drag goes to the nearest one at or above the
// pressed object.
class DragHandler {
  public:
    virtual ~DragHandler() = default;
    virtual void OnDrag(PointerEventData& data) = 0;
};

class EndDragHandler {
  public:
    virtual ~EndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& data) = 0;
};

}  // namespace Vantor::Engine
