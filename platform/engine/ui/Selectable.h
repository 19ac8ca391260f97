#pragma once
// The base of interactive widgets (button, toggle, input field): whether the user may use it, and
// its colour-tint transition over a target graphic for the normal, highlighted (pointer over),
// pressed and disabled states.
//
// A widget is interactable when its `interactable` flag is set and every canvas group above
// allows interaction. The tint fades to the state's colour over `fadeDuration` (unscaled time);
// changes of `interactable` made by assignment are picked up in the next update. To change the
// state without the fade, switch the transition off, change it, and switch it back on with
// SetTransition: switching the tint on snaps it to the current state's colour.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/PointerEvents.h"

namespace Vantor::Engine {

class Selectable : public Component,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler {
  public:
    enum class Transition { None, ColorTint };
    enum class State { Normal, Highlighted, Pressed, Disabled };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    Ref<Graphic> targetGraphic;  // unset: the graphic on this object
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float fadeDuration = 0.1f;

    bool IsInteractable() const;
    void SetInteractable(bool value);
    void SetTransition(Transition value);
    State currentState() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnPointerEnter(PointerEventData& data) override;
    void OnPointerExit(PointerEventData& data) override;

    template <class T>
    static void DescribeSelectable(FieldSet<T>& f) {
        f.Field("interactable", AsMemberOf<T>(&Selectable::interactable))
            .Field("transition", AsMemberOf<T>(&Selectable::transition))
            .Field("targetGraphic", AsMemberOf<T>(&Selectable::targetGraphic))
            .Field("normalColor", AsMemberOf<T>(&Selectable::normalColor))
            .Field("highlightedColor", AsMemberOf<T>(&Selectable::highlightedColor))
            .Field("pressedColor", AsMemberOf<T>(&Selectable::pressedColor))
            .Field("disabledColor", AsMemberOf<T>(&Selectable::disabledColor))
            .Field("fadeDuration", AsMemberOf<T>(&Selectable::fadeDuration));
    }

  protected:
    // Re-evaluates the state; with `instant` the tint jumps to its colour.
    void RefreshState(bool instant);

  private:
    Color StateColor(State state) const;
    bool m_pressed = false;
    bool m_hovered = false;
    Color m_fadeFrom{1, 1, 1, 1};
    Color m_fadeTo{1, 1, 1, 1};
    float m_fadeElapsed = 0;
    bool m_fading = false;
};

}  // namespace Vantor::Engine
