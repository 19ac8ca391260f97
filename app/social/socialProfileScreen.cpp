#include "app/social/socialProfileScreen.h"
#include "app/signin/SupportHelpEntry.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/gamepage/screenGame.h"
#include "app/games/CatalogueRecords.h"
#include "app/games/InternetImage.h"
#include "app/signin/popupInfoScreen.h"
#include "app/social/DBSync.h"
#include "app/social/HubSocialScreens.h"
#include "app/social/SocialManager.h"
#include "app/social/SocialScreens.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/OsActions.h"

namespace Vantor {

namespace {

// Scene references may be left unset, so this and the helpers below skip a null one instead of
// making every caller test it.
void SetActive(const Engine::Ref<Engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

void SetText(const Engine::Ref<Engine::TextGraphic>& label, std::string text) {
    if (label) label->text = std::move(text);
}

// Null when there is no manager or the manager has no profile. The result is a borrowed pointer
// that callers look up again at each use, since a logout can happen in between.
DataUserProfile* Me() {
    auto* manager = SocialManager::Instance();
    return manager ? manager->GetUserProfile() : nullptr;
}

// The avatar the user is shown with: a new user's unset (or an unknown) id shows the catalogue's
// first avatar, and that is the one marked as theirs.
std::string ShownAvatarId(const DataUserProfile& me) {
    auto* manager = SocialManager::Instance();
    const auto* avatar =
        manager ? manager->GetSocialScriptable().GetAvatarById(me.avatarId) : nullptr;
    return avatar ? avatar->id : me.avatarId;
}

void Listen(const Engine::Ref<Engine::Button>& button, Engine::Subscriptions& into,
            std::function<void()> action) {
    if (button) into += button->onClick.Subscribe(std::move(action));
}

void ShowSpinner(bool show) {
    if (auto* menu = mainMenu::Instance()) menu->ShowSpinningWheel(show);
}

std::string Tr(const Engine::Term& term) {
    return zirivaDadoSystem::GetTranslation(term.key);
}

}  // namespace

// The hub's own popup first: the navigation's canvas is not drawn while the hub shows.
popupInfoScreen* SocialPopup(popupInfoScreen* fallback) {
    // A popup passed in wins outright; the lookups below run only when it is null.
    if (fallback) return fallback;
    auto* runtime = Engine::Runtime::Current();
    if (auto* hubPopup = runtime ? runtime->FindObject("SocialPopup") : nullptr)
        if (auto* screen = hubPopup->GetComponent<popupInfoScreen>()) return screen;
    // Last choice. This can also end in null, which Logout and DeleteAccount handle by going ahead
    // without a question.
    auto* menu = mainMenu::Instance();
    auto* popup = menu ? menu->DeleteUserPopup() : nullptr;
    return popup ? popup->GetComponent<popupInfoScreen>() : nullptr;
}

// --- socialGameScreen

void socialGameScreen::Describe(Engine::FieldSet<socialGameScreen>& f) {
    f.Field("button", &socialGameScreen::button)
        .Field("title", &socialGameScreen::title)
        .Field("avatar", &socialGameScreen::avatar);
}

void socialGameScreen::Awake() {
    Listen(button, m_listening, [this] { OnTap(); });
}

// A game without an id, icon path or name gets empty strings, so a reused tile does not keep
// values of the game it showed before.
void socialGameScreen::SetupGame(const Game& game) {
    gameId = game.id.value_or("");
    if (avatar) {
        avatar->url = game.iconPath.value_or("");
        // The image is switched off while its url changes and switched on again by the next
        // Update, so it is enabled with the new url already in place. The dirty flag carries this
        // over to that frame.
        avatar->SetEnabled(false);
        dirty = true;
    }
    SetText(title, game.displayName.value_or(""));
}

// Only asks the open game page to close and notes the request, because the page may need more
// frames to go away. Further taps are ignored until Update has served this one.
void socialGameScreen::OnTap() {
    if (pendingOpenGame) return;
    if (auto* hub = hubScreen::Instance()) {
        if (auto* page = hub->GetGameScreenActive()) page->backButtonAction(false);
    }
    pendingOpenGame = true;
}

void socialGameScreen::Update() {
    if (dirty && avatar) {
        avatar->SetEnabled(true);
        dirty = false;
    }
    if (!pendingOpenGame) return;
    auto* hub = hubScreen::Instance();
    if (!hub || hub->GetGameScreenActive()) return;
    pendingOpenGame = false;
    const auto id = gameId;  // the tile may go with the screens closed below
    if (auto* friends = HubSocialScreens::Friends()) friends->HideFriendsScreen(false);
    if (auto* profile = HubSocialScreens::Profile()) profile->CloseSocialProfile();
    if (auto* bar = HubSocialScreens::BottomBar()) bar->SetHighlightedButton(false);
    hub->OpenGame(id, true);
}

// --- avatarImage

void avatarImage::Describe(Engine::FieldSet<avatarImage>& f) {
    f.Field("lockObject", &avatarImage::lockObject)
        .Field("selectedObject", &avatarImage::selectedObject)
        .Field("useButton", &avatarImage::useButton)
        .Field("icon", &avatarImage::icon);
}

void avatarImage::Awake() {
    Listen(useButton, m_listening, [this] { Use(); });
}

void avatarImage::SetIcon(const Avatar& avatar) {
    if (icon) icon->sprite = avatar.sprite;
    id = avatar.id;
    const auto* me = Me();
    SetActive(selectedObject, me && ShownAvatarId(*me) == id);
    SetActive(lockObject, false);
}

// Puts the choice into the user record at once and shows the mark. Choosing the current avatar
// again does nothing. Sending the record to the database is left to ClosePlayerSettings, which
// does it when the settings close.
void avatarImage::Use() {
    auto* me = Me();
    if (!me || me->avatarId == id) return;
    me->AvatarId(id);
    SetActive(selectedObject, true);
}

void avatarImage::Update() {
    const auto* me = Me();
    if (selectedObject && selectedObject->activeSelf() && me && ShownAvatarId(*me) != id)
        selectedObject->SetActive(false);
}

// --- socialProfileScreen

void socialProfileScreen::Describe(Engine::FieldSet<socialProfileScreen>& f) {
    // The strings are separate from the C++ names: "socialAccountSettingsScreen" fills
    // accountSettings and "socialGameScreen" fills socialGameScreenTemplate. A member can be
    // renamed freely, but changing a string changes the name the field is registered under.
    f.Field("backButton", &socialProfileScreen::backButton)
        .Field("openPlayerSettingsButton", &socialProfileScreen::openPlayerSettingsButton)
        .Field("closePlayerSettingsButton", &socialProfileScreen::closePlayerSettingsButton)
        .Field("openAchievementsButton", &socialProfileScreen::openAchievementsButton)
        .Field("closeAchievementsButton", &socialProfileScreen::closeAchievementsButton)
        .Field("mainAccountScreenObject", &socialProfileScreen::mainAccountScreenObject)
        .Field("playerSettingsScreenObject", &socialProfileScreen::playerSettingsScreenObject)
        .Field("achievementsScreenObject", &socialProfileScreen::achievementsScreenObject)
        .Field("gameScreenObject", &socialProfileScreen::gameScreenObject)
        .Field("usernameTmp", &socialProfileScreen::usernameTmp)
        .Field("emailTmp", &socialProfileScreen::emailTmp)
        .Field("friendsTMP", &socialProfileScreen::friendsTMP)
        .Field("avatarImg", &socialProfileScreen::avatarImg)
        .Field("socialAccountSettingsScreen", &socialProfileScreen::accountSettings)
        .Field("installedGamesParent", &socialProfileScreen::installedGamesParent)
        .Field("socialGameScreen", &socialProfileScreen::socialGameScreenTemplate);
}

void socialProfileScreen::Awake() {
    Listen(backButton, m_listening, [this] { Back(); });
    Listen(openPlayerSettingsButton, m_listening, [this] { OpenPlayerSettings(); });
    Listen(closePlayerSettingsButton, m_listening, [this] { closePlayerSettingsScreen(); });
    Listen(openAchievementsButton, m_listening, [this] { OpenAchievements(); });
    Listen(closeAchievementsButton, m_listening, [this] { CloseAchievements(); });
}

void socialProfileScreen::Update() {
    if (!isCurrentActiveScreen || !AppServices::BackKeyPressedThisFrame(*this)) return;
    auto* menu = mainMenu::Instance();
    const auto* inbox = menu ? menu->PopupInbox() : nullptr;
    if (inbox && inbox->activeInHierarchy()) return;
    Back();
}

// Leaves everything unchanged when there is no user record. The avatar image also keeps its old
// sprite if the id matches none of the known avatars, and a record without friends data shows 0.
void socialProfileScreen::UpdateUserSocialProfile() {
    const auto* me = Me();
    if (!me) return;
    // The two labels show each other's value, as the profile layout expects.
    SetText(usernameTmp, me->useremail);
    SetText(emailTmp, me->username);
    if (auto* manager = SocialManager::Instance(); manager && avatarImg) {
        if (const auto* avatar = manager->GetSocialScriptable().GetAvatarById(me->avatarId))
            avatarImg->sprite = avatar->sprite;
    }
    SetText(friendsTMP, std::to_string(me->GetFriends() ? me->GetFriends()->GetAddedFriends() : 0));
}

void socialProfileScreen::OpenLandingSocialProfile() {
    gameObject().SetActive(true);
    SetActive(gameScreenObject, false);
    SetActive(playerSettingsScreenObject, false);
    SetActive(achievementsScreenObject, false);
    SetActive(mainAccountScreenObject, true);
    UpdateUserSocialProfile();
    InstantiateGames();
    if (accountSettings) accountSettings->closeEditProfileScreen();
    isCurrentActiveScreen = true;
    HubSocialScreens::RefreshProfileButton();
}

void socialProfileScreen::InstantiateGames() {
    const auto* me = Me();
    if (!me) return;
    // The old tiles are moved into the call and the member takes the returned list, so no second
    // list of tiles builds up when the profile is opened again.
    socialGameScreens =
        InstantiateGameTiles(me->GetGames()->GetInstalledGames(), socialGameScreenTemplate.Get(),
                             installedGamesParent.Get(), std::move(socialGameScreens));
}

// The page is switched on before SetupScreen because the settings record their state as MAIN only
// while they are active in the hierarchy; otherwise they would record NONE and ignore the back
// key.
void socialProfileScreen::OpenPlayerSettings() {
    SetActive(playerSettingsScreenObject, true);
    SetActive(mainAccountScreenObject, false);
    if (accountSettings) accountSettings->SetupScreen();
    isCurrentActiveScreen = false;
}

// Returns to the main page. With save set, the record is sent only if it is marked as changed, and
// the labels and avatar are then redrawn. With save false, local changes stay in the record and
// are not sent.
void socialProfileScreen::ClosePlayerSettings(bool save) {
    SetActive(playerSettingsScreenObject, false);
    SetActive(mainAccountScreenObject, true);
    // Taken from the object's own state, so closing the settings while the profile is hidden does
    // not give the back key to an invisible page.
    isCurrentActiveScreen = gameObject().activeSelf();
    auto* me = Me();
    if (save && me && me->isLocalDirty) {
        DBUserProfile::SendUserProfileToDB(*me);
        UpdateUserSocialProfile();
    }
}

// The close button saves, exactly as the back key does from the main settings page.
void socialProfileScreen::closePlayerSettingsScreen() {
    ClosePlayerSettings(true);
}

void socialProfileScreen::OpenAchievements() {
    SetActive(achievementsScreenObject, true);
    SetActive(mainAccountScreenObject, false);
    // Keeps Update from treating a back press on the achievements page as leaving the profile.
    isCurrentActiveScreen = false;
}

void socialProfileScreen::CloseAchievements() {
    SetActive(achievementsScreenObject, false);
    SetActive(mainAccountScreenObject, true);
    isCurrentActiveScreen = gameObject().activeSelf();
}

void socialProfileScreen::Back() {
    isCurrentActiveScreen = false;
    gameObject().SetActive(false);
    auto* bar = HubSocialScreens::BottomBar();
    auto* friends = HubSocialScreens::Friends();
    if (bar && bar->IsFriendsActive()) {
        if (friends) friends->ShowFriendsScreen(true, false);
    } else {
        if (auto* hub = hubScreen::Instance(); hub && hub->hubPanel) hub->hubPanel->SetActive(true);
        if (friends) friends->HideFriendsScreen(true);
    }
    HubSocialScreens::RefreshProfileButton();
}

// Closes the profile with its pages and, unlike Back, picks no screen to show next, because the
// caller is about to open something else, such as a game. The main page is left switched on or off
// as it was; OpenLandingSocialProfile switches it on.
void socialProfileScreen::CloseSocialProfile() {
    SetActive(gameScreenObject, false);
    SetActive(playerSettingsScreenObject, false);
    SetActive(achievementsScreenObject, false);
    if (accountSettings) accountSettings->closeEditProfileScreen();
    gameObject().SetActive(false);
    isCurrentActiveScreen = false;
}

// --- socialAccountSettingsScreen

void socialAccountSettingsScreen::Describe(Engine::FieldSet<socialAccountSettingsScreen>& f) {
    using S = socialAccountSettingsScreen;
    f.Field("avatarContent", &S::avatarContent)
        .Field("avatarRowParent", &S::avatarRowParent)
        .Field("acceptUsername", &S::acceptUsername)
        .Field("usernameInputField", &S::usernameInputField)
        .Field("textDefaultUsername", &S::textDefaultUsername)
        .Field("textUseremaildeleteAcc", &S::textUseremaildeleteAcc)
        .Field("textVersionNumber", &S::textVersionNumber)
        .Field("openEditProfileButton", &S::openEditProfileButton)
        .Field("closeEditProfileButton", &S::closeEditProfileButton)
        .Field("logoutButton", &S::logoutButton)
        .Field("deleteButton", &S::deleteButton)
        .Field("privacyButton", &S::privacyButton)
        .Field("termsButton", &S::termsButton)
        .Field("helpButton", &S::helpButton)
        .Field("mainSettingsScreen", &S::mainSettingsScreen)
        .Field("editProfileScreen", &S::editProfileScreen)
        .Field("DELETE_USER_INFO", &S::DELETE_USER_INFO)
        .Field("DELETE_USER_PROMPT", &S::DELETE_USER_PROMPT)
        .Field("DELETE_USER_OK", &S::DELETE_USER_OK)
        .Field("DELETE_USER_CANCEL", &S::DELETE_USER_CANCEL)
        .Field("LOGOUT_USER_INFO", &S::LOGOUT_USER_INFO)
        .Field("LOGOUT_USER_PROMPT", &S::LOGOUT_USER_PROMPT)
        .Field("LOGOUT_USER_OK", &S::LOGOUT_USER_OK)
        .Field("LOGOUT_USER_CANCEL", &S::LOGOUT_USER_CANCEL)
        .Field("fallbackPopup", &S::fallbackPopup);
}

// A component that is inactive in the hierarchy records NONE whatever is asked for.
// closeEditProfileScreen, for instance, asks for MAIN even when the profile is only being opened
// or closed, and hidden settings then end up at NONE.
void socialAccountSettingsScreen::SetCurrentActiveScreen(AccountSettingsScreen screen) {
    currentActiveScreen = gameObject().activeInHierarchy() ? screen : AccountSettingsScreen::NONE;
}

void socialAccountSettingsScreen::Awake() {
    Listen(openEditProfileButton, m_listening, [this] { OpenEditProfile(); });
    Listen(closeEditProfileButton, m_listening, [this] { closeEditProfileScreen(); });
    Listen(acceptUsername, m_listening, [this] { AcceptUsername(); });
    Listen(logoutButton, m_listening, [this] { Logout(); });
    Listen(deleteButton, m_listening, [this] { DeleteAccount(); });
    Listen(privacyButton, m_listening, [this] { Privacy(); });
    Listen(termsButton, m_listening, [this] { Terms(); });
    Listen(helpButton, m_listening, [this] { Help(); });
    if (helpButton) SupportHelpEntry::AttachTo(helpButton->gameObject());
}

void socialAccountSettingsScreen::Start() {
    // Joins the store version and the build's version number: "1.2" and "34" would show as "1.2
    // (34)".
    SetText(textVersionNumber, AppServices::Of(*this).appSettings.appStoreVersion + " (" +
                                   zirivaDadoSystem::GetVersionNumber() + ")");
}

popupInfoScreen* socialAccountSettingsScreen::Popup() const {
    return SocialPopup(fallbackPopup.Get());
}

// Called each time the settings page opens. The email label keeps its former text when the user is
// not validated.
void socialAccountSettingsScreen::SetupScreen() {
    auto* manager = SocialManager::Instance();
    if (manager && manager->IsUserValidated()) SetText(textUseremaildeleteAcc, Me()->useremail);
    SetCurrentActiveScreen(AccountSettingsScreen::MAIN);
}

// Shows the edit page with the current name and builds one choice per avatar. The copies last
// until closeEditProfileScreen destroys them, so each opening should be followed by a close before
// the next one.
void socialAccountSettingsScreen::OpenEditProfile() {
    SetActive(editProfileScreen, true);
    SetActive(mainSettingsScreen, false);
    if (const auto* me = Me()) SetText(textDefaultUsername, me->username);
    SetCurrentActiveScreen(AccountSettingsScreen::USERNAME);
    auto* manager = SocialManager::Instance();
    // Without the manager or the template the page still opens, and the name can be edited without
    // avatar choices.
    if (!manager || !avatarContent) return;
    for (const auto& avatar : manager->GetSocialScriptable().avatars) {
        auto* copy = runtime().Instantiate(avatarContent->gameObject(), avatarRowParent.Get());
        if (!copy) continue;
        copy->SetName("Avatar_" + avatar.id);
        // The copy is switched on explicitly, so the template itself can stay hidden in the scene.
        copy->SetActive(true);
        if (auto* choice = copy->GetComponent<avatarImage>()) choice->SetIcon(avatar);
    }
}

// Also called when the edit page is not open, so it has to work with an empty avatar row.
void socialAccountSettingsScreen::closeEditProfileScreen() {
    SetActive(editProfileScreen, false);
    SetActive(mainSettingsScreen, true);
    SetCurrentActiveScreen(AccountSettingsScreen::MAIN);
    if (!avatarRowParent) return;
    // Destroys whatever is under the row, not just the copies, so the template and other lasting
    // objects belong elsewhere.
    for (size_t i = 0; i < avatarRowParent->childCount(); ++i)
        runtime().Destroy(avatarRowParent->GetChild(i));
}

// An empty field keeps the present name, and the page closes either way. The new name goes into
// the user record here and reaches the database when the settings close.
void socialAccountSettingsScreen::AcceptUsername() {
    auto* me = Me();
    if (me && usernameInputField && !usernameInputField->text().empty())
        me->Username(usernameInputField->text());
    closeEditProfileScreen();
}

void socialAccountSettingsScreen::Completed() {
    logoutRoutineStarted = false;
    deleteRoutineStarted = false;
    SetCurrentActiveScreen(AccountSettingsScreen::NONE);
    ShowSpinner(false);
    if (auto* popup = Popup()) popup->gameObject().SetActive(false);
    if (auto* friends = HubSocialScreens::Friends()) {
        friends->ResetRequests();
        friends->ResetFriends();
    }
    if (auto* bar = HubSocialScreens::BottomBar()) {
        bar->UpdateFriendsBubble();
        bar->SetHighlightedButton(false);
    }
    if (auto* friends = HubSocialScreens::Friends()) friends->HideFriendsScreen(true);
    HubSocialScreens::RefreshProfileButton();
}

void socialAccountSettingsScreen::FailedOrCancelled() {
    logoutRoutineStarted = false;
    deleteRoutineStarted = false;
    SetCurrentActiveScreen(AccountSettingsScreen::MAIN);
    ShowSpinner(false);
    if (auto* popup = Popup()) popup->gameObject().SetActive(false);
    HubSocialScreens::RefreshProfileButton();
}

// The flag is set before the popup shows and stays set until one of the two endings runs, so
// repeated presses cannot start a second logout. The LOGOUT_POPUP state makes Update treat the
// back key as cancel.
void socialAccountSettingsScreen::Logout() {
    if (logoutRoutineStarted) return;
    SetCurrentActiveScreen(AccountSettingsScreen::LOGOUT_POPUP);
    logoutRoutineStarted = true;
    auto* popup = Popup();
    const auto ok = [this] {
        // Looked up when the user confirms rather than when the popup opens, since the manager may
        // have gone by then.
        auto* manager = SocialManager::Instance();
        if (!manager) return FailedOrCancelled();
        ShowSpinner(true);
        // The routine is started on the manager, not on this component, and reports back through
        // the two callbacks.
        manager->StartRoutine(manager->LogoutAccountRoutine([this] { Completed(); },
                                                            [this] { FailedOrCancelled(); }));
    };
    // With no popup to ask through, the logout starts at once.
    if (!popup) return ok();
    popup->ShowWithoutBackButton(Tr(LOGOUT_USER_INFO), Tr(LOGOUT_USER_PROMPT), Tr(LOGOUT_USER_OK),
                                 Tr(LOGOUT_USER_CANCEL), ok, [this] { FailedOrCancelled(); });
}

// Works like Logout with its own flag, state and texts. FailedOrCancelled is reached only by
// cancelling, by the back key or when the manager is missing, not from the routine itself.
void socialAccountSettingsScreen::DeleteAccount() {
    if (deleteRoutineStarted) return;
    SetCurrentActiveScreen(AccountSettingsScreen::DELETE_POPUP);
    deleteRoutineStarted = true;
    auto* popup = Popup();
    const auto ok = [this] {
        auto* manager = SocialManager::Instance();
        if (!manager) return FailedOrCancelled();
        ShowSpinner(true);
        // Deletion signs the user out whatever its outcome, so both ends close the screens.
        manager->StartRoutine(
            manager->DeleteAccountRoutine([this] { Completed(); }, [this] { Completed(); }));
    };
    if (!popup) return ok();
    popup->ShowWithoutBackButton(Tr(DELETE_USER_INFO), Tr(DELETE_USER_PROMPT), Tr(DELETE_USER_OK),
                                 Tr(DELETE_USER_CANCEL), ok, [this] { FailedOrCancelled(); });
}

void socialAccountSettingsScreen::Help() {
    SetCurrentActiveScreen(AccountSettingsScreen::MAIN);
    auto event = std::make_shared<faq_popup>();
    event->src = "social_profile";
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(event);
    // The callback may be unset; the analytics event is then sent but no help opens.
    if (auto* system = zirivaDadoSystem::Instance(); system && system->supportShowFaqsCallback)
        system->supportShowFaqsCallback();
}

void socialAccountSettingsScreen::Privacy() {
    SetCurrentActiveScreen(AccountSettingsScreen::MAIN);
    const auto* system = zirivaDadoSystem::Instance();
    if (auto* os = runtime().Need<Engine::OsActions>(); os && system)
        os->OpenUrl(system->privacyLink);
}

void socialAccountSettingsScreen::Terms() {
    SetCurrentActiveScreen(AccountSettingsScreen::MAIN);
    const auto* system = zirivaDadoSystem::Instance();
    if (auto* os = runtime().Need<Engine::OsActions>(); os && system)
        os->OpenUrl(system->subAgreement);
}

void socialAccountSettingsScreen::Update() {
    if (!AppServices::BackKeyPressedThisFrame(*this)) return;
    switch (currentActiveScreen) {
        case AccountSettingsScreen::MAIN:
            if (auto* profile = HubSocialScreens::Profile()) profile->ClosePlayerSettings(true);
            break;
        case AccountSettingsScreen::USERNAME:
            closeEditProfileScreen();
            break;
        case AccountSettingsScreen::LOGOUT_POPUP:
            FailedOrCancelled();
            break;
        case AccountSettingsScreen::DELETE_POPUP:
            ShowSpinner(false);
            FailedOrCancelled();
            break;
        default:
            break;
    }
}

}  // namespace Vantor
