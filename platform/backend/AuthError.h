#pragma once
// Error codes of the authentication service.
//
// An auth task that fails carries a Failure whose code is one of the service's error-code strings
// ("ERROR_WRONG_PASSWORD", "ERROR_NETWORK_REQUEST_FAILED", ...). AuthFailureOf() turns it into
// the AuthError value, so callers branch on codes, never on texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/core/Failure.h"

namespace Vantor::Backend {

enum class AuthError : std::int32_t {
    None = 0,
    Failure = 1,
    InvalidCustomToken = 2,
    CustomTokenMismatch = 3,
    InvalidCredential = 4,
    UserDisabled = 5,
    AccountExistsWithDifferentCredentials = 6,
    OperationNotAllowed = 7,
    EmailAlreadyInUse = 8,
    RequiresRecentLogin = 9,
    CredentialAlreadyInUse = 10,
    InvalidEmail = 11,
    WrongPassword = 12,
    TooManyRequests = 13,
    UserNotFound = 14,
    ProviderAlreadyLinked = 15,
    NoSuchProvider = 16,
    InvalidUserToken = 17,
    UserTokenExpired = 18,
    NetworkRequestFailed = 19,
    InvalidApiKey = 20,
    AppNotAuthorized = 21,
    UserMismatch = 22,
    WeakPassword = 23,
    InvalidActionCode = 27,
    InvalidVerificationCode = 33,
    InvalidVerificationId = 34,
    MissingEmail = 37,
    MissingPassword = 38,
    QuotaExceeded = 39,
    SessionExpired = 41,
    KeychainError = 50,
    Cancelled = 58,
    WebInternalError = 60,
};

// The enumerator's name, e.g. "MissingEmail"; the decimal value for a value outside the enum.
std::string ToString(AuthError error);

// Maps a service error-code string ("ERROR_USER_NOT_FOUND") exactly, case-sensitively; any
// other text is Failure.
AuthError AuthErrorFromCode(std::string_view code);

// The code string the service uses for a code ("ERROR_USER_NOT_FOUND"); "ERROR_INTERNAL_ERROR"
// for codes without one.
std::string_view AuthErrorCodeString(AuthError error);

struct AuthFailure {
    AuthError error = AuthError::Failure;
    std::string code;     // the service's code string
    std::string message;  // the readable part
};

// The auth reading of a task's failure; nullopt when its code is not a service code string
// ("ERROR_..."), e.g. a plain error text without a code.
std::optional<AuthFailure> AuthFailureOf(const Engine::Failure& failure);

// The failure of an auth task.
Engine::Failure MakeAuthFailure(std::string_view code, std::string_view message);

}  // namespace Vantor::Backend
