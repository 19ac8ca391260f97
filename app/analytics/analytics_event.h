#pragma once
// Analytics event records: the record's type name is the event name and its described fields are
// the parameters, in declaration order. A record declares its fields once:
//
//     struct login_attempt : analytics_record<login_attempt> {
//         int is_success = 0;
//         static void Describe(EventFields<login_attempt>& f) { f.Field("is_success",
//         &login_attempt::is_success); }
//     };

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

namespace Vantor {

// The simple (unqualified) name of a type, as the compiler knows it.
std::string SimpleTypeName(const std::type_info& type);
// The fully qualified name of a type.
std::string FullTypeName(const std::type_info& type);

struct EventEnumValue {
    std::string name;
};
struct EventUnsupported {
    std::string typeName;  // full type name, for the error log
};
struct EventArray;

// One field's value as read from a record.
using EventFieldValue = std::variant<bool, std::int32_t, float, double, std::string, EventEnumValue,
                                     EventUnsupported, EventArray>;

struct EventArray {
    std::vector<EventFieldValue> elements;
};

class analytics_event;

struct EventFieldDescriptor {
    std::string name;
    std::function<EventFieldValue(const analytics_event&)> read;
};

// Enumerations are sent by the name of their value; an enum field needs a ToString found by ADL.
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { ToString(e) } -> std::convertible_to<std::string>;
};

namespace detail {

template <class V>
EventFieldValue ToEventValue(const V& value) {
    if constexpr (std::is_same_v<V, bool>)
        return value;
    else if constexpr (std::is_same_v<V, std::int32_t>)
        return value;
    else if constexpr (std::is_same_v<V, float>)
        return value;
    else if constexpr (std::is_same_v<V, double>)
        return value;
    else if constexpr (std::is_same_v<V, std::string>)
        return value;
    else if constexpr (NamedEnum<V>)
        return EventEnumValue{std::string(ToString(value))};
    else
        return EventUnsupported{FullTypeName(typeid(V))};
}

template <class E>
EventFieldValue ToEventValue(const std::vector<E>& values) {
    EventArray array;
    array.elements.reserve(values.size());
    for (const auto& v : values) array.elements.push_back(ToEventValue(v));
    return array;
}

}  // namespace detail

template <class Record>
class EventFields {
  public:
    template <class V>
    EventFields& Field(std::string name, V Record::*member) {
        m_fields.push_back({std::move(name), [member](const analytics_event& e) {
                                return detail::ToEventValue(static_cast<const Record&>(e).*member);
                            }});
        return *this;
    }
    std::vector<EventFieldDescriptor> Take() { return std::move(m_fields); }

  private:
    std::vector<EventFieldDescriptor> m_fields;
};

class analytics_event {
  public:
    virtual ~analytics_event() = default;
    virtual std::type_index RecordType() const = 0;
    // The event name: the record's simple type name.
    virtual std::string EventName() const = 0;
    // The record type's fields in declaration order; the manager caches them per type.
    virtual std::vector<EventFieldDescriptor> DescribeFields() const = 0;
};

template <class Derived>
class analytics_record : public analytics_event {
  public:
    std::type_index RecordType() const final { return typeid(Derived); }
    std::string EventName() const final { return SimpleTypeName(typeid(Derived)); }
    std::vector<EventFieldDescriptor> DescribeFields() const final {
        EventFields<Derived> fields;
        if constexpr (requires { Derived::Describe(fields); }) Derived::Describe(fields);
        return fields.Take();
    }
};

}  // namespace Vantor
