/*
 * Test components that write the pointer events they get into a journal owned by the test, as
 * "object:event" strings. Several recorders can share one journal, which then shows the order of
 * events across objects.
 */
#pragma once
// Records every pointer event it receives, with the drag flags of click events.

#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/ui/PointerEvents.h"

namespace Vantor::Engine::Testing {

class PointerRecorder : public Component,
                        public PointerDownHandler,
                        public PointerUpHandler,
                        public PointerEnterHandler,
                        public PointerExitHandler,
                        public PointerClickHandler {
  public:
    // The journal is borrowed, so it must outlive the recorder. Without one the component still
    // handles events but writes nothing.
    explicit PointerRecorder(std::vector<std::string>* journal = nullptr) : m_journal(journal) {}
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerEnter(PointerEventData&) override { Note("enter"); }
    void OnPointerExit(PointerEventData&) override { Note("exit"); }
    void OnPointerClick(PointerEventData& d) override {
        // The flag is read while the click is delivered, so the entry tells a plain tap from a
        // press that had turned into a drag.
        Note(d.dragging ? "click(dragged)" : "click");
    }

  protected:
    void Note(const std::string& what) {
        if (m_journal) m_journal->push_back(gameObject().name() + ":" + what);
    }

  private:
    std::vector<std::string>* m_journal;
};

// Also takes drags, as a tile that tells taps from drags does.
class DragRecorder : public PointerRecorder,
                     public BeginDragHandler,
                     public DragHandler,
                     public EndDragHandler {
  public:
    using PointerRecorder::PointerRecorder;
    void OnBeginDrag(PointerEventData& d) override {
        // Holds the delta of the latest begin-drag; a second drag overwrites it.
        firstMove = d.delta;
        Note("beginDrag");
    }
    // Drag moves are counted rather than journalled, so expected journals do not depend on how
    // many steps a drag takes.
    void OnDrag(PointerEventData&) override { ++drags; }
    void OnEndDrag(PointerEventData&) override { Note("endDrag"); }
    Vector2 firstMove;
    int drags = 0;
};

}  // namespace Vantor::Engine::Testing
