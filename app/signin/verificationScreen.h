#pragma once
// The verification screen: completes a sign-in with the six-character code from the e-mail
// (typed into six boxes through one hidden field that owns the keyboard) or with the e-mail's
// link opened as a deep link; resends the e-mail; goes back to login or sign-up.

#include <array>
#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

class popupInfoScreen;

// On each code box and on the hidden field: hands backspace to the verification screen.
class JumpToNextInputField : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<JumpToNextInputField>& f) {
        f.Field("purpleHighlight", &JumpToNextInputField::purpleHighlight);
    }
    void OnSpecialKey(Engine::SpecialKey code);
    void Start() override;

    Engine::Ref<Engine::GameObject> purpleHighlight;

  private:
    Engine::Subscriptions m_listening;  // its widgets' listeners, gone with it
    Engine::Ref<Engine::InputField> m_field;
};

// The hidden field's live filter: every character typed is handed to the screen and the field's
// own text never changes.
class BlockDuplicateCharacterFilter : public Engine::TextEditFilter {
  public:
    static void Describe(Engine::FieldSet<BlockDuplicateCharacterFilter>& f) {
        f.Field("myVerificationScreen", &BlockDuplicateCharacterFilter::myVerificationScreen);
    }
    Engine::TextEditFrame ProcessTextEditUpdate(const Engine::TextEditFrame& next,
                                                const Engine::TextEditFrame& last) override;
    void Awake() override;

    Engine::Ref<class verificationScreen> myVerificationScreen;

  private:
    Engine::Ref<JumpToNextInputField> jumpToNextInputField;
};

class verificationScreen : public Engine::Component {
  public:
    static constexpr const char* m_screenName = "Verification";
    static constexpr size_t kCodeLength = 6;
    static void Describe(Engine::FieldSet<verificationScreen>& f);

    void AddPassCode(const std::string& c);
    void RemovePassCode();
    void BuildPassCode();
    void ResetPassCode();
    void SendVerificationEvent(int isSuccess, int authErrorCode,
                               const std::string& verificationMode,
                               const std::string& authErrorMessage);
    void SendVerificationScreenShown();
    popupInfoScreen* popupInfo() const;

    void verifyAction();
    void resendAction();
    void logOutAction();

    const std::string& passCodeText() const { return m_passCodeText; }
    bool InProgress() const { return m_inProgress; }
    bool IsChecking() const { return m_checking; }
    const std::string& Mode() const { return deep_link_or_codePass; }
    // Seconds until the resend control can be used again (0: now).
    float ResendWait() const { return m_resendWait; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    Engine::Ref<Engine::Button> logOut, codeVerify;
    Engine::Ref<Engine::TextGraphic> emailText;
    Engine::Ref<Engine::GameObject> popupEmailSent;
    Engine::Ref<Engine::GameObject> loginProgressBar, signUpProgressBar;
    Engine::Term INVALID_CODE_TITLE, INVALID_CODE_BODY, TRY_LATER_OK;
    std::vector<Engine::Ref<Engine::InputField>> passCodeInputFields;
    Engine::Ref<Engine::InputField> realCodeInput;
    // The resend control, its countdown line ("{0}" is the seconds left) and the wait between two
    // mails; the confirmation's close button.
    Engine::Ref<Engine::Button> resendButton, popupEmailSentClose;
    Engine::Ref<Engine::TextGraphic> resendCountdownText;
    Engine::Term RESEND_WAIT;
    float resendCooldownSeconds = 30;

  private:
    Engine::Subscriptions m_listening;  // its widgets' listeners, gone with it
    void SetHighlight(size_t index, bool shown);
    void HideHighlights();
    void StartVerification();
    void ShowInvalidCodePopup();
    void PlayBanner();
    void FinishSignIn();
    void RefreshResend();
    void FocusCode();
    Engine::Routine VerifyRoutine(std::string email, std::string code);
    Engine::Routine ResendRoutine(std::string email);

    std::string m_passCodeText;
    std::string deep_link_or_codePass = "CodePass";
    std::array<Engine::Ref<Engine::GameObject>, kCodeLength> m_highlightCodes;
    bool m_inProgress = false;
    bool m_checking = false;
    bool m_resending = false;
    bool m_focusPending = false;
    float m_resendWait = 0;
    int m_shownSeconds = -1;
};

}  // namespace Vantor
