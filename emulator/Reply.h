#pragma once
// What a route hands back: an HTTP status and a JSON body, errors in the protocol's shape.

#include <nlohmann/json.hpp>

#include <string>

namespace Vantor::Emulator {

struct Reply {
    int status = 200;
    nlohmann::json body = nlohmann::json::object();

    bool Ok() const { return status >= 200 && status < 300; }
};

inline Reply Success(nlohmann::json body = nlohmann::json::object()) {
    return {200, std::move(body)};
}

inline Reply Failure(int status, const std::string& code, const std::string& message) {
    return {status, {{"error", {{"code", code}, {"message", message}}}}};
}

inline Reply BadArgument(const std::string& message) {
    return Failure(400, "INVALID_ARGUMENT", message);
}

}  // namespace Vantor::Emulator
