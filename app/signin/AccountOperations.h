#pragma once
// What the sign-in screens ask of the account side (the app system's account operations):
// e-mail-link sign-in, the code exchange, password reset, deletion, sign-out and the error state
// those operations leave behind. The screens go through these calls only. Every operation that
// talks to the backend clears the error state first and leaves its outcome in
// LastErrorCode()/LastError() before its task completes.
//
// Threading: main thread only; tasks complete on the main thread's queue.

#include <string>

#include "app/core/zirivaDadoSystem.h"
#include "platform/backend/AuthError.h"
#include "platform/engine/core/Task.h"

namespace Vantor {

class errorNotification;

namespace AccountOperations {

using Backend::AuthError;

// Which input field an error belongs to.
using ErrorType = zirivaDadoSystem::ErrorType;

AuthError LastErrorCode();
std::string LastError();
// The code's name as reports spell it ("MissingEmail"); the decimal value outside the enum.
std::string ErrorName(AuthError code);
// The localised message of a code of the error table, "Error code: N" for any other.
std::string GetHumanErrorMessage(AuthError code);
ErrorType GetErrorType(AuthError code);

// True when the address is missing or malformed; the error state then names why.
bool PrecheckLogin(const std::string& email, errorNotification* banner);
// Plays the banner for the codes of a general or network failure.
void SetupLastAuthError(errorNotification* banner);

Engine::Task<void> SendEmailLink(const std::string& email, bool checkEmail, bool allowSpam);
// The sign-in link for a typed code; "error" when the code is wrong, "" when the call failed.
Engine::Task<std::string> GetLinkCode(const std::string& email, const std::string& code);
// Starts completing the sign-in with `link` for the pending address; false when it cannot.
bool ProcessEmailLink(const std::string& link);
bool IsEmailLink();
bool ProcessEmailLinkFromDeepLink();
void ResetEmailLink();
// 0 while a completion runs, 1 once signed in, -1 when it failed.
int GetCodeProcessEmailLink();

std::string GetPendingEmailLink();
void ResetEmailLinkKey();
void SetParentVerification(const std::string& name);
std::string GetParentVerification();

Engine::Task<void> ResetEmailPassword(const std::string& email);
Engine::Task<bool> DeleteCurrentUser();
void SignOut(bool isAutomatic, bool insideGame, const std::string& logoutCause);
void LogoutMaster();
void UpdateCredentials(const std::string& email, const std::string& id);
void SetCustomClaims(bool allowSpam);

}  // namespace AccountOperations
}  // namespace Vantor
