#pragma once
// The app's side of the LiveOps inbox: owns the one messaging engine, tells it who and where the
// user is (reliable time, country, language, played days, vendor id, platform), fetches the
// inbox index named in remote configuration, keeps the unread count the badges show, opens post
// buttons, reports inbox and cross-promotion analytics, and shows placements by id.
//
// Refreshes: each remote-configuration fetch (the count, then a fetch delivered to the inbox
// popup of the current orientation) and each opening of the popup. The manager keeps its object
// across scene loads, so the sign-in scene's popups and the hub share it.
//
// Threading: main thread only; work runs as routines hosted by this component.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/liveops/LiveopsMessaging.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Failure.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/services/SystemLocale.h"

namespace Vantor {

namespace Messaging = Dadadez::Messaging;

enum class InboxInteractionType { message_read = 0, button_click = 1 };
const char* ToString(InboxInteractionType type);

// The system language as the inbox's translations name languages: lower case, "-" for "_",
// Spanish split into Spain and Latin America, Chinese into its scripts.
std::string MapLanguageCode(std::string systemLanguage);
// The device's locale as a system language for MapLanguageCode: the app system's language, with
// the region kept for Spanish outside Spain ("es_MX") and Chinese by its script ("zh_tw").
std::string InboxSystemLanguage(const Engine::SystemLocale& locale);

class NetworkEffectsManager : public Engine::Component {
  public:
    using PostList = Messaging::PostList;
    using ResultsCallback = std::function<void(const PostList& posts)>;
    // Why a fetch gave no posts: "TIMEOUT" ("timed out") or "NO_INDEX" ("unable to retrieve
    // remote config index").
    using FailedCallback = std::function<void(const Engine::Failure& failure)>;

    static constexpr const char* m_defaultIndexKey = "zuza_index";
    static constexpr const char* m_defaultIndexKeyDebug = "zuza_index_debug";
    static constexpr const char* PlacementsKey = "zad_placements";

    std::string remoteConfigIndexKey = m_defaultIndexKey;
    float fetchDataTimeout = 30;

    static void Describe(Engine::FieldSet<NetworkEffectsManager>& f) {
        f.Field("remoteConfigIndexKey", &NetworkEffectsManager::remoteConfigIndexKey)
            .Field("fetchDataTimeout", &NetworkEffectsManager::fetchDataTimeout);
    }

    static NetworkEffectsManager* Instance();

    int UnreadCount() const;
    Engine::Event<int> OnUnreadCountChanged;
    Messaging::LiveopsMessaging* LiveopsMessaging() const { return m_liveopsMessaging.get(); }

    void MarkRead(Messaging::RichInboxPost& post);
    void FetchInboxMessages(ResultsCallback onResults, FailedCallback onFetchFailed);
    void ButtonClickURLOpen(const Messaging::RichInboxPost& post, const std::string& url);
    bool TryShowInterstitial(const std::string& id);

    static void EmitAnalytics(InboxInteractionType type, const Messaging::RichInboxPost& post,
                              const std::string& buttonUrl);
    static void CrossPromoPresent(const std::string& campaignId, const std::string& gamePromoted,
                                  const std::string& promoPlacement,
                                  const std::string& sub_placement, int sessionCounter);
    static void CrossPromoClick(const std::string& campaignId, const std::string& gamePromoted,
                                const std::string& promoPlacement, const std::string& sub_placement,
                                int sessionCounter);
    static void CrossPromoError(const std::string& error, const std::string& campaignId,
                                const std::string& gamePromoted, const std::string& promoPlacement,
                                const std::string& sub_placement, int sessionCounter);

    static std::string GetLanguageCode(const Engine::Runtime& runtime);
    static std::optional<std::string> GetCountryCode();
    // The reliable clock's Unix seconds; 0 without a reliable clock.
    static int GetReliableUtcTimeSeconds();

    // Reads the index document from remote configuration; null (with a warning) when there is
    // none usable.
    std::shared_ptr<Messaging::RichInboxIndex> ReadIndex() const;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    Engine::Routine FetchRoutine(ResultsCallback onResults, FailedCallback onFetchFailed);
    std::shared_ptr<Messaging::RichInboxFetchOptions> InboxOptions(FailedCallback onFetchFailed);
    std::shared_ptr<Messaging::RichInboxFetchOptions> StandingOptions() const;
    void OnRemoteConfigFetched();
    Messaging::Platform CurrentPlatform() const;

    std::unique_ptr<Messaging::LiveopsMessaging> m_liveopsMessaging;
    bool m_duplicate = false;
    Engine::Subscriptions m_listening;     // the messaging's unread count, passed on
    Engine::Subscription m_configFetches;  // every remote configuration fetch
};

}  // namespace Vantor
