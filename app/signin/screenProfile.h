#pragma once
// The profile screen of a signed-in user (one per orientation): address and version, log out,
// account deletion, FAQ, privacy policy, terms and the inbox. screenProfileButton is the small
// button over the hub that opens it, or the sign-up gate when nobody validated is signed in.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RichTextLabel.h"

namespace Vantor {

class popupInfoScreen;

class screenProfile : public Engine::Component {
  public:
    static constexpr const char* m_screenName = "profileScreen";
    static void Describe(Engine::FieldSet<screenProfile>& f);

    void inboxButtonAction();
    popupInfoScreen* popupInfo() const;

    bool isPopupShowing() const { return m_isPopupShowing; }
    int privacyClicked() const { return m_privacyClicked; }
    int supportClicked() const { return m_supportClicked; }
    int agreementClicked() const { return m_agreementClicked; }
    bool IsDeleting() const { return m_deleting; }

    void Start() override;
    void OnEnable() override;
    void Update() override;

    Engine::Ref<Engine::Button> logoutButton, backButton, helpButton, deleteUserButton,
        privacyButton, agreementButton, inboxButton;
    Engine::Ref<Engine::RichTextLabel> versionNumberText, userIdText;
    Engine::Term DELETE_USER_INFO, DELETE_USER_PROMPT, DELETE_USER_OK, DELETE_USER_CANCEL;
    Engine::Term LOGOUT_USER_INFO, LOGOUT_USER_PROMPT;

  private:
    void backAction();
    void helpAction();
    void privacyAction();
    void agreementAction();
    void logoutAction();
    void deleteAction();
    void Logout();
    void DeleteUser();
    void SendProfileClosed(const std::string& reason);
    Engine::Routine DeleteRoutine();

    bool m_isPopupShowing = false;
    bool m_deleting = false;
    int m_privacyClicked = 0;
    int m_supportClicked = 0;
    int m_agreementClicked = 0;
    Engine::Subscriptions m_listening;  // the widgets' listeners, gone with the screen
};

class screenProfileButton : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<screenProfileButton>& f) {
        f.Field("profileButton", &screenProfileButton::profileButton);
    }
    void Pressed();
    void Start() override;

    // Unset: the button on this object.
    Engine::Ref<Engine::Button> profileButton;

  private:
    Engine::Subscriptions m_listening;
};

}  // namespace Vantor
