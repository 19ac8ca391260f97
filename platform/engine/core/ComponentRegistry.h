#pragma once
// The registry of component types that scene files may name, each with its scene-set fields.
// Register a type once (at start-up, main thread); registering it again is a no-op.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"

namespace Vantor::Engine {

struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::shared_ptr<const FieldSetBase> fields;
    std::uint8_t phases = detail::kEveryPhase;
};

class ComponentRegistry {
  public:
    static ComponentRegistry& Global();

    template <class T>
    void Register(std::string name) {
        if (m_byType.contains(std::type_index(typeid(T)))) return;
        auto fields = std::make_shared<FieldSet<T>>();
        if constexpr (requires(FieldSet<T> & f) { T::Describe(f); }) T::Describe(*fields);
        ComponentType type{name, [] { return std::make_unique<T>(); }, std::move(fields),
                           detail::PhasesOf<T>()};
        m_byType.emplace(std::type_index(typeid(T)), type);
        m_byName.emplace(std::move(name), std::move(type));
    }

    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(const std::type_info& type) const;

  private:
    std::map<std::string, ComponentType, std::less<>> m_byName;
    std::map<std::type_index, ComponentType> m_byType;
};

}  // namespace Vantor::Engine
