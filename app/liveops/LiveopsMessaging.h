#pragma once
// The LiveOps messaging engine: fetches the posts of an inbox index (at most five downloads at
// once), serves them from a disk cache while the cached copy is current, filters and sorts them,
// keeps read marks and the unread count, and shows cross-promotion placements in a web view.
//
// Threading: main thread only. Work runs as routines on the host component given to the
// constructor; FetchMessages returns a routine for the caller to run on its own host.
// Lifetime: the host must outlive this object's routines (destroying the host stops them).

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/liveops/FetchCallbackHandler.h"
#include "app/liveops/MessagingEnvironment.h"
#include "app/liveops/Records.h"
#include "app/liveops/RichInboxFetchOptions.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Expected.h"
#include "platform/engine/core/Routine.h"

namespace Vantor::Engine {
class Component;
class WebView;
}  // namespace Vantor::Engine

namespace Vantor::Dadadez::Messaging {

using PostList = std::vector<std::shared_ptr<RichInboxPost>>;

class LiveopsMessaging {
  public:
    static constexpr int m_unusedPostExpiryDays = 7;
    static constexpr int m_unusedImageExpiryDays = 30;
    static constexpr unsigned m_maxConcurrentRequests = 5;
    static constexpr const char* m_readMessagesKey = "zediziv_read_messages";
    static constexpr const char* TagFeaturePost = "Feature";

    LiveopsMessaging(Engine::Component* host, MessagingEnvironment environment);
    ~LiveopsMessaging();
    LiveopsMessaging(const LiveopsMessaging&) = delete;
    LiveopsMessaging& operator=(const LiveopsMessaging&) = delete;

    // The persistent data folder + "/LiveopsMessaging/Posts/".
    std::string m_postCacheDir() const;
    std::string ImageCacheDir() const;

    int UnreadMessagesCount() const { return m_unreadMessagesCount; }
    Engine::Event<int> OnUnreadCountChanged;

    // A routine for the caller to run; `onResults` gets the sorted posts to show.
    Engine::Routine FetchMessages(FetchCallbackHandler::ResultsCallback onResults,
                                  std::shared_ptr<RichInboxIndex> index,
                                  std::shared_ptr<RichInboxFetchOptions> options);
    void MarkMessageAsRead(RichInboxPost& post);
    void SetUnreadMessageCount(std::shared_ptr<RichInboxIndex> index);
    bool IsFetching() const { return m_isFetching; }

    // The standing options, used by placements between fetches.
    void SetOptions(std::shared_ptr<RichInboxFetchOptions> options);
    const RichInboxFetchOptions& Options() const { return *m_options; }

    // Placements.
    bool ShowPlacement(const std::string& id, const std::function<std::string()>& getRemoteValue);
    void LoadPlacements(const std::function<std::string()>& getRemoteValue);
    PlacementInstance* CheckPlacement(const std::string& id);
    PlacementInstance* GetPlacement(const std::string& id);
    bool TestPlacement(PlacementInstance& placementInstance);
    const Content* GetCurrentContent() const;
    bool CheckConditions(const std::vector<Condition>& conditions,
                         const PlacementInstance* placementInstance, int currentTime,
                         int timeStampLastShown, int realtimeSinceStartup, int timesTriggered,
                         int timesTriggeredBoot);
    const std::set<std::string>& GetGames();
    bool HasGameInstalled(const std::string& gameName);
    int GetRandomPercentile();
    void ResetPlacementKeys();
    std::string AddVendorId(const std::string& url) const;
    bool m_isAdShowing = false;
    bool PlacementsLoaded() const { return m_rcInit; }

    // Routines (public so tests and the owner can drive them).
    Engine::Routine CleanupCache(std::string cacheDir, int unusedCacheExpiryDays);

    // Filters, sort and version conversion as plain functions of the current options.
    PostList FilterPosts(const PostList& posts) const;
    static PostList SortPosts(PostList posts);
    bool AppVersionFilterPassed(const std::string& filterCondition) const;
    // Dotted integers, weighted 1, 1000, 1000², ... from the last part; "INVALID_ARGUMENT" when
    // a part does not parse.
    static Engine::Expected<int> ConvertAppVersionToNumber(const std::string& version);

  private:
    struct FetchState;
    std::shared_ptr<RichInboxIndex> ParseIndex(std::shared_ptr<RichInboxIndex> index);
    Engine::Routine FetchJson(RichInboxIndexEntry entry, std::shared_ptr<FetchState> state);
    std::shared_ptr<RichInboxPost> GetPostCache(const RichInboxIndexEntry& entry);
    void SetPostCache(const RichInboxIndexEntry& entry, RichInboxPost& post);
    // The post's file in the cache folder; "INVALID_PATH" for a name that is empty or leads out.
    Engine::Expected<std::string> CachePath(const RichInboxIndexEntry& entry) const;
    std::set<std::string> ReadMarks() const;
    void SetUnreadCount(int count);
    int GetValue(Condition::Value value);
    void ShowCustomInterstitial(const std::string& adUrl, const std::string& clickUrl,
                                const std::string& placement, const Content& content);
    void CustomInterstitialEnded();
    void CloseWebView();
    void DetectGames();

    Engine::Component* m_host;
    MessagingEnvironment m_env;
    std::shared_ptr<RichInboxFetchOptions> m_options;
    struct ParsedVersion {
        std::string text;
        bool parsed = false;
        Engine::Expected<int> number;
    };
    mutable ParsedVersion m_ownVersion;
    bool m_isFetching = false;
    std::deque<std::shared_ptr<FetchCallbackHandler>> m_callbackQueue;
    int m_unreadMessagesCount = 0;

    int m_showPlacementIndex = 0;
    int m_timeStampLastShown = 0;
    int m_timesTriggerCooldown = 0;
    int m_timesTriggerDaily = 0;
    const std::string m_timeStampLastShownKey = "interstitialTimeStampLastShown";
    const std::string m_timesTriggerCooldownKey = "timesTriggeredCooldown";
    const std::string m_timesTriggerDailyKey = "timesTriggeredDaily";
    const std::string m_placementInstanceKey = "placement";
    const std::string m_placementKeyList = "listPlacements";
    PlacementInstance* m_showPlacement = nullptr;
    bool m_rcInit = false;
    std::map<std::string, PlacementInstance> m_placementInstances;
    std::set<std::string> m_games;
    ZADPlacement m_zadJson;
    bool m_cacheGamesValid = false;
    int s_randomPercentile = -1;
    std::unique_ptr<Engine::WebView> m_webView;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
    // The interstitial's messages and load failure, detached with this object or the next view.
    Engine::Subscriptions m_webViewListening;
};

}  // namespace Vantor::Dadadez::Messaging
