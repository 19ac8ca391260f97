#pragma once
// Sign-in screens whose behaviour comes with the account flows: for now they are scene objects
// with their component in place, so navigation can show and hide them and scenes can name them.

#include "platform/engine/core/Component.h"

namespace Vantor {

class loginScreen : public Engine::Component {};
class signUpScreen : public Engine::Component {};
class verificationScreen : public Engine::Component {};
class screenReset : public Engine::Component {};
class screenTrySignUp : public Engine::Component {};
class screenProfile : public Engine::Component {};
class screenProfileButton : public Engine::Component {};

}  // namespace Vantor
