#pragma once
// The callable-functions client: POST <base>/functions/<name> with {"data": payload}.
//
// Threading: call from the main thread; tasks complete on the client thread. The ID token is
// attached when a user is signed in. Failures fault the task with a Failure whose code is the
// server's code such as "INVALID_ARGUMENT", or "NETWORK_ERROR" / "DEADLINE_EXCEEDED".

#include <string>

#include "platform/backend/Value.h"
#include "platform/engine/core/Task.h"

namespace Vantor::Backend {

class Functions {
  public:
    virtual ~Functions() = default;
    // Calls a function; the task's result is the answer's "result" value.
    virtual Engine::Task<Value> CallAsync(std::string name, const Value& data) = 0;
};

}  // namespace Vantor::Backend
