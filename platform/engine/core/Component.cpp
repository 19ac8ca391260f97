#include "platform/engine/core/Component.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {

Component::~Component() = default;

RectTransform& Component::rectTransform() const { return m_gameObject->rect(); }

Runtime& Component::runtime() const { return m_gameObject->runtime(); }

void Component::SetEnabled(bool value) {
    if (m_enabled == value) return;
    m_enabled = value;
    runtime().OnComponentEnabledChanged(*this);
}

bool Component::IsActiveAndEnabled() const {
    return m_enabled && !m_destroyDelivered && m_gameObject->activeInHierarchy();
}

std::string_view Component::TypeName() const {
    if (const auto* type = runtime().registry().Find(*m_type)) return type->name;
    return m_type->name();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return runtime().StartRoutine(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) { runtime().StopRoutine(handle); }

void Component::StopAllRoutines() { runtime().StopRoutines(*this); }

}  // namespace Vantor::Engine
