/*
 * Builds the hub from the catalogue index held in remote config and runs it frame by frame. Start
 * leads to InitHub, directly or after a running fetch; InitHub parses the index into m_index, then
 * fills the feature strip and the carousel and handles queued deep links. Without an index it
 * stops early, and a later retryFetch calls it again. Game pages are two shared templates,
 * portrait and landscape, refilled from m_index by each OpenGame. Update checks the version once,
 * then runs pending deep links and queued work and follows the connection, using m_init to tell a
 * built hub from an empty one.
 */
#include "app/catalogue/hubScreen.h"

#include <algorithm>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/AsyncFileReader.h"
#include "app/catalogue/CarouselComponents.h"
#include "app/catalogue/CarouselContainer.h"
#include "app/catalogue/FixScrollRect.h"
#include "app/catalogue/IndexParser.h"
#include "app/catalogue/ProfileButton.h"
#include "app/catalogue/featureSetup.h"
#include "app/core/AppDependencies.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/screenGame.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/gamepage/videoStream.h"
#include "app/games/InternetImage.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/net/WebRequest.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

using Engine::Log::Debug;
using Engine::Log::Error;
using Engine::Log::Warning;

// The hub that Instance() hands out. Awake claims it for the first hub, and OnDestroy gives it up
// only if it still points to that hub.
Engine::Ref<hubScreen> hubScreen::s_instance;

namespace {

void SetLabel(const Engine::Ref<Engine::Label>& label, std::string text) {
    if (label) label->text = std::move(text);
}

// The "appStoreVersion" setting, else the app system's own version.
std::string AppVersionOf(const Engine::Component& component) {
    if (const auto& version = AppServices::Of(component).appSettings.appStoreVersion;
        !version.empty())
        return version;
    return zirivaDadoSystem::GetVersionNumber();
}

void OpenUrl(const std::string& url) {
    if (auto* os = Engine::Runtime::FindProvided<Engine::OsActions>()) return os->OpenUrl(url);
    AppServices::MissingService("Cannot open " + url);
}

// `onDismissed` runs once when the dialog's button is pressed.
void ShowAlert(Engine::AlertDialog alert, std::function<void()> onDismissed) {
    // Without an OS service the alert is only reported and `onDismissed` never runs, so a
    // repeating dialog ends here instead of calling itself again.
    if (auto* os = Engine::Runtime::FindProvided<Engine::OsActions>())
        return os->ShowAlert(std::move(alert), std::move(onDismissed));
    AppServices::MissingService("Alert not available: " + alert.title + " - " + alert.message);
}

void RequestNotificationPermissionFromOs() {
    auto* os = Engine::Runtime::FindProvided<Engine::OsActions>();
    if (!os) {
        AppServices::MissingService("Notification permission request not available");
        return;
    }
    // The prompt's answer is the push subsystem's to read; asking again is harmless.
    if (os->NotificationPermission() == Engine::NotificationPermissionStatus::NotRequested)
        os->RequestNotificationPermission();
}

}  // namespace

hubScreen::hubScreen() : renderTextureFeature(Engine::MakeTexture("renderTextureFeature")) {
    // Capacity only: both queues start empty and can still grow past eight entries.
    _backlog.reserve(8);
    _actions.reserve(8);
    // The hub is the images' cache and the game pages' opener; they reach the live one this way.
    ImageCache::SetFinder([]() -> ImageCache* { return hubScreen::Instance(); });
    // The finder looks the hub up at each call instead of capturing `this`, so it follows a
    // replaced hub and yields null when there is none.
    GamePageHost::SetFinder([]() -> GamePageHost* { return hubScreen::Instance(); });
}

hubScreen::~hubScreen() = default;

void hubScreen::Describe(Engine::FieldSet<hubScreen>& f) {
    f.Field("m_carouselContainer", &hubScreen::m_carouselContainer);
    f.Field("hubPanel", &hubScreen::hubPanel);
    f.Field("popupSurvey", &hubScreen::popupSurvey);
    f.Field("spinningWheel", &hubScreen::spinningWheel);
    f.Field("hubProfileButton", &hubScreen::hubProfileButton);
    f.Field("friendsScreen", &hubScreen::friendsScreen);
    f.Field("socialProfileScreen", &hubScreen::socialProfileScreen);
    f.Field("bottomBarScreen", &hubScreen::bottomBarScreen);
    f.Field("screenGameTemplateLandscape", &hubScreen::screenGameTemplateLandscape);
    f.Field("screenGameTemplatePortrait", &hubScreen::screenGameTemplatePortrait);
    f.Field("screenGameScreenshotsTemplateLandscape",
            &hubScreen::screenGameScreenshotsTemplateLandscape);
    f.Field("screenGameScreenshotsTemplatePortrait",
            &hubScreen::screenGameScreenshotsTemplatePortrait);
    f.Field("featureObject", &hubScreen::featureObject);
    f.Field("navigationDotObject", &hubScreen::navigationDotObject);
    f.Field("scrollHub", &hubScreen::scrollHub);
    f.Field("tryAgainFetchPopup", &hubScreen::tryAgainFetchPopup);
    f.Field("loadingScreen", &hubScreen::loadingScreen);
    f.Field("offlineNotice", &hubScreen::offlineNotice);
    f.Field("UPDATE_NEW_VERSION_TITLE", &hubScreen::UPDATE_NEW_VERSION_TITLE);
    f.Field("UPDATE_NEW_VERSION_INFO", &hubScreen::UPDATE_NEW_VERSION_INFO);
    f.Field("UPDATE_NEW_VERSION_ACTION", &hubScreen::UPDATE_NEW_VERSION_ACTION);
    f.Field("VERSION_CHECK_ERROR_TITLE", &hubScreen::VERSION_CHECK_ERROR_TITLE);
    f.Field("VERSION_CHECK_ERROR_INFO", &hubScreen::VERSION_CHECK_ERROR_INFO);
    f.Field("FETCH_TRY_AGAIN_TITLE", &hubScreen::FETCH_TRY_AGAIN_TITLE);
    f.Field("FETCH_TRY_AGAIN_INFO", &hubScreen::FETCH_TRY_AGAIN_INFO);
    f.Field("FETCH_TRY_AGAIN_ACTION", &hubScreen::FETCH_TRY_AGAIN_ACTION);
    f.Field("SHOW_ERROR_DIALOG_DEFAULT_ACTION", &hubScreen::SHOW_ERROR_DIALOG_DEFAULT_ACTION);
}

// Returns the cached hub while it is alive, otherwise searches the runtime and caches the first
// hub not yet destroyed. The result is null without a runtime or a live hub, so callers have to
// test it.
hubScreen* hubScreen::Instance() {
    if (auto* live = s_instance.Get(); live && !live->IsDestroyed()) return live;
    auto* runtime = Engine::Runtime::Current();
    if (!runtime) return nullptr;
    for (auto* found : runtime->FindObjectsOfType<hubScreen>(true)) {
        if (!found->IsDestroyed()) {
            s_instance = found;
            return found;
        }
    }
    return nullptr;
}

// --- start-up

void hubScreen::Awake() {
    m_reader = std::make_unique<AsyncFileReader>(runtime().queue());
    // A second hub waking while the first is still referenced does not take over the instance, nor
    // does it register for deep links.
    if (!s_instance || s_instance.Get() == this) {
        s_instance = this;
        RegisterDeepLinkHandler();
    }
    Debug("App version: " + AppVersionOf(*this));
    // The cover and uncover methods use this pointer without a null test. They rely on Awake
    // having run and on TakeMainCanvasGroup always returning a group.
    m_mainCanvasGroup = &TakeMainCanvasGroup();
    ReportScreen();
    if (auto* system = zirivaDadoSystem::Instance())
        system->supportShowFaqsCallback =
            Engine::BindWeak(*this, [this] { runtime().Require<SupportArticles>().ShowFAQs(); });
}

// Prefers the group on `hubPanel`, or on the hub's own object if no panel is set, and adds one
// where none exists. That is why it can return a reference.
Engine::CanvasGroup& hubScreen::TakeMainCanvasGroup() {
    auto& owner = hubPanel ? *hubPanel : gameObject();
    if (auto* group = owner.GetComponent<Engine::CanvasGroup>()) return *group;
    return *owner.AddComponent<Engine::CanvasGroup>();
}

void hubScreen::OnEnable() {
    // Keeps a single scene listener if the hub is enabled again while one is still active; a
    // second would run OnSceneLoaded twice per load.
    if (m_sceneLoads.Active()) return;
    m_sceneLoads = runtime().sceneLoaded.Add(
        [this](Engine::Scene&, Engine::LoadSceneMode) { OnSceneLoaded(); });
}

void hubScreen::OnDisable() {
    m_sceneLoads.Reset();
}

void hubScreen::OnSceneLoaded() {
    // Each load replaces the previous subscriptions; they end with the hub.
    m_pushToken = zirivaDadoSystem::PushTokenReceived.Add(
        [this](std::string token) { OnPushTokenReceived(token); });
    m_pushMessage = zirivaDadoSystem::PushMessageReceived.Add(
        [this](std::string id, std::map<std::string, std::string> data, bool opened) {
            OnPushMessageReceived(id, data, opened);
        });
    // The app system asks (it outlives the hub scene and owns the push handlers); without it the
    // hub asks the OS itself.
    if (auto* system = zirivaDadoSystem::Instance())
        system->StartRoutine(system->RequestNotificationPermissions(kNotificationPermissionDelay));
    else
        StartRoutine(RequestNotificationPermissionsAfter(kNotificationPermissionDelay));
}

// Fallback for a hub without the app system: waits the given seconds, then asks the OS, which
// prompts only if permission was not requested before.
Engine::Routine hubScreen::RequestNotificationPermissionsAfter(float seconds) {
    co_await Engine::WaitForSeconds(seconds);
    RequestNotificationPermissionFromOs();
}

void hubScreen::Start() {
    // A fetch still on its way decides what the hub shows; the try-again popup is only for a
    // fetch that ended without a catalogue.
    const auto* system = zirivaDadoSystem::Instance();
    if (system && system->IsRemoteConfigFetchInFlight())
        StartRoutine(InitHubOnceFetched());
    else
        InitHub();
    // Does not wait for the catalogue: InitHubOnceFetched may still be suspended when the token
    // upload is asked for.
    runtime().Require<PushRegistration>().UploadPushToken();
}

// Ends what could still call into this hub: pending requests, deep links, push and scene
// listeners, then the file reader.
void hubScreen::OnDestroy() {
    m_destroyObject = true;
    {
        // InitHub clears the same list under the same lock; other code touching m_pendingRequests
        // has to hold it too.
        std::lock_guard lock(m_requestsLock);
        for (auto& request : m_pendingRequests) request->Abort();
        m_pendingRequests.clear();
    }
    UnregisterDeepLinkHandler();
    m_pushToken.Reset();
    m_pushMessage.Reset();
    // Called directly to drop the scene listener, whether or not the hub was disabled first.
    OnDisable();
    m_reader.reset();
    if (s_instance.Get() == this) s_instance.Reset();
}

// --- building the hub

bool hubScreen::test_json() {
    // Returns true when the hub has an index to show, newly parsed or read earlier. With none it
    // opens the try-again popup, whose button starts retryFetch, and returns false so that InitHub
    // stops.
    const auto document = zirivaDadoSystem::GetRemoteConfigString(kIndexKey);
    if (!document.empty()) {
        const auto parsed = ParseIndex(document, m_index);
        if (parsed) {
            m_indexRead = true;
            Debug("ok : " + std::to_string(m_index.indexVersion));
            return true;
        }
        Error("Catalogue index refused: " + parsed.error().message);
        // An index read earlier still serves; only a hub with none asks the user to retry.
        if (m_indexRead) return true;
    }
    if (auto* popup = tryAgainFetchPopup.Get()) {
        // The button handler may run after the popup has gone, so it holds a reference it can test
        // rather than the raw pointer. The retry is bound weakly to the hub for the same reason.
        const Engine::Ref<popupInfoScreen> popupRef(popup);
        popup->gameObject().SetActive(true);
        popup->ShowWithoutBackButton(
            Translate(FETCH_TRY_AGAIN_TITLE), Translate(FETCH_TRY_AGAIN_INFO),
            Translate(FETCH_TRY_AGAIN_ACTION), "",
            [popupRef,
             retry = Engine::BindWeak(*this, [this] { StartRoutine(retryFetch()); })]() mutable {
                // The popup closes before the retry starts; if that fetch also brings no index,
                // test_json opens it again.
                if (popupRef) popupRef->gameObject().SetActive(false);
                retry();
            },
            nullptr);
    } else {
        Warning("No catalogue index and no try-again popup");
    }
    return false;
}

namespace {

// Notes the next activation of fetched remote values while it lives.
class ActivationWatch {
  public:
    // The listener captures the shared flag by value and not `this`, so it never depends on the
    // address or lifetime of the watch.
    ActivationWatch()
        : m_watching(zirivaDadoSystem::OnRemoteConfigFetch.Add([seen = m_seen] { *seen = true; })) {
    }
    bool Seen() const { return *m_seen; }

  private:
    // Has to stay declared before `m_watching`: members are initialised in declaration order, and
    // the subscription's lambda copies this pointer.
    std::shared_ptr<bool> m_seen = std::make_shared<bool>(false);
    Engine::Subscription m_watching;
};

}  // namespace

// Fetches the remote values again and then rebuilds through InitHub. `m_retrying` stays set across
// the waits so that ShowConnectionState does not start a second retry if the connection drops and
// returns meanwhile.
Engine::Routine hubScreen::retryFetch() {
    m_retrying = true;
    if (loadingScreen) loadingScreen->SetActive(true);
    if (auto* system = zirivaDadoSystem::Instance()) {
        // Created before the fetch starts, so an activation that arrives while StartFetch is still
        // running is noted as well.
        const ActivationWatch activation;
        co_await system->StartFetch(false);
        // StartFetch ends with the fetch, but the fetched values become readable only once their
        // activation has come back; a failed fetch raises nothing, hence the bound.
        const double deadline = Engine::Time::unscaledTime() + kActivationWaitSeconds;
        // Ends at whichever comes first, the activation or the deadline. After a timeout InitHub
        // still runs, with whatever values are readable then.
        co_await Engine::WaitUntil([&activation, deadline] {
            return activation.Seen() || Engine::Time::unscaledTime() >= deadline;
        });
    }
    if (loadingScreen) loadingScreen->SetActive(false);
    m_retrying = false;
    InitHub();
}

// Shows the loading screen until the running fetch ends. The system is looked up again at each
// test because it may disappear during the wait, and its absence also ends the wait.
Engine::Routine hubScreen::InitHubOnceFetched() {
    if (loadingScreen) loadingScreen->SetActive(true);
    co_await Engine::WaitUntil([] {
        const auto* system = zirivaDadoSystem::Instance();
        return !system || !system->IsRemoteConfigFetchInFlight();
    });
    if (loadingScreen) loadingScreen->SetActive(false);
    InitHub();
}

// Can run more than once, since a run without an index returns before `m_init` is set and a retry
// calls it again. Everything below the index test therefore relies on a filled m_index.
void hubScreen::InitHub() {
    auto* system = zirivaDadoSystem::Instance();
    if (system) system->SetProfileButtonActive(true);
    m_canvas = &gameObject();
    if (!test_json()) return;

    {
        std::lock_guard lock(m_requestsLock);
        m_pendingRequests.clear();
    }
    runtime().Require<CookieJar>().ClearCookies();
    if (const auto* folder = runtime().Find<Engine::DataFolder>()) {
        // Trailing separators are trimmed, so "/data/app//" becomes "/data/app". The size test
        // keeps a bare "/" from becoming empty.
        auto root = folder->Root().string();
        while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
        m_pathCache = root;
    }
    runtime().SetTargetFrameRate(kTargetFrameRate);
    // From here on a returning connection reloads missing images instead of fetching the catalogue
    // again.
    m_init = true;

    // Deep links come last because the page they may open is looked up in the index and belongs to
    // a hub that has been built.
    SetupFeatureObjects();
    if (m_carouselContainer) m_carouselContainer->Populate(m_index);
    ProcessQueuedDeepLinks();

    if (system) {
        // The app system keeps this callback and may outlive the hub, so the binding is weak and a
        // call after the hub's end does nothing.
        system->unpauseGameInteraction = Engine::BindWeak(*this, [this] { UnpauseHub(); });
    }
}

void hubScreen::UnpauseHub() {
    ReportScreen();
    RefreshProfileButton();
}

// ProfileButton is a plain interface and not a component type, so the object's components are
// walked and cast one by one. Passing false leaves the button hidden while a page covers the hub.
void hubScreen::RefreshProfileButton() {
    auto* object = hubProfileButton.Get();
    if (!object) return;
    for (const auto& component : object->components())
        if (auto* button = dynamic_cast<ProfileButton*>(component.get()))
            button->SetActiveButton(false);
}

// A lookup that returns the key itself means there is no translation. The plain category name is
// shown then, so the user never sees the prefixed key; a game without a category gives an empty
// label.
std::string hubScreen::CategoryLabel(const Game& game) {
    const auto& name = game.gameCategory.categoryName;
    if (!name) return {};
    const std::string key = kCategoryPrefix + *name;
    const auto label = zirivaDadoSystem::GetTranslationIfAvailable(key);
    return label == key ? *name : label;
}

// The strip's snap widget pages through every item and lights the dot of the centred one.
void hubScreen::ConnectFeatureStrip(Engine::GameObject& firstItem,
                                    const std::vector<Engine::GameObject*>& dotCopies) {
    auto* snap = firstItem.GetComponentInParent<Engine::ScrollSnap>();
    if (!snap) return;
    // Toggles are matched to panels by position, so the original dot goes first and the copies
    // follow in the order of their items. Clearing first avoids stale entries from an earlier
    // setup.
    snap->toggles.clear();
    if (auto* dot = navigationDotObject.Get())
        if (auto* toggle = dot->GetComponent<Engine::Toggle>()) snap->toggles.emplace_back(toggle);
    for (auto* copy : dotCopies)
        if (auto* toggle = copy->GetComponent<Engine::Toggle>()) snap->toggles.emplace_back(toggle);
    // Runs after the items have been copied and the toggles listed, so the widget sets itself up
    // with the complete strip.
    snap->Setup();
}

// The scene's own item shows the first featuring, and copies under the same parent show the rest,
// up to kMaxFeaturings in total. Three featurings, if the limit allows, give the original plus
// copies named "2" and "3", each with a dot copy of the same name.
void hubScreen::SetupFeatureObjects() {
    auto* first = featureObject.Get();
    std::vector<Engine::GameObject*> dotCopies;
    if (first && !m_index.featurings.empty()) {
        SetupFeaturingItem(*first, m_index.featurings[0], renderTextureFeature);
        const size_t count = std::min<size_t>(m_index.featurings.size(), kMaxFeaturings);
        for (size_t k = 1; k < count; ++k) {
            const auto name = std::to_string(k + 1);
            auto* copy = runtime().Instantiate(first->gameObject(), first->gameObject().parent());
            copy->SetName(name);
            m_featureCopies.emplace_back(copy);
            // Each copy gets its own texture object, made from the first one. With a shared
            // target, all the strip's videos would draw into the same picture.
            if (auto* item = copy->GetComponent<featureSetup>())
                SetupFeaturingItem(*item, m_index.featurings[k],
                                   std::make_shared<Engine::Texture>(*renderTextureFeature));
            if (auto* dot = navigationDotObject.Get()) {
                auto* dotCopy = runtime().Instantiate(*dot, dot->parent());
                dotCopy->SetName(name);
                dotCopies.push_back(dotCopy);
            }
        }
        ConnectFeatureStrip(first->gameObject(), dotCopies);
    } else if (first) {
        // Nothing to feature: an empty strip item would only show a placeholder.
        first->gameObject().SetActive(false);
    }
    if (!hubPanel) return;
    hubPanel->SetActive(true);
    // Collected after the strip has been filled so that the copies' videos are included.
    // m_videos_state runs parallel to this list, one flag per index, and is resized with it.
    m_videos.clear();
    for (auto* video : hubPanel->GetComponentsInChildren<videoStream>(true))
        m_videos.emplace_back(video);
    m_videos_state.assign(m_videos.size(), false);
    // Only the leading video is told to start by itself.
    if (!m_videos.empty()) m_videos.front()->playOnAwake = true;
}

void hubScreen::SetupFeaturingItem(featureSetup& item, const Featuring& featuring,
                                   Engine::TexturePtr target) {
    if (item.featureVideo && featuring.videoUrl)
        SetupVideoPlayer(*item.featureVideo, createLocalhostUrlVideo(*featuring.videoUrl));
    if (item.icon) item.icon->SetUrl(featuring.iconUrl.value_or(""));
    // The player draws into this target and the item's Update puts it on the video image, so both
    // have to receive the same one.
    item.videoTexture = target;
    if (item.featureVideo) item.featureVideo->SetTargetTexture(target);
    item.SetGameId(featuring.gameId.value_or(""));
    const Game* game = featuring.gameId ? m_index.FindGame(*featuring.gameId) : nullptr;
    if (!game) {
        // Copies start with the first item's texts; an unknown game must not show them.
        Warning("Featured game not found: " + featuring.gameId.value_or(""));
        SetLabel(item.nameCategory, {});
        SetLabel(item.nameGame, {});
        return;
    }
    SetLabel(item.nameCategory, CategoryLabel(*game));
    SetLabel(item.nameGame, game->displayName.value_or(""));
}

// --- game pages

bool hubScreen::OpenGame(const std::string& id, bool /*animate*/) {
    // Returns false, changing nothing, for an id missing from the index or when the template for
    // the game's orientation is not set.
    const Game* game = m_index.FindGame(id);
    if (!game) {
        Error("Cannot open the page of unknown game " + id);
        return false;
    }
    auto* page =
        game->portrait ? screenGameTemplatePortrait.Get() : screenGameTemplateLandscape.Get();
    if (!page) {
        Error("No game page for " + id);
        return false;
    }
    FillGamePage(*page, *game);
    // The page is filled and given its game before it is activated, so it never appears with the
    // previous game's contents.
    page->SetupGameData(game);
    page->gameObject().SetActive(true);
    RefreshProfileButton();
    return true;
}

// Writes every text field even when the game lacks a value, using an empty string, because the
// page still holds the texts of the game shown before.
void hubScreen::FillGamePage(screenGame& page, const Game& game) {
    const auto ratingText = getRating(game.rating);
    SetLabel(page.topRating, ratingText);
    SetLabel(page.rating, ratingText);
    SetLabel(page.nameGame, game.displayName.value_or(""));
    const auto category = CategoryLabel(game);
    SetLabel(page.nameVideoCategory, category);
    SetLabel(page.nameInfoCategory, category);
    SetLabel(page.appSize, game.appSize.value_or("") + "mb");
    SetLabel(page.developerName, game.appDeveloper.value_or(""));
    if (page.icon) page.icon->SetUrl(game.iconPath.value_or(""));
    page.appIdIOS = game.appIdIos.value_or("");
    page.urlScheme = game.urlScheme.value_or("");
    page.dynamicLink = game.dynamicLink.value_or("");
    page.gameName = game.gameNameInternal.value_or("");

    // One language per line, each ending in a line break. A code with no known term falls back to
    // the name in the catalogue, so the list keeps an entry for it.
    std::string languages;
    for (const auto& language : game.gameAvailableLanguages) {
        const auto term = zirivaDadoSystem::getLanguageNameFromCode(language.id.value_or(""));
        languages += term.key.empty() ? language.name.value_or("")
                                      : zirivaDadoSystem::GetTranslation(term.key);
        languages += "\n";
    }
    SetLabel(page.languageList, languages);

    // The current language's media is used only if it has a splash video, a stream video and at
    // least one screenshot. Otherwise the English set replaces it as a whole, so a page does not
    // mix media of two languages.
    const GameTranslation* media = GameExtensions::GetTranslation(game);
    if (!media || !media->videoSplashUrl || !media->videoStreamUrl ||
        media->screenshotPaths.empty())
        media = GameExtensions::GetEnglishTranslation(game);
    // The page is reused for every game: what this game lacks must not show the previous one's.
    ClearVideo(page.topVideo.Get());
    ClearVideo(page.videoScreenshots.Get());
    auto* shot = page.screenshotObject.Get();
    // Removes the copies made for the previous game; without this the new screenshots would be
    // added after the old ones.
    page.ClearScreenshotCopies();
    if (shot) {
        if (auto* image = shot->GetComponentInChildren<InternetImage>(true)) image->url.clear();
        // The original screenshot object is kept as the template for copies, so it is hidden
        // rather than removed when there is nothing to show.
        shot->SetActive(media && !media->screenshotPaths.empty());
    }
    if (!media) return;
    if (page.topVideo && media->videoSplashUrl)
        SetupVideoPlayer(*page.topVideo, createLocalhostUrlVideo(*media->videoSplashUrl));
    if (page.videoScreenshots && media->videoStreamUrl)
        SetupVideoPlayer(*page.videoScreenshots, createLocalhostUrlVideo(*media->videoStreamUrl));

    // The original takes the first screenshot and each further one gets a copy. With three paths
    // and an object named "Shot", this gives "Shot", "Shot_2" and "Shot_3" with indexes 1, 2 and
    // 3.
    if (!shot || media->screenshotPaths.empty()) return;
    SetupScreenshot(page, *shot, media->screenshotPaths[0], 1);
    for (size_t k = 1; k < media->screenshotPaths.size(); ++k) {
        auto* copy = runtime().Instantiate(*shot, shot->parent());
        copy->SetName(shot->name() + "_" + std::to_string(k + 1));
        page.screenshotClonList.emplace_back(copy);
        SetupScreenshot(page, *copy, media->screenshotPaths[k], static_cast<int>(k + 1));
    }
}

screenGameScreenshots* hubScreen::ScreenshotsViewer(bool portrait) const {
    return portrait ? screenGameScreenshotsTemplatePortrait.Get()
                    : screenGameScreenshotsTemplateLandscape.Get();
}

// `index` counts from 1, and the same number is stored in the scroll component and passed to
// OpenScreenshots on a click.
void hubScreen::SetupScreenshot(screenGame& page, Engine::GameObject& shot, const std::string& url,
                                int index) {
    if (auto* image = shot.GetComponentInChildren<InternetImage>(true)) image->SetUrl(url);
    auto* fix = shot.GetComponentInChildren<FixScrollRect>(true);
    if (!fix) return;
    fix->screenshotIndex = index;
    // The click handler lives on the screenshot object and may outlast the page, so it tests a
    // reference before using it.
    const Engine::Ref<screenGame> pageRef(&page);
    fix->onClick = [pageRef, index] {
        if (pageRef) pageRef->OpenScreenshots(index);
    };
}

// Portrait is tested first and wins if both pages are active; null means no game page is open.
screenGame* hubScreen::GetGameScreenActive() const {
    if (auto* p = screenGameTemplatePortrait.Get(); p && p->IsActiveAndEnabled()) return p;
    if (auto* l = screenGameTemplateLandscape.Get(); l && l->IsActiveAndEnabled()) return l;
    return nullptr;
}

// --- covering and uncovering

void hubScreen::DisableVideos() {
    // Only records which videos are playing and stops none. It has to run before HideElement,
    // which pauses them, or EnableInput would find nothing to resume.
    m_videos_state.resize(m_videos.size());
    for (size_t i = 0; i < m_videos.size(); ++i)
        m_videos_state[i] = m_videos[i] && m_videos[i]->IsPlaying();
}

void hubScreen::DisableInput() {
    m_mainCanvasGroup->interactable = false;
    m_mainCanvasGroup->blocksRaycasts = false;
}

// Hides the hub in one step: pauses the videos, makes it transparent and stops it taking input.
// ShowElement brings back only the visibility; input and videos return with EnableInput.
void hubScreen::HideElement() {
    for (auto& video : m_videos)
        if (video) video->Pause();
    m_mainCanvasGroup->alpha = 0;
    m_mainCanvasGroup->interactable = false;
    m_mainCanvasGroup->blocksRaycasts = false;
}

void hubScreen::ShowElement() {
    ReportScreen();
    m_mainCanvasGroup->alpha = 1;
}

void hubScreen::EnableInput() {
    m_mainCanvasGroup->interactable = true;
    m_mainCanvasGroup->blocksRaycasts = true;
    // Restores the recorded state. With flags {true, false} the first video plays and the second
    // is paused, even if something started it meanwhile. Videos destroyed since are skipped.
    for (size_t i = 0; i < m_videos.size() && i < m_videos_state.size(); ++i) {
        if (!m_videos[i]) continue;
        if (m_videos_state[i])
            m_videos[i]->Play();
        else
            m_videos[i]->Pause();
    }
}

void hubScreen::ShowSpinningWheel(bool show) {
    if (spinningWheel) spinningWheel->SetActive(show);
}

bool hubScreen::IsSpinningWheelActive() const {
    return spinningWheel && spinningWheel->activeSelf();
}

void hubScreen::ReportScreen() const {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->SetCurrentScreen(kScreenName);
}

std::string hubScreen::Translate(const Engine::Term& term) const {
    return zirivaDadoSystem::GetTranslation(term.key);
}

// --- per-frame step

void hubScreen::Update() {
    // The flag is set before the check, so the check runs once per hub whatever its outcome.
    if (!m_firstPopup) {
        m_firstPopup = true;
        DoVersionCheck();
    }
    // Pending links stay stored while a popup is up and are tried again on a later frame.
    if (!m_isPopupEnabled) RunPendingDeepLinkActions();
    DrainActions();
    DecodePendingLoads();
    ShowConnectionState();
}

void hubScreen::ShowConnectionState() {
    const bool online = AppServices::IsOnline(*this);
    // Equality means the notice is in the opposite state to the one needed: offline with the
    // notice hidden, or online with it shown. SetActive is therefore called only on a change.
    if (auto* notice = offlineNotice.Get(); notice && notice->activeSelf() == online)
        notice->SetActive(!online);
    // Comparing with the previous frame makes this fire once on the step from offline to online,
    // not on every online frame.
    if (online && !m_wasOnline && m_init) RetryMissingImages();
    // A hub that had nothing to show builds itself once the catalogue can be fetched again.
    if (online && !m_wasOnline && !m_init && !m_retrying) {
        // The retry starts by itself here, so the popup asking the user to start it is closed
        // first.
        if (auto* popup = tryAgainFetchPopup.Get()) popup->gameObject().SetActive(false);
        StartRoutine(retryFetch());
    }
    m_wasOnline = online;
}

// The hub counts as free when neither the logout nor the landing screen, no game page and no
// screenshot viewer is showing. Deep links wait for this so that they don't open over another
// screen.
bool hubScreen::IsHubFree() const {
    if (auto* navigation = mainMenu::Instance()) {
        for (auto* screen : {navigation->LogoutScreen(), navigation->LandingScreen()})
            if (screen && screen->activeInHierarchy()) return false;
    }
    for (auto* page : {screenGameTemplatePortrait.Get(), screenGameTemplateLandscape.Get()})
        if (page && page->IsActiveAndEnabled()) return false;
    for (auto* viewer : {screenGameScreenshotsTemplatePortrait.Get(),
                         screenGameScreenshotsTemplateLandscape.Get()})
        if (viewer && viewer->IsActiveAndEnabled()) return false;
    return true;
}

// Handles at most one link per frame, a game before an FAQ. An opened game page makes the hub
// busy, so an FAQ waiting behind it is shown only after that page closes.
void hubScreen::RunPendingDeepLinkActions() {
    if (!m_pendingOpenGame.empty() && IsHubFree()) {
        Debug("Processing pending DeepLink; opening pending game...");
        if (!OpenGame(m_pendingOpenGame, false))
            Error("Failed to open pending game " + m_pendingOpenGame);
        // Cleared even after a failed opening; otherwise an unknown game would be tried and logged
        // on every frame.
        m_pendingOpenGame.clear();
    } else if (!m_pendingShowFaq.empty() && IsHubFree()) {
        Debug("Processing pending DeepLink; showing pending FAQ...");
        if (auto* analytics = AnalyticsManager::Instance()) {
            show_game_faq event;
            event.game = m_pendingShowFaq;
            event.is_user_validated = runtime().Require<UserStatus>().IsUserValidated() ? 1 : 0;
            analytics->EmitEvent(std::move(event));
        }
        if (!runtime().Require<SupportArticles>().ShowFAQByPublishId(m_pendingShowFaq))
            Error("Support desk not available: FAQ " + m_pendingShowFaq + " not shown");
        m_pendingShowFaq.clear();
    }
}

// --- version check

void hubScreen::DoVersionCheck() {
    // Compares the required version with the installed one, number by number from the left, and
    // the first difference decides. Required "1.10.0" against installed "1.9.5" asks for an update
    // because 10 is greater than 9, which a plain text comparison would get the other way round.
    if (!zirivaDadoSystem::Instance()) return;
    const auto required = zirivaDadoSystem::GetRemoteConfigString(kRequiredVersionKey);
    if (required.empty()) return;
    const auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            const auto dot = text.find('.', start);
            // After the last dot `dot` is npos, and substr limits the huge length to the rest of
            // the text. "1.2." gives "1", "2" and an empty part, which parse then rejects.
            parts.push_back(text.substr(start, dot - start));
            if (dot == std::string::npos) return parts;
            start = dot + 1;
        }
    };
    const auto want = split(required);
    const auto have = split(AppVersionOf(*this));
    // Versions of different length are not compared: "2.1" against "2.1.0" shows the error dialog
    // once and ends the check.
    if (want.size() != have.size()) {
        ShowErrorDialogIfNotSilent(Translate(VERSION_CHECK_ERROR_TITLE),
                                   Translate(VERSION_CHECK_ERROR_INFO), "OK", nullptr, false);
        return;
    }
    const auto parse = [](const std::string& text, long long& out) {
        // Eighteen digits always fit in a long long, so the sum below cannot overflow. "12" is
        // built up as 1, then 1 * 10 + 2.
        if (text.empty() || text.size() > 18) return false;
        out = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    // All parts are parsed before any is compared, so a required "9.0.x" abandons the check even
    // though its first number might have settled it.
    std::vector<std::pair<long long, long long>> components;
    for (size_t i = 0; i < want.size(); ++i) {
        long long w = 0, h = 0;
        if (!parse(want[i], w) || !parse(have[i], h)) {
            Warning("Version check abandoned: " + required + " / " + AppVersionOf(*this));
            return;
        }
        components.emplace_back(w, h);
    }
    for (const auto& [w, h] : components) {
        if (w == h) continue;
        if (w > h) {
            // The final true makes the dialog return after each press, so the user stays at the
            // update prompt even after coming back from the store.
            ShowErrorDialogIfNotSilent(
                Translate(UPDATE_NEW_VERSION_TITLE), Translate(UPDATE_NEW_VERSION_INFO),
                Translate(UPDATE_NEW_VERSION_ACTION),
                Engine::BindWeak(*this, [this] { OnUpdatePressed(); }), true);
            return;
        }
        // A smaller required number means the installed version is newer, and later parts no
        // longer matter: required "1.4.9" against installed "1.5.0" passes at the second part.
        break;
    }
    Debug("Version check passed");
}

// Shows one dialog and runs `action` on its button. With `repeat` it then shows the same dialog
// again, for as long as the hub lives, since the weak binding does nothing once the hub has gone.
void hubScreen::ShowErrorDialogIfNotSilent(const std::string& title, const std::string& message,
                                           const std::string& button, Action action, bool repeat) {
    // "OK" stands for the default button and is replaced by its translation; other texts are
    // expected to be translated by the caller.
    const auto shownButton = button == "OK" ? Translate(SHOW_ERROR_DIALOG_DEFAULT_ACTION) : button;
    auto again = Engine::BindWeak(*this, [this, title, message, shownButton, action] {
        ShowErrorDialogIfNotSilent(title, message, shownButton, action, true);
    });
    ShowAlert({title, message, shownButton}, [action, repeat, again]() mutable {
        // The action comes first, so the store is opened before the dialog is put up again.
        if (action) action();
        if (repeat) again();
    });
}

void hubScreen::OnUpdatePressed() {
    const auto url = zirivaDadoSystem::GetRemoteConfigString(kUpdateUrlKey);
    // An empty setting opens nothing. The update dialog still returns, because its repetition does
    // not depend on this method's outcome.
    if (url.empty()) {
        Warning("App Store update URL is null or empty string");
        return;
    }
    OpenUrl(url);
}

// Registers the hub, the internet image and the carousel's components under the names by which
// they can be looked up; the names passed here have to match those lookups.
void RegisterCatalogueComponents(Engine::ComponentRegistry& registry) {
    registry.Register<hubScreen>("hubScreen");
    registry.Register<InternetImage>("InternetImage");
    RegisterCarouselComponents(registry);
}

}  // namespace Vantor
