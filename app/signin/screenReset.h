#pragma once
// The password-reset screen: asks for a reset e-mail for an address and confirms it was sent.

#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

class screenReset : public Engine::Component {
  public:
    static constexpr const char* m_screenName = "ResetPassword";
    static void Describe(Engine::FieldSet<screenReset>& f);

    void resetButton();
    void backButtonAction();
    bool IsBusy() const { return m_busy; }
    int NumberOfResetAttempts() const { return m_numberOfResetAttempts; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    Engine::Ref<Engine::Button> clickReset;
    Engine::Ref<Engine::TextGraphic> errorText;
    Engine::Ref<Engine::InputField> loginText;
    Engine::Ref<Engine::Button> backButton;
    Engine::Ref<Engine::GameObject> resetConfirmationPanel, resetPassPanel;
    // The confirmation's own way back to the login screen.
    Engine::Ref<Engine::Button> confirmationBackButton;

  private:
    void SendResetAnalytic();
    void ShowFieldError();
    Engine::Routine ResetRoutine(std::string email);

    int m_numberOfResetAttempts = 0;
    bool m_busy = false;
    Engine::Subscriptions m_listening;  // the widgets' listeners, gone with the screen
};

}  // namespace Vantor
