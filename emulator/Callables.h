#pragma once
// The callable functions as a table: each entry names a function, the fields its payload may
// carry, whether it needs a signed-in user, and the handler that answers it. A new callable is one
// entry in its area's list (see Callables.cpp for the areas).
//
// Threading: the table is built once at start and only read afterwards; handlers run on the
// server's threads and reach shared state through the server's thread-safe members.

#include "emulator/Auth.h"
#include "emulator/Reply.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Vantor::Emulator {

class Server;

enum class FieldKind { String, Bool, Int, Map };

struct Field {
    std::string key;
    FieldKind kind = FieldKind::String;
    bool required = false;
};

struct ServerState;

// What a handler gets: the server's state, the caller (null when not signed in) and the payload,
// already checked against the entry's fields.
struct CallContext {
    ServerState& server;
    const User* user = nullptr;
    const nlohmann::json& data;
};

using CallHandler = std::function<Reply(const CallContext&)>;

struct Callable {
    std::string name;
    std::vector<Field> fields;
    // The handler runs only for a verified caller, and acts on that caller whatever the payload
    // names; without one the call is refused with 401.
    bool needsUser = false;
    // Fields the list does not name are refused instead of ignored.
    bool onlyListedFields = false;
    CallHandler handler;
};

// Empty when every present field has its kind and every required one is there (null stands for an
// absent optional value); else the reason.
std::string CheckFields(const nlohmann::json& data, const std::vector<Field>& fields,
                        bool onlyListed = false);

class CallableTable {
  public:
    // A later entry with the same name replaces the earlier one.
    void Add(Callable callable);
    void Add(std::vector<Callable> callables);
    const Callable* Find(const std::string& name) const;
    std::vector<const Callable*> All() const;

    // Runs the named callable for `caller` (null when not signed in): 404 for an unknown name, 401
    // when it needs a user and has none, 400 for a payload that does not fit its fields.
    Reply Call(const std::string& name, ServerState& server, const User* caller,
               const nlohmann::json& data) const;

  private:
    std::map<std::string, Callable> m_entries;
};

// Every callable the emulator serves, by area.
CallableTable BuiltInCallables();
std::vector<Callable> AccountCallables();
std::vector<Callable> FeedbackCallables();
std::vector<Callable> UserCallables();
std::vector<Callable> SupportCallables();

// Shared answers of the callables.
Reply ResponseText(const std::string& text);

}  // namespace Vantor::Emulator
