#pragma once
// The user's own social profile with its account settings (name, avatar, logout, deletion, help,
// privacy and terms), the game tiles profiles show and the avatar choices of the edit screen.
//
// Threading: main thread only.

#include <string>
#include <vector>

#include "app/social/SocialRecords.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/TextGraphic.h"

namespace Vantor {

// The header only uses these types through references, pointers and Refs, so their full
// definitions are left to the source file.
struct Game;
class InternetImage;
class popupInfoScreen;
class socialAccountSettingsScreen;

class socialGameScreen : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<socialGameScreen>& f);

    // Empty when the game came without an id.
    std::string gameId;  // the catalogue game's id
    Engine::Ref<Engine::Button> button;
    Engine::Ref<Engine::TextGraphic> title;
    Engine::Ref<InternetImage> avatar;
    // True from SetupGame until the next Update, while the image is switched off with a new url
    // waiting.
    bool dirty = false;
    // True from a tap until no game page is active any more and Update has opened this tile's
    // game.
    bool pendingOpenGame = false;

    void SetupGame(const Game& game);
    void OnTap();
    void Awake() override;
    void Update() override;

  private:
    Engine::Subscriptions m_listening;  // the button's listener, gone with it
};

class avatarImage : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<avatarImage>& f);

    ObjectRef lockObject, selectedObject;
    Engine::Ref<Engine::Button> useButton;
    Engine::Ref<Engine::Image> icon;
    // Compared with the avatar id in the user record to decide whether this choice is the selected
    // one.
    std::string id;

    void SetIcon(const Avatar& avatar);
    void Use();
    void Awake() override;
    void Update() override;

  private:
    Engine::Subscriptions m_listening;  // the button's listener, gone with it
};

class socialProfileScreen : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    static void Describe(Engine::FieldSet<socialProfileScreen>& f);

    Engine::Ref<Engine::Button> backButton, openPlayerSettingsButton, closePlayerSettingsButton,
        openAchievementsButton, closeAchievementsButton;
    ObjectRef mainAccountScreenObject, playerSettingsScreenObject, achievementsScreenObject,
        gameScreenObject;
    Engine::Ref<Engine::TextGraphic> usernameTmp, emailTmp, friendsTMP;
    Engine::Ref<Engine::Image> avatarImg;
    Engine::Ref<socialAccountSettingsScreen> accountSettings;
    ObjectRef installedGamesParent;
    // Source for the tiles that InstantiateGames puts under installedGamesParent.
    Engine::Ref<socialGameScreen> socialGameScreenTemplate;

    // Replaced as a whole each time InstantiateGames runs, so Refs taken from it should not be
    // kept across openings of the profile.
    std::vector<Engine::Ref<socialGameScreen>> socialGameScreens;
    bool IsCurrentActiveScreen() const { return isCurrentActiveScreen; }

    void UpdateUserSocialProfile();
    void OpenLandingSocialProfile();
    void InstantiateGames();
    void CloseSocialProfile();
    void closePlayerSettingsScreen();
    void OpenPlayerSettings();
    // Pass true to send a changed record to the database; false closes the page without sending.
    void ClosePlayerSettings(bool save);
    void OpenAchievements();
    void CloseAchievements();
    void Back();

    void Awake() override;
    void Update() override;

  private:
    Engine::Subscriptions m_listening;  // the buttons' listeners, gone with the screen
    // True only while the main page itself is in front. It goes false when the settings or
    // achievements open, and returning from them restores it if the profile is still switched on.
    bool isCurrentActiveScreen = false;
};

class socialAccountSettingsScreen : public Engine::Component {
  public:
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    // What the settings show at the moment, read by Update to decide what the back key does.
    enum class AccountSettingsScreen {
        MAIN = 0,
        USERNAME = 1,
        AVATAR = 2,
        LOGOUT_POPUP = 3,
        DELETE_POPUP = 4,
        // Nothing to go back from: the settings are hidden, or a logout or deletion has finished.
        NONE = 5
    };
    static void Describe(Engine::FieldSet<socialAccountSettingsScreen>& f);

    // Template for one avatar choice; OpenEditProfile copies its whole object into
    // avatarRowParent.
    Engine::Ref<avatarImage> avatarContent;
    ObjectRef avatarRowParent;
    Engine::Ref<Engine::Button> acceptUsername;
    Engine::Ref<Engine::InputField> usernameInputField;
    Engine::Ref<Engine::TextGraphic> textDefaultUsername, textUseremaildeleteAcc, textVersionNumber;
    Engine::Ref<Engine::Button> openEditProfileButton, closeEditProfileButton, logoutButton,
        deleteButton, privacyButton, termsButton, helpButton;
    ObjectRef mainSettingsScreen, editProfileScreen;
    // Translation keys for the two popups: in each group the info, the prompt and the labels of
    // the confirm and cancel buttons.
    Engine::Term DELETE_USER_INFO, DELETE_USER_PROMPT, DELETE_USER_OK, DELETE_USER_CANCEL,
        LOGOUT_USER_INFO, LOGOUT_USER_PROMPT, LOGOUT_USER_OK, LOGOUT_USER_CANCEL;
    // The hub's own copy of the delete-user popup, used when the navigation has none.
    Engine::Ref<popupInfoScreen> fallbackPopup;

    // Each flag blocks a second start of its action from the button press until the action
    // completes, fails or is cancelled; both endings clear both flags.
    bool deleteRoutineStarted = false;
    bool logoutRoutineStarted = false;
    AccountSettingsScreen CurrentActiveScreen() const { return currentActiveScreen; }
    // Records NONE instead of the given screen while the component is inactive, so switch the
    // object on before calling it.
    void SetCurrentActiveScreen(AccountSettingsScreen screen);

    void SetupScreen();
    void OpenEditProfile();
    void closeEditProfileScreen();
    void AcceptUsername();
    void Logout();
    void DeleteAccount();
    void Help();
    void Privacy();
    void Terms();

    void Awake() override;
    void Start() override;
    void Update() override;

  private:
    Engine::Subscriptions m_listening;  // the buttons' listeners, gone with the screen
    // The two endings of a logout or deletion: the first leaves the social screens, the second
    // returns to the main settings.
    void Completed();
    void FailedOrCancelled();
    popupInfoScreen* Popup() const;
    AccountSettingsScreen currentActiveScreen = AccountSettingsScreen::NONE;
};

// The delete-user popup of the navigation, else the given one.
popupInfoScreen* SocialPopup(popupInfoScreen* fallback);

}  // namespace Vantor
