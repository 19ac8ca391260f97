#pragma once
// A toggle (check box, page dot) and the group that keeps at most one of its toggles on.
//
// A click flips the toggle. In a group that does not allow switching off, the toggle that is on
// stays on until another one is switched on. The `graphic` (the check mark) is enabled exactly
// while the toggle is on.

#include <vector>

#include "platform/engine/ui/Selectable.h"
#include "platform/engine/ui/UiEvent.h"

namespace Vantor::Engine {

class ToggleGroup;

class Toggle final : public Selectable, public PointerClickHandler {
  public:
    Ref<ToggleGroup> group;
    Ref<Graphic> graphic;
    UiEvent<bool> onValueChanged;

    static void Describe(FieldSet<Toggle>& f) {
        DescribeSelectable(f);
        f.Field("isOn", &Toggle::m_isOn).Field("group", &Toggle::group).Field("graphic", &Toggle::graphic);
    }

    bool isOn() const { return m_isOn; }
    void SetIsOn(bool value) { Set(value, true); }
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }

    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(PointerEventData& data) override;

  private:
    friend class ToggleGroup;
    void Set(bool value, bool notify);
    void ShowGraphic();
    bool m_isOn = false;
};

class ToggleGroup final : public Component {
  public:
    bool allowSwitchOff = false;

    static void Describe(FieldSet<ToggleGroup>& f) { f.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff); }

    bool AnyTogglesOn() const;
    void SetAllTogglesOff(bool notify = true);
    std::vector<Toggle*> ActiveToggles() const;

  private:
    friend class Toggle;
    void Register(Toggle& toggle);
    void Unregister(const Toggle& toggle);
    void NotifyToggleOn(const Toggle& toggle, bool notify);
    std::vector<Ref<Toggle>> m_toggles;
};

}  // namespace Vantor::Engine
