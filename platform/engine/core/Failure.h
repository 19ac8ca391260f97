#pragma once
// Failure: why an operation did not succeed, as a value.
//
// `code` is the machine-readable reason, spelled as the service that reported it spells it
// ("ERROR_WRONG_PASSWORD", "INVALID_ARGUMENT", "NETWORK_ERROR", ...); callers branch on it and
// never on the message. `message` is for people and logs. A failure without a code (an empty
// `code`) is a plain error text from a layer that has no codes.

#include <string>
#include <utility>

namespace Vantor::Engine {

struct Failure {
    std::string code;
    std::string message;

    bool HasCode() const { return !code.empty(); }
    // "CODE: message", or the message alone when there is no code.
    std::string Text() const { return code.empty() ? message : code + ": " + message; }

    friend bool operator==(const Failure&, const Failure&) = default;
};

}  // namespace Vantor::Engine
