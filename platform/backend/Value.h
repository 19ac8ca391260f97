#pragma once
// JSON values exchanged with the backend (function payloads and answers, database nodes).
//
// `Value` is nlohmann::json, named here so that backend headers only need the cheap forward
// declaration. Code that builds or reads values includes <nlohmann/json.hpp> itself; code that
// only passes them along does not. Objects keep keys in sorted order, which is also the order in
// which database children are delivered.

#include <nlohmann/json_fwd.hpp>

namespace Vantor::Backend {

using Value = nlohmann::json;

}  // namespace Vantor::Backend
