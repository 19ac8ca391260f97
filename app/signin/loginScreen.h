#pragma once
// The login screen: the user types an address and asks for a sign-in code and link, then goes on
// to the verification screen. Lives in the register container beside the sign-up screen; portrait
// and landscape are separate objects with this same component.

#include <optional>
#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

class loginScreen : public Engine::Component {
  public:
    static constexpr const char* m_screenName = "Login";
    static void Describe(Engine::FieldSet<loginScreen>& f);

    void adminDetails();
    void signup();
    void resetPassword();
    void skipAction();
    // Back to the landing screen (button or back key).
    void backAction();

    bool IsBusy() const { return m_busy; }
    int NumberOfLoginAttempts() const { return m_numberOfLoginAttempts; }
    const std::optional<bool>& LoginTextValid() const { return loginTextValid; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    Engine::Ref<Engine::InputField> loginText;
    Engine::Ref<Engine::GameObject> loginTextTick, loginTextCross;
    Engine::Ref<Engine::Button> loginButton, signupButton, skipButton;
    Engine::Ref<Engine::GameObject> signUpPanel;
    Engine::Ref<Engine::GameObject> loginApp;
    // The password-reset link, the way back to the landing and the line that says what is wrong
    // with the address.
    Engine::Ref<Engine::Button> resetButton, backButton;
    Engine::Ref<Engine::TextGraphic> errorText;

  private:
    void OnValueChanged(const std::string& text);
    void RefreshLoginButton(bool instant = false);
    void ClearForm();
    void SendLoginAnalytic();
    void ShowFieldError();
    Engine::Routine SignInRoutine(std::string email);

    std::optional<bool> loginTextValid;
    int m_numberOfLoginAttempts = 0;
    bool m_busy = false;
    Engine::Subscriptions m_listening;  // the widgets' listeners, gone with the screen
};

}  // namespace Vantor
