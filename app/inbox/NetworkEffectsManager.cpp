/*
 * Feeds the inbox with posts: it reads the post index from remote configuration, has
 * LiveopsMessaging turn it into posts, and hands those or a failure to the caller. One instance
 * claims the singleton in Awake and owns the messaging object; a duplicate is flagged and stays
 * idle. Each finished configuration fetch updates the unread count and then pushes fresh posts to
 * the popup. The rest serves those fetches: options with the player's platform, country, language
 * and time, the opening of button addresses, and the analytics records for readings, clicks and
 * cross promotion.
 */
#include "app/inbox/NetworkEffectsManager.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppDependencies.h"
#include "app/core/AppServices.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/inbox/InboxPopupScreen.h"
#include "app/liveops/DocumentReaders.h"
#include "app/liveops/UrlParams.h"
#include "app/time/ReliableTimeManager.h"
#include "platform/backend/App.h"
#include "platform/backend/RemoteConfig.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Singleton.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Weak.h"
#include "platform/engine/services/DeviceKit.h"

namespace Vantor {

namespace {

// Claimed in Awake and released in OnDestroy, by the same object; other code reaches it through
// Instance.
Engine::Ref<NetworkEffectsManager> s_instance;

// Given to callers both when the index cannot be read and when this manager has no messaging
// object.
const Engine::Failure kNoIndex{"NO_INDEX", "unable to retrieve remote config index"};

NetworkEffectsManager* Live() {
    return Engine::LiveInstance(s_instance);
}

// Null when no backend app is provided, so each caller has to test it.
Backend::RemoteConfig* RemoteConfigService() {
    auto* app = Engine::Runtime::FindProvided<Backend::App>();
    return app ? &app->GetRemoteConfig() : nullptr;
}

const char* SourceName(Backend::ValueSource source) {
    switch (source) {
        case Backend::ValueSource::StaticValue:
            return "Static";
        case Backend::ValueSource::DefaultValue:
            return "Default";
        case Backend::ValueSource::RemoteValue:
            return "Remote";
    }
    // Reached only by a value outside the enumerators; the name is used for logging alone.
    return "Static";
}

// The object's address as text, enough to tell two instances apart in the duplicate warning.
std::string Id(const void* component) {
    std::ostringstream text;
    text << component;
    return text.str();
}

// The network-corrected clock when it has an answer, else the device's; real time from the
// engine.
class ReliableMessagingClock final : public Messaging::MessagingClock {
  public:
    int UtcNowSeconds() const override {
        // Looked up on every call, so the messaging moves to the corrected clock once that manager
        // exists, without its environment being rebuilt.
        if (const auto* time = ReliableTimeManager::Instance()) return time->GetTimeEpoch();
        return m_device.UtcNowSeconds();
    }
    double RealtimeSinceStartup() const override { return Engine::Time::realtimeSinceStartup(); }

  private:
    Messaging::SystemMessagingClock m_device;
};

// Takes any record type and passes it on with that type intact; without an analytics manager the
// record is dropped.
void Emit(auto record) {
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(record));
}

std::int32_t VendorScope() {
    const auto* system = zirivaDadoSystem::Instance();
    return system ? system->GetVendorIdScope() : 0;
}

// The version the posts' version filters judge: the store's version of the app, else the app
// system's own.
std::string InboxAppVersion(const AppSettings& settings) {
    return settings.appStoreVersion.empty() ? zirivaDadoSystem::GetVersionNumber()
                                            : settings.appStoreVersion;
}

}  // namespace

const char* ToString(InboxInteractionType type) {
    return type == InboxInteractionType::button_click ? "button_click" : "message_read";
}

// Brings a language code to the form the posts use. Case and separators are evened out first, as
// the comparisons expect lower case and dashes: "es_MX" becomes "es-mx" and then "es-419", "zh_TW"
// becomes "zh-hant", and "pt_BR" leaves as "pt-br". Any Spanish code with a region maps to
// "es-419", so a caller that means Spain must pass the bare "es", as InboxSystemLanguage does.
std::string MapLanguageCode(std::string language) {
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::replace(language.begin(), language.end(), '_', '-');
    if (language == "es") return "es-es";
    if (language.starts_with("es-")) return "es-419";
    if (language == "zh" || language == "zh-cn") return "zh-hans";
    if (language == "zh-tw") return "zh-hant";
    return language;
}

NetworkEffectsManager* NetworkEffectsManager::Instance() {
    return Live();
}

void NetworkEffectsManager::Awake() {
    if (auto* live = Live(); live && live != this) {
        Engine::Log::Warning(
            "[ZAD+] There should only be one instance of NetworkEffectsManager! "
            "this=" +
            Id(this) + ", Instance=" + Id(live));
    }
    if (!Engine::ClaimSingleton(*this, s_instance)) {
        // Start, OnDestroy and FetchInboxMessages check this flag, so a second instance neither
        // subscribes nor releases the claim of the first. Its messaging object is never made, and
        // the methods that use one must allow for null.
        m_duplicate = true;
        return;
    }
    // The environment is completed before the messaging object is built from it; the clock and the
    // version replace what the device kit supplied.
    auto environment = Messaging::MessagingEnvironment::FromDeviceKit();
    environment.clock = std::make_shared<ReliableMessagingClock>();
    environment.appVersion = InboxAppVersion(AppServices::Of(*this).appSettings);
    // Without GameLinks the device kit's own answer stays in place. The pointer is captured
    // plainly, so that service has to live as long as the messaging object.
    if (const auto* links = runtime().Find<GameLinks>())
        environment.isAppInstalled = [links](const std::string& package) {
            return links->IsAppInstalled(package);
        };
    m_liveopsMessaging = std::make_unique<Messaging::LiveopsMessaging>(this, environment);
    m_liveopsMessaging->SetOptions(StandingOptions());
    // Passes the count on through this manager's own event, so badges subscribe here and need not
    // know the messaging object.
    m_listening += m_liveopsMessaging->OnUnreadCountChanged.Add(
        [this](int count) { OnUnreadCountChanged.Invoke(count); });
}

void NetworkEffectsManager::Start() {
    if (m_duplicate) return;
    // The event is static and outlives this object, so the subscription is kept and then reset in
    // OnDestroy; the handler captures a plain this.
    m_configFetches =
        zirivaDadoSystem::OnRemoteConfigFetch.Add([this] { OnRemoteConfigFetched(); });
    // A phone without a connection fetches nothing: the badge counts the posts of the index an
    // earlier run kept, and the popup shows the posts kept with it.
    if (!AppServices::IsOnline(*this) && m_liveopsMessaging)
        if (auto index = ReadIndex()) m_liveopsMessaging->SetUnreadMessageCount(index);
}

void NetworkEffectsManager::OnDestroy() {
    // A duplicate must leave before the release below, as the claim belongs to the other instance.
    if (m_duplicate) return;
    Engine::ReleaseSingleton(*this, s_instance);
    // The order matters: first no new fetch can be triggered, then the running ones stop, and only
    // then does the messaging object go, because FetchRoutine may be suspended inside a call on
    // it.
    m_configFetches.Reset();
    StopAllRoutines();
    m_listening.Reset();
    m_liveopsMessaging.reset();
}

// Zero when there is no messaging object, which hides the badge.
int NetworkEffectsManager::UnreadCount() const {
    return m_liveopsMessaging ? m_liveopsMessaging->UnreadMessagesCount() : 0;
}

void NetworkEffectsManager::MarkRead(Messaging::RichInboxPost& post) {
    if (m_liveopsMessaging) m_liveopsMessaging->MarkMessageAsRead(post);
}

// Falls back to Android when no device service is present.
Messaging::Platform NetworkEffectsManager::CurrentPlatform() const {
    const auto* device = runtime().Find<Engine::Device>();
    return device ? device->Platform() : Messaging::Platform::Android;
}

// The options every use of the messaging shares. Awake installs one set as the standing options,
// and InboxOptions builds on another; each call makes a new object, so changing one does not alter
// the other.
std::shared_ptr<Messaging::RichInboxFetchOptions> NetworkEffectsManager::StandingOptions() const {
    auto options = std::make_shared<Messaging::RichInboxFetchOptions>(30.0f);
    // Played day and vendor id are read when asked for, not now, so values that become known after
    // Awake are still picked up. Until then they are 0 and an empty string.
    options->SetGetPlayedDay([] {
        const auto* system = zirivaDadoSystem::Instance();
        return system ? system->GetRollingPlayedDay() : 0;
    });
    options->SetGetVendorId([] {
        const auto* system = zirivaDadoSystem::Instance();
        return system && system->GetVendorId() ? *system->GetVendorId() : std::string();
    });
    // These handlers are static functions with no manager bound to them, so they do not depend on
    // this object's life.
    options->SetSendCrossPromoPresentAnalytic(&CrossPromoPresent);
    options->SetSendCrossPromoClickAnalytic(&CrossPromoClick);
    options->SetSendCrossPromoErrorAnalytic(&CrossPromoError);
    options->SetPlatform(CurrentPlatform());
    return options;
}

// Adds to the standing options what belongs to a single fetch; time, country and language are
// taken at the moment of the call, so a changed device language applies from the next fetch.
std::shared_ptr<Messaging::RichInboxFetchOptions> NetworkEffectsManager::InboxOptions(
    FailedCallback onFetchFailed) {
    auto options = StandingOptions();
    options->SetTimeout(fetchDataTimeout);
    // A timeout reaches the caller through the same callback as other failures, told apart by its
    // code.
    options->SetOnTimeout([onFetchFailed] {
        if (onFetchFailed) onFetchFailed({"TIMEOUT", "timed out"});
    });
    // Opening the address is left to ButtonClickURLOpen, which reports the click and adds the
    // vendor id first.
    options->SetHandleOpenUrl(false);
    options->SetOnButtonClick(
        Engine::BindWeak(*this, [this](const Messaging::RichInboxPost& post,
                                       const std::string& url) { ButtonClickURLOpen(post, url); }));
    options->SetUtcTimeSeconds(GetReliableUtcTimeSeconds());
    options->SetCountryCode(GetCountryCode());
    options->SetLanguageCode(GetLanguageCode(runtime()));
    return options;
}

// Returns the parsed index, or null with a log line for each reason. A key set on the component
// wins over the default one.
std::shared_ptr<Messaging::RichInboxIndex> NetworkEffectsManager::ReadIndex() const {
    const std::string key = remoteConfigIndexKey.empty() ? m_defaultIndexKey : remoteConfigIndexKey;
    Engine::Log::Debug("[ZAD+] Attempting to fetch remote config index: " + key);
    auto* service = RemoteConfigService();
    if (!service) {
        Engine::Log::Warning("[ZAD+] Failed to fetch index: no remote configuration service");
        return nullptr;
    }
    const auto value = service->GetValue(key);
    // Only a value that came from the backend counts. A default or static one is refused even when
    // it holds text, so built-in defaults never appear as posts.
    if (value.source != Backend::ValueSource::RemoteValue) {
        Engine::Log::Debug(std::string("[ZAD+] Index value is not sourced from remote: ") +
                           SourceName(value.source));
        Engine::Log::Warning(
            "[ZAD+] It is likely that this game has no ZAD setup, please contact support.");
        return nullptr;
    }
    if (value.stringValue.empty()) {
        Engine::Log::Warning(
            "[ZAD+] No index value available in remote config, please contact support.");
        return nullptr;
    }
    auto read = Messaging::ReadIndex(value.stringValue);
    if (!read) {
        Engine::Log::Warning("[ZAD+] Failed to parse remote config, error: " +
                             read.error().message);
        return nullptr;
    }
    return std::make_shared<Messaging::RichInboxIndex>(std::move(*read));
}

// Without a messaging object the failure callback runs before this returns; callers must have
// their view ready by then. Either callback may be empty.
void NetworkEffectsManager::FetchInboxMessages(ResultsCallback onResults,
                                               FailedCallback onFetchFailed) {
    if (m_duplicate || !m_liveopsMessaging) {
        if (onFetchFailed) onFetchFailed(kNoIndex);
        return;
    }
    StartRoutine(FetchRoutine(std::move(onResults), std::move(onFetchFailed)));
}

// The callbacks are taken by value because the routine outlives the call that started it, and
// references to the caller's arguments would dangle after the first suspension.
Engine::Routine NetworkEffectsManager::FetchRoutine(ResultsCallback onResults,
                                                    FailedCallback onFetchFailed) {
    auto index = ReadIndex();
    if (!index) {
        if (onFetchFailed) onFetchFailed(kNoIndex);
        co_return;
    }
    auto options = InboxOptions(onFetchFailed);
    auto deliver = [onResults](const PostList& posts) {
        if (onResults) onResults(posts);
    };
    // The index and options are shared pointers, so they last through the wait; the messaging
    // object is a plain member and is kept only because OnDestroy stops this routine before
    // resetting it.
    co_await m_liveopsMessaging->FetchMessages(deliver, index, options);
}

void NetworkEffectsManager::OnRemoteConfigFetched() {
    if (!m_liveopsMessaging) return;
    // The count is set straight from the index, before any post is fetched. An unreadable index
    // leaves the old count, and the fetch below, which reads the index again, then reports the
    // failure.
    if (auto index = ReadIndex()) m_liveopsMessaging->SetUnreadMessageCount(index);
    // The popup of the orientation gets the results whether or not it is open.
    Engine::Ref<InboxPopupScreen> popup;
    if (auto* menu = mainMenu::Instance())
        if (auto* object = menu->PopupInbox()) popup = object->GetComponent<InboxPopupScreen>();
    // The popup is tested when the reply arrives, since it may be gone by then. With no popup at
    // all the fetch still runs and its results are simply not shown.
    FetchInboxMessages(
        [popup](const PostList& posts) {
            if (popup) popup->OnResultsArrive(posts);
        },
        [popup](const Engine::Failure& failure) {
            if (popup) popup->OnFetchFailed(failure);
        });
}

void NetworkEffectsManager::ButtonClickURLOpen(const Messaging::RichInboxPost& post,
                                               const std::string& url) {
    // Reported with the address as the post has it, before the vendor id is added, so that id does
    // not reach the record.
    EmitAnalytics(InboxInteractionType::button_click, post, url);
    const auto* links = runtime().Find<GameLinks>();
    // Without GameLinks the address opens unchanged; without the OS service the click is only
    // reported.
    const std::string opened = links ? links->AddVendorIDToURL(url) : url;
    if (auto* os = runtime().Need<Engine::OsActions>()) os->OpenUrl(opened);
}

bool NetworkEffectsManager::TryShowInterstitial(const std::string& id) {
    if (!m_liveopsMessaging) return false;
    // The placements text is fetched through the callback rather than passed in, so it is read if
    // and when the messaging asks for it. Unlike ReadIndex, this accepts a value from any source;
    // without a service it is empty.
    return m_liveopsMessaging->ShowPlacement(id, [] {
        auto* service = RemoteConfigService();
        return service ? service->GetValue(PlacementsKey).stringValue : std::string();
    });
}

// Must be called before the post is marked read, because is_first_time_read is 1 only while isRead
// is still false. A button address carrying utm_campaign=spring puts "spring" in both button_url
// and campaign_id.
void NetworkEffectsManager::EmitAnalytics(InboxInteractionType type,
                                          const Messaging::RichInboxPost& post,
                                          const std::string& buttonUrl) {
    zad_inbox_interaction record;
    record.interaction_type = ToString(type);
    record.group_id = post.group;
    record.post_id = post.id;
    record.post_title = post.title;
    // Like the campaign, the address is reported by its "utm_campaign" value, not in full.
    record.button_url = Messaging::GetURLParam(buttonUrl, "utm_campaign");
    record.campaign_id = Messaging::GetURLParam(buttonUrl, "utm_campaign");
    record.is_first_time_read = post.isRead ? 0 : 1;
    record.game_promoted = Messaging::GetURLParam(buttonUrl, "gamePromoted");
    Emit(std::move(record));
}

// Handed to the messaging as a callback by StandingOptions. The present, click and error records
// carry the same campaign fields, so a field added to one usually belongs in all three.
void NetworkEffectsManager::CrossPromoPresent(const std::string& campaignId,
                                              const std::string& gamePromoted,
                                              const std::string& promoPlacement,
                                              const std::string& sub_placement,
                                              int sessionCounter) {
    cross_promo_present record;
    record.campaign_id = campaignId;
    record.game_promoted = gamePromoted;
    record.placement = promoPlacement;
    record.sub_placement = sub_placement;
    // Fixed at 1 here and in the other two records, not taken from the caller.
    record.is_auto_displayed = 1;
    record.session_counter = sessionCounter;
    // Read when the record is made; 0 while there is no app system.
    record.scope_vendor_id = VendorScope();
    Emit(std::move(record));
}

void NetworkEffectsManager::CrossPromoClick(const std::string& campaignId,
                                            const std::string& gamePromoted,
                                            const std::string& promoPlacement,
                                            const std::string& sub_placement, int sessionCounter) {
    cross_promo_click record;
    record.campaign_id = campaignId;
    record.game_promoted = gamePromoted;
    record.placement = promoPlacement;
    record.sub_placement = sub_placement;
    record.is_auto_displayed = 1;
    record.session_counter = sessionCounter;
    record.scope_vendor_id = VendorScope();
    Emit(std::move(record));
}

// Differs from the other two by the error text alone.
void NetworkEffectsManager::CrossPromoError(const std::string& error, const std::string& campaignId,
                                            const std::string& gamePromoted,
                                            const std::string& promoPlacement,
                                            const std::string& sub_placement, int sessionCounter) {
    cross_promo_error record;
    record.error_message = error;
    record.campaign_id = campaignId;
    record.game_promoted = gamePromoted;
    record.placement = promoPlacement;
    record.sub_placement = sub_placement;
    record.is_auto_displayed = 1;
    record.session_counter = sessionCounter;
    record.scope_vendor_id = VendorScope();
    Emit(std::move(record));
}

// Names the device's language in the form MapLanguageCode expects, keeping the region only where
// posts depend on it. Spanish with region MX gives "es_MX" and ends as "es-419", while region ES
// or none gives "es" and ends as "es-es". Other languages lose the region, so Portuguese of Brazil
// is just "pt".
std::string InboxSystemLanguage(const Engine::SystemLocale& locale) {
    // The app system's language drops the region, but Spanish and Chinese posts are told apart
    // by it: Spain against Latin America, and the script that a Chinese region implies.
    if (locale.language == "es")
        return locale.region.empty() || locale.region == "ES" ? std::string("es")
                                                              : "es_" + locale.region;
    if (locale.language == "zh") {
        // The script outranks the region, which is consulted for Traditional only when no script
        // is given: HK alone gives "zh_tw" and ends as "zh-hant", but Hans with TW falls to the
        // next test and gives "zh_cn".
        if (locale.script == "Hant" ||
            (locale.script.empty() &&
             (locale.region == "TW" || locale.region == "HK" || locale.region == "MO")))
            return "zh_tw";
        if (locale.script == "Hans" || locale.region == "CN" || locale.region == "SG")
            return "zh_cn";
        // Chinese with neither hint stays "zh", which MapLanguageCode turns into "zh-hans".
        return "zh";
    }
    return locale.language;
}

// Asks the device first because its locale still has region and script; the app system's language
// is the fallback when no device service is found.
std::string NetworkEffectsManager::GetLanguageCode(const Engine::Runtime& runtime) {
    const auto* device = runtime.Find<Engine::Device>();
    if (!device) return MapLanguageCode(zirivaDadoSystem::GetSystemLanguage());
    return MapLanguageCode(InboxSystemLanguage(device->Locale()));
}

// No value when there is no app system, so the country is passed on as unknown and not guessed.
std::optional<std::string> NetworkEffectsManager::GetCountryCode() {
    const auto* system = zirivaDadoSystem::Instance();
    return system ? system->GetCountryCode() : std::nullopt;
}

// Returns 0 when no corrected time is known. Unlike ReliableMessagingClock it does not fall back
// to the device's clock, so a caller can tell that the time is not established.
int NetworkEffectsManager::GetReliableUtcTimeSeconds() {
    const auto* time = ReliableTimeManager::Instance();
    int timestamp = 0;
    if (!time || !time->GetTimestamp(timestamp)) return 0;
    return timestamp;
}

}  // namespace Vantor
