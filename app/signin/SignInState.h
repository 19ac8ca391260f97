#pragma once
// The stored sign-in flags the sign-in screens read and write (settings-store keys of the
// authentication service), and the app system's screen switches that show the login and sign-up
// subscreens.

#include <string>

namespace Vantor::SignInState {

inline constexpr const char* kSkipLoginKey = "skipLogin";
inline constexpr const char* kForceRegistrationKey = "forceRegistration";
inline constexpr const char* kEmailLinkKey = "email_link";

// Stored "skipLogin" equals "true".
bool GetSkipLogin();
// Stores "true" or "false" under "skipLogin" and saves.
void SetSkipLogin(bool set);
// Stored "forceRegistration" equals 1.
bool IsForceRegistration();
// Stored "email_link", empty when absent.
std::string GetPendingEmailLink();
// Whether the app system holds a signed-in user whose address is verified.
bool IsUserVerified();

// Clear the skip flag, disable skipping when registration is forced and show the register screen
// with the login (or sign-up) subscreen.
void ShowLogin();
void ShowSignUp();
// The shared profile button: the profile screen for a verified user, the gate otherwise.
void CustomProfileButtonPressed();

}  // namespace Vantor::SignInState
