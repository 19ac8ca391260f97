// The sign-in screens' account calls: the app system's account operations, reached through its
// instance. Without an app system (a screen on its own) every request fails at once as a general
// failure, so a screen never waits for an answer that cannot come.
#include "app/signin/AccountOperations.h"

#include "app/core/zirivaDadoSystem.h"

namespace Vantor::AccountOperations {

namespace {

// Asked for on every call and not kept, so each operation decides afresh whether there is an app
// system.
zirivaDadoSystem* System() {
    return zirivaDadoSystem::Instance();
}

// The returned task has already failed, so a screen can attach its continuation in the same way
// with or without an app system.
template <class T>
Engine::Task<T> Unavailable() {
    return Engine::Task<T>::FromError("the app system is not running");
}

}  // namespace

AuthError LastErrorCode() {
    const auto* system = System();
    return system ? system->GetLastErrorCode() : AuthError::Failure;
}

std::string LastError() {
    const auto* system = System();
    return system ? system->m_lastError : std::string("the app system is not running");
}

std::string ErrorName(AuthError code) {
    return Backend::ToString(code);
}

std::string GetHumanErrorMessage(AuthError code) {
    const auto* system = System();
    return system ? system->GetHumanErrorMessage(code) : std::string{};
}

ErrorType GetErrorType(AuthError code) {
    const auto* system = System();
    // Without the error table the password field is the fallback for every code.
    return system ? system->GetErrorType(code) : ErrorType::password;
}

bool PrecheckLogin(const std::string& email, errorNotification* banner) {
    auto* system = System();
    // True means "stop here", so a missing app system blocks the login as a bad address would. The
    // banner is left alone in that case, and LastErrorCode() answers Failure.
    return !system || system->PrecheckLogin(email, banner);
}

void SetupLastAuthError(errorNotification* banner) {
    if (auto* system = System()) system->SetupLastAuthError(banner);
}

Engine::Task<void> SendEmailLink(const std::string& email, bool checkEmail, bool allowSpam) {
    auto* system = System();
    return system ? system->SendEmailLink(email, checkEmail, allowSpam) : Unavailable<void>();
}

Engine::Task<std::string> GetLinkCode(const std::string& email, const std::string& code) {
    auto* system = System();
    return system ? system->GetLinkCode(email, code) : Unavailable<std::string>();
}

bool ProcessEmailLink(const std::string& link) {
    auto* system = System();
    // False covers both a missing app system and a link it does not accept; the caller cannot tell
    // them apart from the result.
    return system && system->ProcessEmailLink(link);
}

bool IsEmailLink() {
    const auto* system = System();
    return system && system->IsEmailLink();
}

bool ProcessEmailLinkFromDeepLink() {
    auto* system = System();
    return system && system->ProcessEmailLinkFromDeepLink();
}

void ResetEmailLink() {
    if (auto* system = System()) system->ResetEmailLink();
}

int GetCodeProcessEmailLink() {
    const auto* system = System();
    // -1 is the failed state. Answering 0 would look like a completion still running, and a screen
    // polling this value would wait for good.
    return system ? system->GetCodeProcessEmailLink() : -1;
}

std::string GetPendingEmailLink() {
    // A static call, as are the next three functions, so it needs no instance and no null check.
    return zirivaDadoSystem::GetPendingEmailLink();
}

void ResetEmailLinkKey() {
    zirivaDadoSystem::ResetEmailLinkKey();
}

void SetParentVerification(const std::string& name) {
    zirivaDadoSystem::SetParentVerification(name);
}

std::string GetParentVerification() {
    return zirivaDadoSystem::GetParentVerification();
}

Engine::Task<void> ResetEmailPassword(const std::string& email) {
    auto* system = System();
    return system ? system->ResetEmailPassword(email) : Unavailable<void>();
}

Engine::Task<bool> DeleteCurrentUser() {
    auto* system = System();
    // Without an app system this task succeeds with the value false, unlike the other requests,
    // whose task fails. Callers therefore have to read the result and not just check for a fault.
    return system ? system->DeleteCurrentUser() : Engine::Task<bool>::FromResult(false);
}

void SignOut(bool isAutomatic, bool insideGame, const std::string& logoutCause) {
    // Without an app system there is nothing to sign out of and the call does nothing.
    if (auto* system = System()) system->SignOut(isAutomatic, insideGame, logoutCause);
}

void LogoutMaster() {
    if (auto* system = System()) system->LogoutMaster();
}

void UpdateCredentials(const std::string& email, const std::string& id) {
    if (auto* system = System()) system->UpdateCredentials(email, id);
}

void SetCustomClaims(bool allowSpam) {
    // Only allow_spam is named here; any other member of the claims would keep its default.
    if (auto* system = System()) system->SetCustomClaims({.allow_spam = allowSpam});
}

}  // namespace Vantor::AccountOperations
