#pragma once
// The user record of the authentication service, as a plain value.

#include <cstdint>
#include <optional>
#include <string>

namespace Vantor::Backend {

struct User {
    std::string uid;
    std::string email;
    bool emailVerified = false;
    std::string displayName;
    std::string photoUrl;
    bool isAnonymous = false;
    std::string providerId;                // "password", "emailLink" or "custom"
    std::int64_t creationTimestamp = 0;    // ms since the epoch
    std::int64_t lastSignInTimestamp = 0;  // ms since the epoch
    std::string customClaimsJson = "{}";   // the claims object as JSON text

    bool operator==(const User&) const = default;
};

// Fields left empty are not changed.
struct UserProfile {
    std::optional<std::string> displayName;
    std::optional<std::string> photoUrl;
};

}  // namespace Vantor::Backend
