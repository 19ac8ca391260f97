#pragma once
// Tells drags from taps on the hub's tiles and the game page's screenshots. A drag goes to the
// scroll view of its first movement's main axis (the row for sideways, the page for up and down)
// and to the nearest page-snapping widget above when that moves along the same axis; a press that
// became a drag never counts as a tap.

#include <functional>
#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/PointerEvents.h"

namespace Vantor::Engine {
class Animator;
class ScrollRect;
class ScrollSnap;
}  // namespace Vantor::Engine

namespace Vantor {

class FixScrollRect : public Engine::Component,
                      public Engine::PointerDownHandler,
                      public Engine::PointerExitHandler,
                      public Engine::PointerClickHandler,
                      public Engine::BeginDragHandler,
                      public Engine::DragHandler,
                      public Engine::EndDragHandler {
  public:
    enum class Direction { None = 0, Horizontal = 1, Vertical = 2 };

    static void Describe(Engine::FieldSet<FixScrollRect>& f);

    Engine::Ref<Engine::ScrollRect> HScroll;
    Engine::Ref<Engine::ScrollRect> VScroll;
    Engine::Ref<Engine::GameObject> toActivate;
    std::string eventParam;
    // Run on a tap (not on a drag); the tile's one action, set by whoever fills the tile.
    std::function<void()> onClick;
    int screenshotIndex = -1;

    Direction direction() const { return m_Direction; }

    void OnEnable() override;
    void Start() override;
    void OnPointerDown(Engine::PointerEventData& data) override;
    void OnPointerExit(Engine::PointerEventData& data) override;
    void OnBeginDrag(Engine::PointerEventData& data) override;
    void OnDrag(Engine::PointerEventData& data) override;
    void OnEndDrag(Engine::PointerEventData& data) override;
    void OnPointerClick(Engine::PointerEventData& data) override;
    // A tap delivered by code (scripted input, the hub's own wiring checks).
    void OnPointerClick();

  private:
    Engine::ScrollRect* CurrentScroll() const;
    // The snap widget, when it moves along the current direction.
    Engine::ScrollSnap* SnapAlongDirection() const;
    void Trigger(const char* name) const;

    Direction m_Direction = Direction::None;
    Engine::Ref<Engine::ScrollSnap> m_scrollSnap;
    Engine::Ref<Engine::Animator> m_animator;
};

}  // namespace Vantor
