/*
 * Checks a call to a named function and passes it to its handler. The table is filled from one
 * list per area, and Call looks the name up, then tests the caller, then the payload, and runs the
 * handler only when all three pass. Handlers rely on this: a required field is present with its
 * kind, and a user is there if the entry asks for one.
 */
#include "emulator/Callables.h"

#include <algorithm>
#include <cstdint>

namespace Vantor::Emulator {

namespace {

// Counted in bytes, not characters; a string of 65537 bytes fails the kind check.
constexpr size_t kMaxStringField = 64 * 1024;

const char* KindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::String:
            return "a string";
        case FieldKind::Bool:
            return "a boolean";
        case FieldKind::Int:
            return "a 32-bit integer";
        default:
            return "a map";
    }
}

bool HasKind(const nlohmann::json& value, FieldKind kind) {
    switch (kind) {
        case FieldKind::String:
            return value.is_string() &&
                   value.get_ref<const std::string&>().size() <= kMaxStringField;
        case FieldKind::Bool:
            return value.is_boolean();
        case FieldKind::Int:
            // The value is read as 64 bits before the comparison, so 2147483648 is refused instead
            // of wrapping. A number written as 1.0 is a float in JSON terms and is refused too.
            return value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
                   value.get<int64_t>() <= INT32_MAX;
        default:
            return value.is_object();
    }
}

}  // namespace

std::string CheckFields(const nlohmann::json& data, const std::vector<Field>& fields,
                        bool onlyListed) {
    // Unlisted keys are looked for first, so they are reported ahead of a missing or mistyped
    // field. Only the first problem found is returned.
    if (onlyListed) {
        for (const auto& item : data.items()) {
            const std::string& key = item.key();
            const bool listed = std::any_of(fields.begin(), fields.end(),
                                            [&](const Field& f) { return f.key == key; });
            if (!listed) return "unknown field " + key;
        }
    }
    for (const auto& field : fields) {
        const auto it = data.find(field.key);
        const bool absent = it == data.end() || it->is_null();
        if (absent && field.required) return field.key + " is required";
        if (!absent && !HasKind(*it, field.kind))
            return field.key + " must be " + KindName(field.kind);
    }
    return {};
}

void CallableTable::Add(Callable callable) {
    // Copied out first, because the callable that holds the name is moved away in the call below.
    auto name = callable.name;
    m_entries.insert_or_assign(std::move(name), std::move(callable));
}

void CallableTable::Add(std::vector<Callable> callables) {
    for (auto& callable : callables) Add(std::move(callable));
}

// The pointer leads into the map's own node, so adding other entries leaves it valid.
const Callable* CallableTable::Find(const std::string& name) const {
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<const Callable*> CallableTable::All() const {
    std::vector<const Callable*> all;
    for (const auto& [name, callable] : m_entries) all.push_back(&callable);
    return all;
}

Reply CallableTable::Call(const std::string& name, ServerState& server, const User* caller,
                          const nlohmann::json& data) const {
    const auto* callable = Find(name);
    if (!callable) return Failure(404, "NOT_FOUND", "no function named " + name);
    // Tested before the payload: a signed-out caller with a bad payload gets 401, not 400.
    if (callable->needsUser && !caller) {
        return Failure(401, "UNAUTHENTICATED", "this function needs a signed-in user");
    }
    if (auto error = CheckFields(data, callable->fields, callable->onlyListedFields);
        !error.empty()) {
        return BadArgument(error);
    }
    // The context holds references to the arguments of this call, so a handler must not keep it
    // for later work.
    return callable->handler({server, caller, data});
}

Reply ResponseText(const std::string& text) {
    return Success({{"response", text}});
}

CallableTable BuiltInCallables() {
    CallableTable table;
    // One line per area; an area keeps its entries in its own file.
    table.Add(AccountCallables());
    // Order matters only if two areas use the same name; the later one then wins.
    table.Add(FeedbackCallables());
    table.Add(UserCallables());
    table.Add(SupportCallables());
    return table;
}

}  // namespace Vantor::Emulator
