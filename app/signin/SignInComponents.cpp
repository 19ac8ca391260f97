/*
 * Ties each component class of the sign-in canvas to the text name by which it can be looked up.
 * It is a single list run against whichever registry the caller passes, the global one by default.
 * Several classes share a header with a related screen, so there are more entries than sign-in
 * headers.
 */
#include "app/signin/SignInComponents.h"

#include "app/core/loadingScreen.h"
#include "app/core/mainMenu.h"
#include "app/signin/LoadingCircle.h"
#include "app/signin/SpinningWheelScript.h"
#include "app/signin/errorNotification.h"
#include "app/signin/landingScreen.h"
#include "app/signin/loginScreen.h"
#include "app/signin/popupInfoScreen.h"
#include "app/signin/screenProfile.h"
#include "app/signin/screenReset.h"
#include "app/signin/screenTrySignUp.h"
#include "app/signin/signUpScreen.h"
#include "app/signin/verificationScreen.h"

namespace Vantor {

// Each string is separate from the type beside it. Renaming a class leaves the string as it was,
// while changing the string breaks scenes that use the old name. A new component needs its own
// line here.
void RegisterSignInComponents(Engine::ComponentRegistry& registry) {
    registry.Register<mainMenu>("mainMenu");
    registry.Register<loadingScreen>("loadingScreen");
    registry.Register<waitForLandingScreen>("waitForLandingScreen");
    registry.Register<landingScreen>("landingScreen");
    registry.Register<ScrollLandingControl>("ScrollLandingControl");
    registry.Register<popupInfoScreen>("popupInfoScreen");
    registry.Register<errorNotification>("errorNotification");
    registry.Register<SpinningWheelScript>("SpinningWheelScript");
    registry.Register<LoadingCircle>("LoadingCircle");
    registry.Register<loginScreen>("loginScreen");
    registry.Register<signUpScreen>("signUpScreen");
    registry.Register<verificationScreen>("verificationScreen");
    registry.Register<screenReset>("screenReset");
    registry.Register<screenTrySignUp>("screenTrySignUp");
    registry.Register<screenProfile>("screenProfile");
    registry.Register<screenProfileButton>("screenProfileButton");
    registry.Register<JumpToNextInputField>("JumpToNextInputField");
    registry.Register<BlockDuplicateCharacterFilter>("BlockDuplicateCharacterFilter");
}

}  // namespace Vantor
