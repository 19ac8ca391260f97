#include "platform/engine/core/Component.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {

Component::~Component() = default;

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

std::string_view Component::TypeName() const {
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
