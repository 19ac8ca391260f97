/*
 * Answers lookups of registered component types by scene name or exact C++ type, giving null when
 * none matches.
 */
#include "platform/engine/core/ComponentRegistry.h"

namespace Vantor::Engine {

ComponentRegistry& ComponentRegistry::Global() {
    static ComponentRegistry registry;
    return registry;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    const auto it = m_byName.find(name);
    // Stays valid while later types register, because std::map never moves its entries.
    return it == m_byName.end() ? nullptr : &it->second;
}

const ComponentType* ComponentRegistry::Find(const std::type_info& type) const {
    const auto it = m_byType.find(std::type_index(type));
    return it == m_byType.end() ? nullptr : &it->second;
}

}  // namespace Vantor::Engine
