// Placements: conditions over stored counters, the random percentile, installed games and the
// interstitial web view.

#include <openssl/evp.h>

#include <cmath>
#include <sstream>

#include "app/liveops/DocumentReaders.h"
#include "app/liveops/LiveopsMessaging.h"
#include "app/liveops/LogText.h"
#include "app/liveops/UrlParams.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/services/OsActions.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor::Dadadez::Messaging {

namespace Log = Engine::Log;
using Text::Fill;

// Loads the placement document at most once. Empty text, a parse failure or an empty document
// leaves m_rcInit false, so the next ShowPlacement asks for the remote value again; after a
// successful load the getter is not called any more.
void LiveopsMessaging::LoadPlacements(const std::function<std::string()>& getRemoteValue) {
    if (m_rcInit) return;
    const std::string text = getRemoteValue ? getRemoteValue() : std::string();
    if (text.empty()) return;
    auto read = ReadPlacements(text);
    if (!read) {
        Log::Error("!!! : " + read.error().message);
        return;
    }
    // A document with no placements still counts as loaded when its version is not 0; with version
    // 0 it is treated like no document.
    if (read->placements.empty() && read->version == 0) return;
    m_zadJson = std::move(*read);
    m_rcInit = true;
}

// Gathers the loaded placements that share this id into one instance, in document order, which is
// also the order TestPlacement tries them. The instance is kept in a std::map, whose later
// insertions do not move existing elements, so the returned pointer can be held in
// m_showPlacement. An unknown id gives null and stores nothing, so it is looked up afresh next
// time.
PlacementInstance* LiveopsMessaging::GetPlacement(const std::string& id) {
    if (const auto it = m_placementInstances.find(id); it != m_placementInstances.end())
        return &it->second;
    PlacementInstance instance;
    for (const auto& placement : m_zadJson.placements)
        if (placement.id == id) instance.placements.push_back(placement);
    if (instance.placements.empty()) return nullptr;
    return &m_placementInstances.emplace(id, std::move(instance)).first->second;
}

// Counts one attempt to show the placement and returns its instance only if a set of conditions
// passed. Counters are read from the settings before the test and written back after it, whatever
// the outcome, so calling this just to look changes the state.
PlacementInstance* LiveopsMessaging::CheckPlacement(const std::string& id) {
    PlacementInstance* instance = GetPlacement(id);
    if (!instance) return nullptr;
    const std::string key = m_placementInstanceKey + "_" + id;
    if (m_env.settings && m_env.settings->HasKey(key)) {
        const auto stored = ReadPlacementInstance(m_env.settings->GetString(key));
        if (stored) {
            // Only the counters are taken from the stored copy; the list of placements stays the
            // one gathered from the loaded document. Reading them on every call also lets a
            // ResetPlacementKeys reach an instance already held in memory.
            instance->timesShownDaily = stored->timesShownDaily;
            instance->timeStampLastShown = stored->timeStampLastShown;
            instance->timeStampFirstTriggered = stored->timeStampFirstTriggered;
            instance->timesTriggeredDaily = stored->timesTriggeredDaily;
            instance->timesTriggeredCooldown = stored->timesTriggeredCooldown;
        } else {
            Log::Warning("[ZAD+] Stored placement counters unreadable, starting again: " + key +
                         " - " + stored.error().message);
        }
    }
    const bool passed = TestPlacement(*instance);
    if (m_env.settings) {
        m_env.settings->SetString(key, WritePlacementInstance(*instance));
        // The comma-separated list of stored keys, such as "placement_home,placement_shop", is how
        // ResetPlacementKeys later finds the counters to clear.
        std::string list = m_env.settings->GetString(m_placementKeyList);
        if (list.empty())
            list = key;
        else if (list.find(key) == std::string::npos)
            list += "," + key;
        m_env.settings->SetString(m_placementKeyList, list);
        m_env.settings->Save();
    }
    return passed ? instance : nullptr;
}

// Raises the trigger counters first, then takes the first placement whose conditions all hold and
// leaves its position in m_showPlacementIndex for GetCurrentContent. The instance's own counters
// change only in memory here; CheckPlacement stores them.
bool LiveopsMessaging::TestPlacement(PlacementInstance& instance) {
    instance.timesTriggeredDaily += 1;
    instance.timesTriggeredCooldown += 1;
    const int now = m_env.clock->UtcNowSeconds();
    const int sinceStartup = static_cast<int>(std::floor(m_env.clock->RealtimeSinceStartup()));
    // 0 stands for "not triggered yet", so the first attempt fixes the start that
    // cooldown_first_trigger measures from.
    if (instance.timeStampFirstTriggered == 0) instance.timeStampFirstTriggered = now;
    m_showPlacementIndex = 0;
    auto* settings = m_env.settings.get();
    if (m_timeStampLastShown == 0 && settings)
        m_timeStampLastShown = settings->GetInt(m_timeStampLastShownKey, 0);
    m_timesTriggerCooldown = settings ? settings->GetInt(m_timesTriggerCooldownKey, 0) : 0;
    m_timesTriggerDaily = (settings ? settings->GetInt(m_timesTriggerDailyKey, 0) : 0) + 1;
    m_timesTriggerCooldown += 1;
    // Saved before the conditions are judged, so attempts that show nothing count too. The
    // trigger-count cooldowns depend on this.
    if (settings) {
        settings->SetInt(m_timesTriggerDailyKey, m_timesTriggerDaily);
        settings->SetInt(m_timesTriggerCooldownKey, m_timesTriggerCooldown);
        settings->Save();
    }
    bool passed = false;
    for (size_t i = 0; i < instance.placements.size(); ++i) {
        if (CheckConditions(instance.placements[i].conditions, &instance, now, m_timeStampLastShown,
                            sinceStartup, m_timesTriggerCooldown, m_timesTriggerDaily)) {
            m_showPlacementIndex = static_cast<int>(i);
            passed = true;
            break;
        }
    }
    if (!passed) return false;
    // Passing restarts both the shared and the placement's own cooldowns: the last-shown stamps
    // become now and the cooldown trigger counts return to 0. The daily trigger counts are left
    // running.
    m_timeStampLastShown = now;
    instance.timesTriggeredCooldown = 0;
    instance.timesShownDaily += 1;
    instance.timeStampLastShown = now;
    m_timesTriggerCooldown = 0;
    if (settings) {
        settings->SetInt(m_timeStampLastShownKey, now);
        settings->SetInt(m_timesTriggerCooldownKey, 0);
        settings->Save();
    }
    return true;
}

// Supplies the number for the compare conditions. Values without a case here, such as game, read
// as 0.
int LiveopsMessaging::GetValue(Condition::Value value) {
    switch (value) {
        case Condition::Value::played_day:
            return m_options->GetPlayedDay()();
        case Condition::Value::random_percentile:
            return GetRandomPercentile();
        default:
            return 0;
    }
}

namespace {
// Empty text gives no parts, and a trailing comma adds none, but "a,,b" gives an empty middle
// part. Spaces are kept as part of the text.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts;
}
}  // namespace

// Holds only if every condition holds, so an empty list passes. Conditions of global cooldown type
// use the shared counters passed as arguments, the others the instance's own; without an instance,
// the first three cooldown types pass unless global. A missing constant or an unhandled type fails
// its condition, apart from the zero cases below.
bool LiveopsMessaging::CheckConditions(const std::vector<Condition>& conditions,
                                       const PlacementInstance* instance, int currentTime,
                                       int timeStampLastShown, int realtimeSinceStartup,
                                       int timesTriggered, int timesTriggeredBoot) {
    using Type = Condition::Type;
    for (const auto& c : conditions) {
        const bool global = c.cooldown_type == Condition::CooldownType::global;
        const auto C = c.constant_int;
        bool holds = false;
        switch (c.type) {
            case Type::cooldown: {
                if (!instance && !global) {
                    holds = true;
                    break;
                }
                const int last = global ? timeStampLastShown : instance->timeStampLastShown;
                // A stamp of 0 means never shown and passes even without a constant. The
                // comparison is strict: with a constant of 3600 and a last show at 1000, time 4600
                // fails and 4601 passes. Widening to 64 bits keeps the subtraction from
                // overflowing.
                holds = last == 0 || (C && int64_t{currentTime} - last > *C);
                break;
            }
            case Type::cooldown_times_triggered: {
                if (!instance && !global) {
                    holds = true;
                    break;
                }
                const int n = global ? timesTriggered : instance->timesTriggeredCooldown;
                // The count already includes the current attempt, since TestPlacement raises it
                // first. With a constant of 3, two attempts after a show fail and the third
                // passes.
                holds = n == 0 || (C && n >= *C);
                break;
            }
            case Type::cooldown_times_triggered_boot: {
                if (!instance && !global) {
                    holds = true;
                    break;
                }
                // Despite the type's name, an instance is judged by its daily trigger count, which
                // ResetPlacementKeys clears.
                const int n = global ? timesTriggeredBoot : instance->timesTriggeredDaily;
                holds = n == 0 || (C && n >= *C);
                break;
            }
            case Type::cooldown_boot:
                // TestPlacement passes whole seconds rounded down, so with a constant of 30 this
                // fails at 30.9 seconds and passes from 31.
                holds = C && *C < realtimeSinceStartup;
                break;
            case Type::cooldown_first_trigger: {
                const int first = instance ? instance->timeStampFirstTriggered : 0;
                // On the very first attempt the stamp has just been set to now, so the elapsed
                // time is 0 and a constant of 0 still fails.
                holds = C && *C < int64_t{currentTime} - first;
                break;
            }
            case Type::compare_greater_equal:
                holds = C && GetValue(c.value) >= *C;
                break;
            case Type::compare_range: {
                if (!C || !c.constant1_int) break;
                const int v = GetValue(c.value);
                // The upper bound is excluded, so neighbouring ranges do not overlap: with 10 and
                // 20, the values 10 to 19 pass and 20 belongs to the next range.
                holds = v >= *C && v < *c.constant1_int;
                break;
            }
            case Type::compare_any:
            case Type::compare_none: {
                // Leaves holds false, so both kinds fail when the value compared is not game.
                if (c.value != Condition::Value::game) break;
                bool any = false;
                for (const auto& id : SplitComma(c.constant_string))
                    any = any || HasGameInstalled(id);
                // With no ids listed, or no installed games detected, compare_any fails and
                // compare_none passes.
                holds = c.type == Type::compare_any ? any : !any;
                break;
            }
            default:
                holds = false;
                break;
        }
        if (!holds) return false;
    }
    return true;
}

// Maps the vendor id to a steady number from 0 to 99, so the same id lands in the same percentile
// on every run. The result is kept for this object once computed; an empty id or a failed digest
// returns 0 without keeping it, so a later call tries again.
int LiveopsMessaging::GetRandomPercentile() {
    if (s_randomPercentile >= 0) return s_randomPercentile;
    const std::string vendorId = m_options->GetVendorId()();
    if (vendorId.empty()) return 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(vendorId.data(), vendorId.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
        length < 4)
        return 0;
    // Joins the first four digest bytes with the lowest byte first, independent of the processor's
    // byte order. Bytes 0x39, 0x30, 0, 0 give 12345, hence percentile 45.
    const uint32_t first = uint32_t{digest[0]} | (uint32_t{digest[1]} << 8) |
                           (uint32_t{digest[2]} << 16) | (uint32_t{digest[3]} << 24);
    s_randomPercentile = static_cast<int>(first % 100);
    return s_randomPercentile;
}

// Fills m_games with the ids of installed games, asking by Android package name.
void LiveopsMessaging::DetectGames() {
    m_games.clear();
    // Set before the work, so an unreadable table or another platform leaves an empty set that
    // GetGames does not try to fill again.
    m_cacheGamesValid = true;
    if (m_env.platform != Engine::RuntimePlatform::Android) return;
    const auto games = ReadGames(RichInboxPost::gamesJson);
    if (!games) {
        Log::Error("[ZAD+] The built-in games table does not read: " + games.error().message);
        return;
    }
    const auto bridge = Engine::JavaBridge::Current();
    for (const auto& game : *games) {
        bool installed = false;
        if (m_env.isAppInstalled) {
            installed = m_env.isAppInstalled(game.android);
        } else if (bridge) {
            const auto answer =
                bridge->CallStatic<bool>("com.vantor.ZadJavaUtils", "isAppInstalled", game.android);
            // A failed Java call counts as not installed.
            installed = answer.IsOk() && answer.Value();
        }
        if (installed) m_games.insert(game.id);
    }
}

const std::set<std::string>& LiveopsMessaging::GetGames() {
    if (!m_cacheGamesValid) DetectGames();
    return m_games;
}

bool LiveopsMessaging::HasGameInstalled(const std::string& gameName) {
    return GetGames().contains(gameName);
}

// Picks the content for the placement chosen by the last TestPlacement. The pointer refers into
// that placement's own list.
const Content* LiveopsMessaging::GetCurrentContent() const {
    if (!m_showPlacement) return nullptr;
    const auto& placements = m_showPlacement->placements;
    if (m_showPlacementIndex < 0 || static_cast<size_t>(m_showPlacementIndex) >= placements.size())
        return nullptr;
    const auto& contents = placements[static_cast<size_t>(m_showPlacementIndex)].content;
    if (contents.empty()) return nullptr;
    const int n = static_cast<int>(contents.size());
    // Rotates through the contents by the number of shows, which TestPlacement has already raised.
    // With three contents, shows 1, 2, 3 and 4 give indexes 0, 1, 2 and 0. Adding n keeps a count
    // of 0 in range: the remainder -1 becomes 2.
    const int index = (((m_showPlacement->timesShownDaily - 1) % n) + n) % n;
    return &contents[static_cast<size_t>(index)];
}

// Other URLs pass through unchanged, so the vendor id is added only to cross-promotion links.
std::string LiveopsMessaging::AddVendorId(const std::string& url) const {
    if (!IsVNCrossPromoUrl(url)) return url;
    return SetURLParam(url, "vendorId", m_options->GetVendorId()());
}

bool LiveopsMessaging::ShowPlacement(const std::string& id,
                                     const std::function<std::string()>& getRemoteValue) {
    LoadPlacements(getRemoteValue);
    if (!m_rcInit) return false;
    PlacementInstance* instance = CheckPlacement(id);
    if (!instance) return false;
    // Must be set before GetCurrentContent, which reads it, and before the interstitial takes its
    // session counter from it.
    m_showPlacement = instance;
    const Content* content = GetCurrentContent();
    if (!content) {
        // Counted and stored already; with nothing to show the request simply shows nothing.
        Log::Warning("[ZAD+] Placement " + id + " has no content to show.");
        return false;
    }
    const Content shown = *content;
    // The current time as a parameter makes the address differ from one second to the next.
    const std::string adUrl =
        SetURLParam(shown.url, "param", std::to_string(m_env.clock->UtcNowSeconds()));
    const std::string clickUrl = AddVendorId(shown.click_url);
    ShowCustomInterstitial(adUrl, clickUrl, id, shown);
    return true;
}

// Runs the before callback, reports the presentation, then opens the web view. Each early exit
// goes through CustomInterstitialEnded, so the after callback still follows and m_isAdShowing is
// cleared.
void LiveopsMessaging::ShowCustomInterstitial(const std::string& adUrl, const std::string& clickUrl,
                                              const std::string& placement,
                                              const Content& content) {
    m_options->CallbackBeforeWebView()();
    const std::string campaignId = GetURLParam(clickUrl, "utm_campaign");
    const std::string gamePromoted = GetURLParam(clickUrl, "gamePromoted");
    const int sessionCounter = m_showPlacement ? m_showPlacement->timesShownDaily : 0;
    const std::string promoPlacement = content.type;
    m_options->SendCrossPromoPresentAnalytic()(campaignId, gamePromoted, promoPlacement, placement,
                                               sessionCounter);
    m_isAdShowing = true;
    if (!m_env.os) {
        Log::Error("[ZAD+] No web view on this device; the interstitial ends at once.");
        CustomInterstitialEnded();
        return;
    }
    Engine::WebViewOptions options;
    options.inlineMediaPlayback = true;
    options.automaticMediaPlayback = true;
    options.backButtonEnabled = false;
    options.automaticContentInsets = false;
    m_webView = m_env.os->CreateWebView(options);
    if (!m_webView) {
        CustomInterstitialEnded();
        return;
    }
    m_webViewListening.Reset();
    // The texts are captured by value because the handlers run after this method's reference
    // parameters may be gone.
    m_webViewListening +=
        m_webView->MessageReceived.Add([this, clickUrl, campaignId, gamePromoted, promoPlacement,
                                        placement, sessionCounter](const std::string& message) {
            // Messages are matched by substring with "close" tested first, so one containing both
            // words closes. "open" reports the click and opens the link but leaves the
            // interstitial up.
            if (message.find("close") != std::string::npos) {
                CloseWebView();
                CustomInterstitialEnded();
            } else if (message.find("open") != std::string::npos) {
                m_options->SendCrossPromoClickAnalytic()(campaignId, gamePromoted, promoPlacement,
                                                         placement, sessionCounter);
                if (m_env.os) m_env.os->OpenUrl(clickUrl);
            }
        });
    m_webViewListening +=
        m_webView->LoadFailed.Add([this, campaignId, gamePromoted, promoPlacement, placement,
                                   sessionCounter](const std::string& error) {
            m_options->SendCrossPromoErrorAnalytic()(error, campaignId, gamePromoted,
                                                     promoPlacement, placement, sessionCounter);
            CloseWebView();
            CustomInterstitialEnded();
        });
    // Loading starts after both handlers are attached, so an early message or failure is not
    // missed.
    m_webView->Load(adUrl);
    m_webView->Show(0.4f);
}

void LiveopsMessaging::CloseWebView() {
    // The web view is raising the event that got us here: let go of it after that call returns.
    std::shared_ptr<Engine::WebView> closing(std::move(m_webView));
    if (!closing) return;
    closing->Hide();
    // The task's body is empty; its captured pointer is what matters, keeping the view alive until
    // the queue has finished with the task.
    if (const auto queue = Engine::MainThreadQueue::Current()) queue->Post([closing] {});
}

void LiveopsMessaging::CustomInterstitialEnded() {
    // Cleared before the callback, so code run from there already sees no interstitial showing.
    m_isAdShowing = false;
    m_options->CallbackAfterWebView()();
}

// Starts a new daily count: clears the shared daily trigger count and, for each listed key, the
// shows, triggers and first-trigger stamp. Last-shown stamps and cooldown counts stay, so running
// cooldowns survive. Only the settings change here; CheckPlacement picks the new values up on its
// next call.
void LiveopsMessaging::ResetPlacementKeys() {
    if (!m_env.settings) return;
    m_env.settings->SetInt(m_timesTriggerDailyKey, 0);
    for (const auto& key : SplitComma(m_env.settings->GetString(m_placementKeyList))) {
        if (!m_env.settings->HasKey(key)) continue;
        auto stored = ReadPlacementInstance(m_env.settings->GetString(key));
        // An entry that does not read is left as it is, and the remaining keys are still reset.
        if (!stored) continue;
        stored->timesShownDaily = 0;
        stored->timeStampFirstTriggered = 0;
        stored->timesTriggeredDaily = 0;
        m_env.settings->SetString(key, WritePlacementInstance(*stored));
    }
    m_env.settings->Save();
}

}  // namespace Vantor::Dadadez::Messaging
