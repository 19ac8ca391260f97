#pragma once
// Scene-set fields: each component type declares its fields once, in a static Describe():
//
//     static void Describe(FieldSet<MyScreen>& f) {
//         f.Field("title", &MyScreen::title);
//         f.Field("nextButton", &MyScreen::nextButton);   // Ref<Button>
//     }
//
// The same declaration drives loading from scene files, copying on instantiation and the
// remapping of references inside an instantiated subtree.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/core/Math.h"
#include "platform/engine/core/Object.h"

namespace Vantor::Engine {

class Component;
class GameObject;

// A localisation term set in the scene (the key into the localisation table).
struct Term {
    std::string key;
    bool operator==(const Term&) const = default;
};

enum class FieldKind {
    Int,
    Float,
    Double,
    Bool,
    String,
    Term,
    Color,
    Vector2,
    ObjectRef,
    ComponentRef
};

// How a field of one kind is read and written, independent of its owner type.
struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    bool isList = false;
    // Address of the field (or of the std::vector holding the list) inside a component.
    std::function<void*(Component&)> address;
    // Lists: number of elements, resize, and address of element i.
    std::function<size_t(void*)> size;
    std::function<void(void*, size_t)> resize;
    std::function<void*(void*, size_t)> element;
    // References: whether an object may be stored (type check) — components only.
    std::function<bool(Object*)> accepts;
    // Copies the whole field (value or list) from one component to another of the same type.
    std::function<void(Component& to, const Component& from)> copy;
};

namespace detail {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

template <class V>
constexpr FieldKind KindOf() {
    if constexpr (std::is_same_v<V, bool>)
        return FieldKind::Bool;
    else if constexpr (std::is_enum_v<V>)
        return FieldKind::Int;
    else if constexpr (std::is_same_v<V, float>)
        return FieldKind::Float;
    else if constexpr (std::is_same_v<V, double>)
        return FieldKind::Double;
    else if constexpr (std::is_integral_v<V>)
        return FieldKind::Int;
    else if constexpr (std::is_same_v<V, std::string>)
        return FieldKind::String;
    else if constexpr (std::is_same_v<V, Term>)
        return FieldKind::Term;
    else if constexpr (std::is_same_v<V, Color>)
        return FieldKind::Color;
    else if constexpr (std::is_same_v<V, Vector2>)
        return FieldKind::Vector2;
    else if constexpr (IsRef<V>::value) {
        if constexpr (std::is_same_v<typename IsRef<V>::Target, GameObject>)
            return FieldKind::ObjectRef;
        else
            return FieldKind::ComponentRef;
    } else
        static_assert(sizeof(V) == 0, "unsupported scene-set field type");
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};

}  // namespace detail

// Integers and enums are stored as 64-bit values while loading; these read/write them by width.
struct IntAccess {
    std::function<int64_t(const void*)> get;
    std::function<void(void*, int64_t)> set;
};

class FieldSetBase {
  public:
    const std::vector<FieldInfo>& Fields() const { return m_fields; }
    const IntAccess* IntAccessFor(size_t fieldIndex) const {
        return fieldIndex < m_intAccess.size() ? &m_intAccess[fieldIndex] : nullptr;
    }

  protected:
    std::vector<FieldInfo> m_fields;
    std::vector<IntAccess> m_intAccess;  // parallel to m_fields
};

template <class Owner>
class FieldSet : public FieldSetBase {
  public:
    template <class V>
    FieldSet& Field(std::string name, V Owner::*member) {
        FieldInfo info;
        info.name = std::move(name);
        info.address = [member](Component& c) -> void* {
            return &(static_cast<Owner&>(c).*member);
        };
        info.copy = [member](Component& to, const Component& from) {
            static_cast<Owner&>(to).*member = static_cast<const Owner&>(from).*member;
        };
        IntAccess ints;
        if constexpr (detail::IsVector<V>::value) {
            using E = typename detail::IsVector<V>::Element;
            info.kind = detail::KindOf<E>();
            info.isList = true;
            info.size = [](void* v) { return static_cast<V*>(v)->size(); };
            info.resize = [](void* v, size_t n) { static_cast<V*>(v)->resize(n); };
            info.element = [](void* v, size_t i) -> void* { return &(*static_cast<V*>(v))[i]; };
            SetTypeHooks<E>(info, ints);
        } else {
            info.kind = detail::KindOf<V>();
            SetTypeHooks<V>(info, ints);
        }
        m_fields.push_back(std::move(info));
        m_intAccess.push_back(std::move(ints));
        return *this;
    }

  private:
    template <class E>
    static void SetTypeHooks(FieldInfo& info, IntAccess& ints) {
        if constexpr (detail::IsRef<E>::value) {
            using Target = typename detail::IsRef<E>::Target;
            info.accepts = [](Object* o) { return dynamic_cast<Target*>(o) != nullptr; };
        } else if constexpr ((std::is_integral_v<E> ||
                              std::is_enum_v<E>)&&!std::is_same_v<E, bool>) {
            ints.get = [](const void* p) {
                return static_cast<int64_t>(*static_cast<const E*>(p));
            };
            ints.set = [](void* p, int64_t v) { *static_cast<E*>(p) = static_cast<E>(v); };
        }
    }
};

}  // namespace Vantor::Engine
