#pragma once
// The hub controller: owner of the catalogue index and of the media caches (textures by address,
// progressive video files), builder of the feature strip, opener of game pages, handler of the
// hub's deep links and push-message links, and the access point of the hub's screens.
//
// Threading: main thread only, except RunOnMainThread (any thread) and the download list and
// request list, each guarded by its own lock (never both at once).
// Lifetime: one per hub scene; destroying it aborts every video request still in flight.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/gamepage/GamePageHost.h"
#include "app/games/CatalogueExtensions.h"
#include "app/games/CatalogueRecords.h"
#include "app/games/ImageCache.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/ui/CanvasGroup.h"

namespace Vantor::Engine {
class Device;
class VideoPlayer;
class WebRequest;
class Scene;
enum class LoadSceneMode;
}  // namespace Vantor::Engine

namespace Vantor::Widgets {
class Label;
}

namespace Vantor {

class CarouselContainer;
class featureSetup;
class popupInfoScreen;
class screenGame;
class screenGameScreenshots;
class videoStream;
class AsyncFileReader;

// One video file being downloaded (or with a failed download waiting to restart).
struct InfoDownloader {
    std::string fileName;  // relative to the cache root, beginning with a separator
    std::string url;
    int64_t bytesReceived = 0;
    int64_t totalBytes = 0;
    int64_t offset = 0;
    bool error = false;
    bool init = false;
    bool pendingRetry = false;
    int failures = 0;    // failed attempts in a row
    double retryAt = 0;  // unscaled game time before which no retry starts
};

class hubScreen : public Engine::Component, public ImageCache, public GamePageHost {
  public:
    using CacheTexture = Vantor::CacheTexture;
    using InfoDownloader = Vantor::InfoDownloader;
    using ObjectRef = Engine::Ref<Engine::GameObject>;
    using Action = std::function<void()>;

    static constexpr int kTargetFrameRate = 60;
    static constexpr int kMaxFeaturings = 4;
    static constexpr float kNotificationPermissionDelay = 2.0f;
    // How long a retry waits for fetched values to become active.
    static constexpr double kActivationWaitSeconds = 3.0;
    static constexpr const char* kScreenName = "corvane";
    static constexpr const char* kCategoryPrefix = "game_info_screen_page/";
    static constexpr const char* kIndexKey = "vozedo_index";
    static constexpr const char* kRequiredVersionKey = "required_app_version";
    static constexpr const char* kUpdateUrlKey = "app_store_update_url";

    hubScreen();
    ~hubScreen() override;

    static void Describe(Engine::FieldSet<hubScreen>& f);
    static hubScreen* Instance();

    // --- set in the scene
    Engine::Ref<CarouselContainer> m_carouselContainer;
    ObjectRef hubPanel;
    ObjectRef popupSurvey;
    ObjectRef spinningWheel;
    ObjectRef hubProfileButton;
    ObjectRef friendsScreen, socialProfileScreen, bottomBarScreen;
    Engine::Ref<screenGame> screenGameTemplateLandscape, screenGameTemplatePortrait;
    Engine::Ref<screenGameScreenshots> screenGameScreenshotsTemplateLandscape,
        screenGameScreenshotsTemplatePortrait;
    Engine::Ref<featureSetup> featureObject;
    ObjectRef navigationDotObject;
    ObjectRef scrollHub;
    Engine::Ref<popupInfoScreen> tryAgainFetchPopup;
    ObjectRef loadingScreen;
    // Shown while the phone has no connection: the hub runs from its caches meanwhile.
    ObjectRef offlineNotice;
    Engine::Term UPDATE_NEW_VERSION_TITLE, UPDATE_NEW_VERSION_INFO, UPDATE_NEW_VERSION_ACTION,
        VERSION_CHECK_ERROR_TITLE, VERSION_CHECK_ERROR_INFO, FETCH_TRY_AGAIN_TITLE,
        FETCH_TRY_AGAIN_INFO, FETCH_TRY_AGAIN_ACTION, SHOW_ERROR_DIALOG_DEFAULT_ACTION;
    // The render target of the first feature video; further items get copies.
    Engine::TexturePtr renderTextureFeature;

    // --- state other screens read
    bool GetInit() const { return m_init; }
    const Index& GetIndex() const { return m_index; }
    Engine::GameObject* GetCanvas() const override { return m_canvas; }
    const std::string& GetCachePath() const { return m_pathCache; }
    // The group of `hubPanel` (of the hub itself when the scene has no panel); set once awake.
    const Engine::CanvasGroup& MainCanvasGroup() const { return *m_mainCanvasGroup; }
    const std::vector<std::string>& QueuedDeepLinks() const { return m_queuedDeepLink; }
    const std::string& PendingOpenGame() const { return m_pendingOpenGame; }
    const std::string& PendingShowFaq() const { return m_pendingShowFaq; }
    const std::vector<Engine::Ref<videoStream>>& Videos() const { return m_videos; }
    void SetScrollSnap(Engine::Component* snap) { m_scrollSnap = snap; }
    // Asks the profile button (any ProfileButton on `hubProfileButton`) to re-read its state.
    void RefreshProfileButton() override;
    // No video to show: the player stops, forgets its file and its picture (reused pages).
    using GamePageHost::ClearVideo;

    // --- hub operations
    bool test_json();
    Engine::Routine retryFetch();
    Engine::Routine InitHubOnceFetched();
    void InitHub();
    // False (logged) when no game has that id.
    bool OpenGame(const std::string& id, bool animate);
    screenGame* GetGameScreenActive() const;
    void HideElement() override;
    void ShowElement() override;
    void DisableInput() override;
    void EnableInput() override;
    void DisableVideos() override;
    void ShowSpinningWheel(bool show);
    bool IsSpinningWheelActive() const;
    void SetupPopupEnabled(bool set) { m_isPopupEnabled = set; }
    bool IsPopupEnabled() const override { return m_isPopupEnabled; }
    // The category label of a game: the localised category entry, else the key itself.
    static std::string CategoryLabel(const Game& game);

    // --- deep links and push messages
    void EnqueueDeepLink(const std::string& url);
    void ProcessQueuedDeepLinks();
    // 0 unprocessed, 1 processed, 2 keep for later.
    int ProcessDeepLink(const std::string& url);
    void OnPushMessageReceived(const std::string& messageId,
                               const std::map<std::string, std::string>& data, bool opened);
    void OnPushTokenReceived(const std::string& token);

    // --- version check
    void DoVersionCheck();
    void OnUpdatePressed();

    // --- caches
    std::shared_ptr<CacheTexture> DownloadAndCacheImage(const std::string& url) override;
    void FreeCacheImage(const std::string& url) override;
    std::weak_ptr<void> CacheAlive() const override { return AliveToken(); }
    void SetupVideoPlayer(Engine::VideoPlayer& player, const std::string& key);
    void PlayCachedVideo(Engine::VideoPlayer& player, const std::string& url) override {
        SetupVideoPlayer(player, createLocalhostUrlVideo(url));
    }
    screenGameScreenshots* ScreenshotsViewer(bool portrait) const override;
    int64_t GetBytesReceived(const std::string& path) override;
    void RunOnMainThread(Action action);
    static std::string createLocalhostUrlVideo(const std::string& url);
    // The cache file of an address, or empty when its path may not be stored.
    std::filesystem::path CacheFileFor(const std::string& url) const;
    size_t CachedImageCount() const { return m_cache.size(); }
    size_t PendingDownloadCount();
    // Sets the cache root before the hub is built (tests; the hub sets it itself otherwise).
    void SetCachePath(std::string root) { m_pathCache = std::move(root); }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void ShowConnectionState();
    struct VideoKey {
        std::string localPath;
        std::string url;
    };
    static bool ParseVideoKey(const std::string& key, VideoKey& out);

    void OnSceneLoaded();
    Engine::Routine RequestNotificationPermissionsAfter(float seconds);
    void RegisterDeepLinkHandler();
    void UnregisterDeepLinkHandler();
    Engine::CanvasGroup& TakeMainCanvasGroup();
    void UnpauseHub();
    void SetupFeatureObjects();
    void SetupFeaturingItem(featureSetup& item, const Featuring& featuring,
                            Engine::TexturePtr target);
    void FillGamePage(screenGame& page, const Game& game);
    void ConnectFeatureStrip(Engine::GameObject& firstItem,
                             const std::vector<Engine::GameObject*>& dotCopies);
    void SetupScreenshot(screenGame& page, Engine::GameObject& shot, const std::string& url,
                         int index);
    bool IsHubFree() const;
    void RunPendingDeepLinkActions();
    int ProcessGameLink(const std::string& id);
    void CloseAllPages();
    void ShowErrorDialogIfNotSilent(const std::string& title, const std::string& message,
                                    const std::string& button, Action action, bool repeat);
    std::string Translate(const Engine::Term& term) const;
    void ReportScreen() const;

    void DrainActions();
    void DecodePendingLoads();
    void StartDiskLoad(const std::shared_ptr<CacheTexture>& entry,
                       const std::filesystem::path& file);
    Engine::Routine DownloadImage(std::shared_ptr<CacheTexture> entry, std::filesystem::path file);
    void RefetchDamagedImage(const std::shared_ptr<CacheTexture>& entry);
    // The wait before a failed video download is tried again, after `failures` in a row.
    static double RetryDelaySeconds(int failures);
    void RetryMissingImages();
    void DropReference(const std::shared_ptr<CacheTexture>& entry);
    Engine::Routine GetAssetBundle(std::shared_ptr<InfoDownloader> info);
    void StartDownload(const std::shared_ptr<InfoDownloader>& info);
    void RemovePendingRequest(const std::shared_ptr<Engine::WebRequest>& request);

    // --- catalogue and build state
    Index m_index;
    Engine::CanvasGroup* m_mainCanvasGroup = nullptr;
    // The device whose deep-link notification the hub listens to.
    Engine::Subscription m_deepLinks;  // the device's deep links, while the hub handles them
    Engine::GameObject* m_canvas = nullptr;
    Engine::Component* m_scrollSnap = nullptr;
    std::vector<Engine::Ref<videoStream>> m_videos;
    std::vector<bool> m_videos_state;
    std::vector<Engine::Ref<Engine::GameObject>> m_featureCopies;
    bool m_init = false;
    bool m_wasOnline = true;
    bool m_retrying = false;
    bool m_indexRead = false;
    std::vector<std::string> m_queuedDeepLink;
    std::string m_pendingOpenGame;
    std::string m_pendingShowFaq;
    bool m_isPopupEnabled = false;
    bool m_firstPopup = false;
    Engine::Subscription m_sceneLoads, m_pushToken, m_pushMessage;
    bool m_registeredInstance = false;

    // --- caches
    std::string m_pathCache;
    std::map<std::string, std::shared_ptr<CacheTexture>> m_cache;
    std::vector<std::shared_ptr<CacheTexture>> pendingLoads;
    std::mutex m_downloaderLock;
    std::vector<std::shared_ptr<InfoDownloader>> _downloaderList;
    std::mutex m_requestsLock;
    std::vector<std::shared_ptr<Engine::WebRequest>> m_pendingRequests;
    std::mutex m_backlogLock;
    std::vector<Action> _backlog;
    std::vector<Action> _actions;
    std::atomic<bool> _queued{false};
    bool m_destroyObject = false;
    std::unique_ptr<AsyncFileReader> m_reader;

    static Engine::Ref<hubScreen> s_instance;
};

// Makes the catalogue's components available to scene files.
void RegisterCatalogueComponents(
    Engine::ComponentRegistry& registry = Engine::ComponentRegistry::Global());

}  // namespace Vantor
