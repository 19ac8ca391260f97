#pragma once
// Error codes of the authentication service and the text form of auth failures.
//
// An auth task that fails carries the error text "<CODE>: <message>", where CODE is one of the
// service's error-code strings ("ERROR_WRONG_PASSWORD", "ERROR_NETWORK_REQUEST_FAILED", ...).
// ParseAuthFailure() reads it back, so callers can recover the code from Task::Error().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Reads "<CODE>: <message>" back from an auth task's error text; nullopt for any other text.
std::optional<AuthFailure> ParseAuthFailure(std::string_view taskError);

// Builds the error text of a failed auth task.
std::string FormatAuthFailure(std::string_view code, std::string_view message);

}  // namespace Vantor::Backend
