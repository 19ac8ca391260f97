#pragma once
// The sign-up screen: the address typed twice and the marketing opt-in; asks for a sign-up code
// and link and goes on to the verification screen. Beside the login screen in the register
// container; portrait and landscape are separate objects with this component.

#include <optional>
#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/TextGraphic.h"
#include "platform/engine/ui/Toggle.h"

namespace Vantor {

class popupInfoScreen;

class signUpScreen : public Engine::Component {
  public:
    static constexpr const char* m_screenName = "SignUp";
    static void Describe(Engine::FieldSet<signUpScreen>& f);

    void signup();
    void loginPanelAction();
    void clickPrivacy();
    void clickTerms();
    void OnAllowSpamChanged(bool value);
    void backAction();
    popupInfoScreen* popupInfo() const;

    bool IsBusy() const { return m_busy; }
    bool AllowSpam() const { return m_allowSpam; }
    const std::optional<bool>& LoginTextValid() const { return loginTextValid; }
    const std::optional<bool>& LoginTextConfirmValid() const { return loginTextConfirmValid; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    Engine::Ref<Engine::InputField> loginText;
    Engine::Ref<Engine::GameObject> loginTextTick, loginTextCross;
    Engine::Ref<Engine::InputField> loginTextConfirm;
    Engine::Ref<Engine::GameObject> loginTextConfirmTick, loginTextConfirmCross;
    Engine::Ref<Engine::Button> loginButton, signupButton;
    Engine::Ref<Engine::GameObject> loginPanel;
    Engine::Term EMAIL_ALREADY_USED_TITLE, EMAIL_ALREADY_USED_PROMPT, EMAIL_ALREADY_USED_OK;
    Engine::Ref<Engine::Toggle> m_allowSpamToggle;
    // The privacy and terms links, the way back to the landing and the address's error line.
    Engine::Ref<Engine::Button> privacyButton, termsButton, backButton;
    Engine::Ref<Engine::TextGraphic> errorText;

  private:
    void OnAddressChanged(const std::string& text);
    void OnConfirmationChanged(const std::string& text);
    void RefreshSignupButton(bool instant = false);
    void ClearForm();
    void SendSignupAnalytic();
    void ShowFieldError();
    Engine::Routine SignUpRoutine(std::string email);

    std::optional<bool> loginTextValid, loginTextConfirmValid;
    int m_numberOfSignupAttempts = 0;
    bool m_allowSpam = false;
    bool m_busy = false;
    Engine::Subscriptions m_listening;  // the widgets' listeners, gone with the screen
};

}  // namespace Vantor
