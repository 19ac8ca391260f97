/*
 * Keeps a toggle's value, its graphic and the other toggles of its group in step. Clicks and group
 * actions all go through Toggle::Set, which applies the group's rule, stores the value and then
 * tells the group and the listeners. Toggles join the group's list when enabled and leave it when
 * disabled.
 */
#include "platform/engine/ui/Toggle.h"

#include <algorithm>

namespace Vantor::Engine {

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (group) group->Register(*this);
    ShowGraphic();
}

void Toggle::OnDisable() {
    if (group) group->Unregister(*this);
    Selectable::OnDisable();
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsActiveAndEnabled() && IsInteractable()) SetIsOn(!m_isOn);
}

void Toggle::Set(bool value, bool notify) {
    const bool grouped = group && group->IsActiveAndEnabled() && IsActiveAndEnabled();
    // The last toggle on in a group that forbids switching off stays on.
    if (grouped && !value && !group->allowSwitchOff && m_isOn) {
        const auto on = group->ActiveToggles();
        if (on.size() == 1 && on.front() == this) value = true;
    }
    // Also ends the exchange with the group, since toggles that are already off return here.
    if (m_isOn == value) return;
    // Stored before the group is told: the toggle being replaced then finds two active ones and
    // may switch off even where the last must stay on. Its listeners hear of that before this
    // toggle's own are called.
    m_isOn = value;
    ShowGraphic();
    if (grouped && value) group->NotifyToggleOn(*this, notify);
    if (notify) onValueChanged.Invoke(m_isOn);
}

void Toggle::ShowGraphic() {
    if (graphic) graphic->SetEnabled(m_isOn);
}

bool ToggleGroup::AnyTogglesOn() const {
    return !ActiveToggles().empty();
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on;
    for (const auto& t : m_toggles)
        if (t && t->isOn()) on.push_back(t.Get());
    return on;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    const bool allowed = allowSwitchOff;
    // Lifted for the loop because Set would otherwise keep the last active toggle on; the former
    // setting is restored afterwards.
    allowSwitchOff = true;
    // Iterates over a copy, as listeners may enable or disable toggles and so change m_toggles.
    for (const auto& t : std::vector(m_toggles))
        if (t) t->Set(false, notify);
    allowSwitchOff = allowed;
}

void ToggleGroup::Register(Toggle& toggle) {
    // Keeps a toggle from being listed twice; registering it again moves it to the end.
    Unregister(toggle);
    m_toggles.emplace_back(&toggle);
}

void ToggleGroup::Unregister(const Toggle& toggle) {
    // Also clears out references whose toggle no longer exists.
    std::erase_if(m_toggles, [&](const Ref<Toggle>& t) { return !t || t.Get() == &toggle; });
}

void ToggleGroup::NotifyToggleOn(const Toggle& toggle, bool notify) {
    for (const auto& t : std::vector(m_toggles))
        if (t && t.Get() != &toggle) t->Set(false, notify);
}

}  // namespace Vantor::Engine
