/*
 * Calls a named server function by POST, with the argument under "data", and completes the
 * returned task from the "result" member of the answer; an empty name fails the task immediately,
 * without a request.
 */
#include "platform/backend/detail/Clients.h"

namespace Vantor::Backend::detail {

Engine::Task<Value> HttpFunctions::CallAsync(std::string name, const Value& data) {
    Engine::TaskSource<Value> source;
    if (name.empty()) {
        source.SetError("INVALID_ARGUMENT", "a function needs a name");
        return source.GetTask();
    }
    ApiRequest request;
    request.method = "POST";
    request.path = "/functions/" + EscapeComponent(name);
    request.body = Json{{"data", data}};
    request.auth = AuthMode::Optional;
    m_core->Call(std::move(request), [source](ApiResult result) {
        CompleteWith(source, result, "result", "the function's answer",
                     [](Json value) { return value; });
    });
    return source.GetTask();
}

}  // namespace Vantor::Backend::detail
