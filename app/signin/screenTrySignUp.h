#pragma once
// A stand-alone sign-up gate of the sign-in canvas: sign up, log in, support, privacy, terms and
// the inbox, and a way back unless registration is forced.

#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Button.h"

namespace Vantor {

class screenTrySignUp : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<screenTrySignUp>& f);

    void sendCloseGateAnalytic(const std::string& closingReason);

    void Start() override;
    void OnEnable() override;
    void Update() override;

    Engine::Ref<Engine::Button> backButton, signupButton, supportButton, privacyButton,
        agreementButton, loginButton, inboxButton;

  private:
    void backAction();
    void signupAction();
    void loginAction();
    void supportAction();
    void privacyAction();
    void agreementAction();
    void inboxAction();
    Engine::Subscriptions m_listening;  // the widgets' listeners, gone with the screen
};

}  // namespace Vantor
