#include "platform/engine/core/Component.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {

Component::~Component() {
    // Normally withdrawn by OnDisable first; never leave a dangling entry behind.
    if (m_phaseSlots[0] >= 0 || m_phaseSlots[1] >= 0 || m_phaseSlots[2] >= 0)
        if (auto* runtime = Runtime::Current()) runtime->ForgetComponent(*this);
}

RectTransform& Component::rectTransform() const {
    return m_gameObject->rect();
}

Runtime& Component::runtime() const {
    return m_gameObject->runtime();
}

void Component::SetEnabled(bool value) {
    if (m_enabled == value) return;
    m_enabled = value;
    runtime().OnComponentEnabledChanged(*this);
}

bool Component::IsActiveAndEnabled() const {
    // OnEnable is delivered only while the object is active in the hierarchy and withdrawn when
    // it is hidden, so the flag answers without walking up the tree.
    return m_enabled && m_enableDelivered && !m_destroyDelivered;
}

void Component::SetUpdating(bool updating) {
    if (m_updating == updating) return;
    m_updating = updating;
    if (m_gameObject) runtime().OnUpdatingChanged(*this);
}

std::string_view Component::TypeName() const {
    if (m_registered) return m_registered->name;
    if (const auto* type = runtime().registry().Find(*m_type)) return type->name;
    return m_type->name();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return runtime().StartRoutine(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
    runtime().StopRoutine(handle);
}

void Component::StopAllRoutines() {
    runtime().StopRoutines(*this);
}

}  // namespace Vantor::Engine
