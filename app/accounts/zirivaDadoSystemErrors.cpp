// Authentication errors: the message table, the field to blame, the address pre-check and the
// codes of the plug-in and the iOS layer.
#include <array>
#include <utility>

#include "app/accounts/MailAddress.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/errorNotification.h"

namespace Vantor {

using Backend::AuthError;

// Rebuilds the code-to-message table that GetHumanErrorMessage and GetErrorType search, so it has
// to run before either of them. A code without a row here still works: it is shown as its number
// and blamed on the password field.
void zirivaDadoSystem::initErrorCodes() {
    // emplace keeps an existing entry, so without this clear a second call could not replace the
    // rows of the first.
    errorCodesDict.clear();
    const auto add = [this](AuthError code, std::string term, ErrorType type) {
        errorCodesDict.emplace(code, AuthErrorMessageWrapper(std::move(term), type));
    };
    add(AuthError::None, "", ErrorType::none);
    add(AuthError::EmailAlreadyInUse, "SDKLocalization/Error_EmailAlreadyInUse", ErrorType::email);
    add(AuthError::WrongPassword, "SDKLocalization/Error_WrongPassword", ErrorType::password);
    add(AuthError::InvalidEmail, "SDKLocalization/Error_InvalidEmail", ErrorType::email);
    add(AuthError::UserNotFound, "SDKLocalization/Error_UserNotFound", ErrorType::email);
    add(AuthError::MissingPassword, "SDKLocalization/Error_MissingPassword", ErrorType::password);
    add(AuthError::MissingEmail, "SDKLocalization/Error_MissingEmail", ErrorType::email);
    // A lost connection concerns neither input field; it is filed under password, the same type
    // GetErrorType gives to codes that have no row. The rate-limit row below does likewise.
    add(AuthError::NetworkRequestFailed, "SDKLocalization/Error_NetworkRequestFailed",
        ErrorType::password);
    add(AuthError::TooManyRequests, "SDKLocalization/Error_TooManyRequests", ErrorType::password);
    add(AuthError::UserDisabled, "SDKLocalization/Error_UserDisabled", ErrorType::email);
}

// Looks the code up and translates its term. WeakPassword, for example, has no row in
// initErrorCodes, so it comes out as "Error code: " followed by its numeric value.
std::string zirivaDadoSystem::GetHumanErrorMessage(AuthError authError) const {
    const auto it = errorCodesDict.find(authError);
    if (it == errorCodesDict.end())
        return "Error code: " + std::to_string(static_cast<std::int32_t>(authError));
    // A row with no term yields an empty message and asks for no translation.
    if (it->second.locString.empty()) return "";
    return GetTranslation(it->second.locString);
}

// Tells the caller which input field to blame. Codes without a row fall back to password, so
// callers always get a usable type.
zirivaDadoSystem::ErrorType zirivaDadoSystem::GetErrorType(AuthError authError) const {
    const auto it = errorCodesDict.find(authError);
    return it == errorCodesDict.end() ? ErrorType::password : it->second.errorType;
}

// An address is valid exactly when the mailbox parser returns a value; no rule is added here, so
// any change to that parser changes what PrecheckLogin lets through.
bool zirivaDadoSystem::IsValidEmail(const std::string& email) {
    return Accounts::ParseMailbox(email).has_value();
}

// Returns true when the login must stop because the address is missing or malformed, with the
// reason stored as the last error. Returns false when the address parses, and then leaves the last
// error as it was.
bool zirivaDadoSystem::PrecheckLogin(const std::string& loginText, errorNotification*) {
    // The empty case is tested before parsing so that it is recorded as MissingEmail and not as
    // InvalidEmail.
    if (loginText.empty()) {
        ForceLastError(AuthError::MissingEmail);
    } else if (IsValidEmail(loginText)) {
        return false;
    } else {
        ForceLastError(AuthError::InvalidEmail);
    }
    auto* menu = mainMenu::Instance();
    SetupLastAuthError(menu ? menu->errorPopup.Get() : nullptr);
    return true;
}

// Plays the banner for the last stored error, so m_lastErrorCode must be set before the call. Only
// Failure and NetworkRequestFailed reach the banner; WrongPassword, for instance, returns at the
// first test. A null banner is accepted and nothing is played.
void zirivaDadoSystem::SetupLastAuthError(errorNotification* _errorNotification) {
    if (m_lastErrorCode != AuthError::Failure && m_lastErrorCode != AuthError::NetworkRequestFailed)
        return;
    if (!_errorNotification) return;
    // Without a connection the banner says so; other failures keep its own text.
    if (m_lastErrorCode == AuthError::NetworkRequestFailed)
        _errorNotification->Play(GetHumanErrorMessage(m_lastErrorCode));
    else
        _errorNotification->Play();
}

// Sets the code and its text together. SetupLastAuthError decides by the code alone, so changing
// only one of the two would leave them describing different errors.
void zirivaDadoSystem::ForceLastError(AuthError authError) {
    m_lastErrorCode = authError;
    m_lastError = Backend::ToString(authError);
}

// Reduces a failed call to two outcomes: the two codes that mean the server was not reached become
// NetworkRequestFailed and everything else becomes Failure. Both results are codes for which
// SetupLastAuthError plays the banner.
AuthError zirivaDadoSystem::FaultToAuthError(const Engine::Failure& fault) {
    const bool unreachable = fault.code == "NETWORK_ERROR" || fault.code == "DEADLINE_EXCEEDED";
    return unreachable ? AuthError::NetworkRequestFailed : AuthError::Failure;
}

// Translates the plug-in's textual code by an exact, case-sensitive search: "ERROR_WRONG_PASSWORD"
// gives WrongPassword, while "error_wrong_password" matches no row and gives Failure.
AuthError zirivaDadoSystem::InternalBackendStringToAuthError(const std::string& value) {
    // The array size must equal the number of rows. An extra row does not compile, but a size set
    // too high does, and leaves blank entries at the end that the search would also compare.
    static constexpr std::array<std::pair<std::string_view, AuthError>, 23> kTable{{
        {"ERROR_INVALID_CUSTOM_TOKEN", AuthError::InvalidCustomToken},
        {"ERROR_INVALID_ACTION_CODE", AuthError::InvalidActionCode},
        {"ERROR_CUSTOM_TOKEN_MISMATCH", AuthError::CustomTokenMismatch},
        {"ERROR_INVALID_CREDENTIAL", AuthError::InvalidCredential},
        {"ERROR_INVALID_EMAIL", AuthError::InvalidEmail},
        {"ERROR_WRONG_PASSWORD", AuthError::WrongPassword},
        {"ERROR_USER_MISMATCH", AuthError::UserMismatch},
        {"ERROR_REQUIRES_RECENT_LOGIN", AuthError::RequiresRecentLogin},
        {"ERROR_ACCOUNT_EXISTS_WITH_DIFFERENT_CREDENTIAL",
         AuthError::AccountExistsWithDifferentCredentials},
        {"ERROR_EMAIL_ALREADY_IN_USE", AuthError::EmailAlreadyInUse},
        {"ERROR_CREDENTIAL_ALREADY_IN_USE", AuthError::CredentialAlreadyInUse},
        {"ERROR_USER_DISABLED", AuthError::UserDisabled},
        {"ERROR_USER_TOKEN_EXPIRED", AuthError::UserTokenExpired},
        {"ERROR_USER_NOT_FOUND", AuthError::UserNotFound},
        {"ERROR_INVALID_USER_TOKEN", AuthError::InvalidUserToken},
        {"ERROR_OPERATION_NOT_ALLOWED", AuthError::OperationNotAllowed},
        {"ERROR_WEAK_PASSWORD", AuthError::WeakPassword},
        {"ERROR_INVALID_VERIFICATION_CODE", AuthError::InvalidVerificationCode},
        {"ERROR_INVALID_VERIFICATION_ID", AuthError::InvalidVerificationId},
        {"ERROR_SESSION_EXPIRED", AuthError::SessionExpired},
        {"ERROR_QUOTA_EXCEEDED", AuthError::QuotaExceeded},
        {"ERROR_NETWORK_REQUEST_FAILED", AuthError::NetworkRequestFailed},
        {"ERROR_MISSING_EMAIL", AuthError::MissingEmail},
    }};
    for (const auto& [text, code] : kTable) {
        if (text == value) return code;
    }
    return AuthError::Failure;
}

// Translates the numeric code of the iOS layer in the same way: 17009 gives WrongPassword, and a
// number without a row gives Failure.
AuthError zirivaDadoSystem::convertIosErrorToAuthError(int errorCode) {
    // The size must match the rows here too, since a spare entry would be zero-filled and would
    // match error code 0. The first match wins, so a number may appear only once.
    static constexpr std::array<std::pair<int, AuthError>, 25> kTable{{
        {17000, AuthError::InvalidCustomToken},
        {17002, AuthError::CustomTokenMismatch},
        {17004, AuthError::InvalidCredential},
        {17005, AuthError::UserDisabled},
        {17006, AuthError::OperationNotAllowed},
        {17008, AuthError::InvalidEmail},
        {17009, AuthError::WrongPassword},
        {17010, AuthError::TooManyRequests},
        {17011, AuthError::UserNotFound},
        {17012, AuthError::AccountExistsWithDifferentCredentials},
        {17014, AuthError::RequiresRecentLogin},
        {17015, AuthError::ProviderAlreadyLinked},
        {17016, AuthError::NoSuchProvider},
        {17017, AuthError::InvalidUserToken},
        {17020, AuthError::NetworkRequestFailed},
        {17021, AuthError::UserTokenExpired},
        {17023, AuthError::InvalidApiKey},
        {17024, AuthError::UserMismatch},
        {17025, AuthError::CredentialAlreadyInUse},
        {17026, AuthError::WeakPassword},
        {17028, AuthError::AppNotAuthorized},
        {17030, AuthError::InvalidActionCode},
        {17034, AuthError::MissingEmail},
        {17995, AuthError::KeychainError},
        {17999, AuthError::WebInternalError},
    }};
    for (const auto& [ios, code] : kTable) {
        if (ios == errorCode) return code;
    }
    return AuthError::Failure;
}

}  // namespace Vantor
