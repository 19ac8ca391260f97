/*
 * Translates between AuthError values, their names and the service's code strings by searching one
 * constant table. A failing auth task's Failure is built with MakeAuthFailure() and read back with
 * AuthFailureOf(), which checks the form of the code before mapping it. The mapping loses detail
 * both ways: unknown codes become Failure, and errors without a code string become
 * "ERROR_INTERNAL_ERROR".
 */
#include "platform/backend/AuthError.h"

#include <array>
#include <utility>

namespace Vantor::Backend {

namespace {

struct Row {
    AuthError error;
    std::string_view name;
    std::string_view code;  // empty: the service has no code string for it
};

// Each error and each non-empty code stands in one row, so row order does not affect a lookup. A
// new enumerator needs a row here, or ToString() prints its number and its code reads as Failure.
constexpr std::array kRows{
    Row{AuthError::None, "None", ""},
    Row{AuthError::Failure, "Failure", ""},
    Row{AuthError::InvalidCustomToken, "InvalidCustomToken", "ERROR_INVALID_CUSTOM_TOKEN"},
    Row{AuthError::CustomTokenMismatch, "CustomTokenMismatch", "ERROR_CUSTOM_TOKEN_MISMATCH"},
    Row{AuthError::InvalidCredential, "InvalidCredential", "ERROR_INVALID_CREDENTIAL"},
    Row{AuthError::UserDisabled, "UserDisabled", "ERROR_USER_DISABLED"},
    Row{AuthError::AccountExistsWithDifferentCredentials, "AccountExistsWithDifferentCredentials",
        "ERROR_ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL"},
    Row{AuthError::OperationNotAllowed, "OperationNotAllowed", "ERROR_OPERATION_NOT_ALLOWED"},
    Row{AuthError::EmailAlreadyInUse, "EmailAlreadyInUse", "ERROR_EMAIL_ALREADY_IN_USE"},
    Row{AuthError::RequiresRecentLogin, "RequiresRecentLogin", "ERROR_REQUIRES_RECENT_LOGIN"},
    Row{AuthError::CredentialAlreadyInUse, "CredentialAlreadyInUse",
        "ERROR_CREDENTIAL_ALREADY_IN_USE"},
    Row{AuthError::InvalidEmail, "InvalidEmail", "ERROR_INVALID_EMAIL"},
    Row{AuthError::WrongPassword, "WrongPassword", "ERROR_WRONG_PASSWORD"},
    Row{AuthError::TooManyRequests, "TooManyRequests", "ERROR_TOO_MANY_REQUESTS"},
    Row{AuthError::UserNotFound, "UserNotFound", "ERROR_USER_NOT_FOUND"},
    Row{AuthError::ProviderAlreadyLinked, "ProviderAlreadyLinked", "ERROR_PROVIDER_ALREADY_LINKED"},
    Row{AuthError::NoSuchProvider, "NoSuchProvider", "ERROR_NO_SUCH_PROVIDER"},
    Row{AuthError::InvalidUserToken, "InvalidUserToken", "ERROR_INVALID_USER_TOKEN"},
    Row{AuthError::UserTokenExpired, "UserTokenExpired", "ERROR_USER_TOKEN_EXPIRED"},
    Row{AuthError::NetworkRequestFailed, "NetworkRequestFailed", "ERROR_NETWORK_REQUEST_FAILED"},
    Row{AuthError::InvalidApiKey, "InvalidApiKey", "ERROR_INVALID_API_KEY"},
    Row{AuthError::AppNotAuthorized, "AppNotAuthorized", "ERROR_APP_NOT_AUTHORIZED"},
    Row{AuthError::UserMismatch, "UserMismatch", "ERROR_USER_MISMATCH"},
    Row{AuthError::WeakPassword, "WeakPassword", "ERROR_WEAK_PASSWORD"},
    Row{AuthError::InvalidActionCode, "InvalidActionCode", "ERROR_INVALID_ACTION_CODE"},
    Row{AuthError::InvalidVerificationCode, "InvalidVerificationCode",
        "ERROR_INVALID_VERIFICATION_CODE"},
    Row{AuthError::InvalidVerificationId, "InvalidVerificationId", "ERROR_INVALID_VERIFICATION_ID"},
    Row{AuthError::MissingEmail, "MissingEmail", "ERROR_MISSING_EMAIL"},
    Row{AuthError::MissingPassword, "MissingPassword", "ERROR_MISSING_PASSWORD"},
    Row{AuthError::QuotaExceeded, "QuotaExceeded", "ERROR_QUOTA_EXCEEDED"},
    Row{AuthError::SessionExpired, "SessionExpired", "ERROR_SESSION_EXPIRED"},
    Row{AuthError::KeychainError, "KeychainError", ""},
    Row{AuthError::Cancelled, "Cancelled", ""},
    Row{AuthError::WebInternalError, "WebInternalError", "ERROR_WEB_INTERNAL_ERROR"},
};

// Tests the form only, not whether the table knows the code: "ERROR_NEW_1" passes, "ERROR_new"
// does not.
bool IsCodeString(std::string_view text) {
    // Seven characters means at least one after the prefix, so "ERROR_" alone is refused.
    if (text.size() < 7 || text.substr(0, 6) != "ERROR_") return false;
    for (const char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

std::string ToString(AuthError error) {
    for (const auto& row : kRows) {
        if (row.error == error) return std::string(row.name);
    }
    // The enum has gaps, so a cast value such as 24 finds no row and gives "24".
    return std::to_string(static_cast<std::int32_t>(error));
}

AuthError AuthErrorFromCode(std::string_view code) {
    // Rows without a code hold an empty string and None comes first, so without this test an empty
    // code would be read as None.
    if (code.empty()) return AuthError::Failure;
    for (const auto& row : kRows) {
        if (row.code == code) return row.error;
    }
    return AuthError::Failure;
}

std::string_view AuthErrorCodeString(AuthError error) {
    for (const auto& row : kRows) {
        // Rows with an empty code are passed over, so Cancelled, for example, gets the general
        // string; mapped back, that string gives Failure, not Cancelled.
        if (row.error == error && !row.code.empty()) return row.code;
    }
    return "ERROR_INTERNAL_ERROR";
}

std::optional<AuthFailure> AuthFailureOf(const Engine::Failure& failure) {
    if (!IsCodeString(failure.code)) return std::nullopt;
    // An unlisted code such as "ERROR_NEW_1" maps to Failure, but its string is kept for the
    // caller.
    return AuthFailure{AuthErrorFromCode(failure.code), failure.code, failure.message};
}

Engine::Failure MakeAuthFailure(std::string_view code, std::string_view message) {
    return Engine::Failure{std::string(code), std::string(message)};
}

}  // namespace Vantor::Backend
