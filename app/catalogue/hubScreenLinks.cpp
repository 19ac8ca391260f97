// The hub's deep links and push-message links.

#include <exception>

#include "app/catalogue/hubScreen.h"
#include "app/core/AppDependencies.h"
#include "app/gamepage/screenGame.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/links/UrlParams.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/services/Device.h"
#include "platform/engine/services/DeviceKit.h"

namespace Vantor {

using Engine::Log::Debug;
using Engine::Log::Error;
using Engine::Log::Warning;

namespace {

// An empty value counts as missing: it could only queue an action that never runs.
std::optional<std::string> NonEmptyQuery(const Engine::Url::Parts& parts, std::string_view name) {
    auto value = Engine::Url::QueryValue(parts.query, name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

// Drops the old subscription before adding a new one, so a repeated call leaves a single handler.
// The launch link is queued after subscribing and takes the same path as links that arrive later.
// With no device, nothing is registered.
void hubScreen::RegisterDeepLinkHandler() {
    UnregisterDeepLinkHandler();
    auto* device = runtime().Find<Engine::Device>();
    if (!device) return;
    // The callback captures this, so the subscription must not outlive the screen;
    // UnregisterDeepLinkHandler ends it.
    m_deepLinks =
        device->DeepLinkActivated.Add([this](const std::string& url) { EnqueueDeepLink(url); });
    const auto launch = device->LaunchUrl();
    if (!launch.empty()) EnqueueDeepLink(launch);
}

void hubScreen::UnregisterDeepLinkHandler() {
    m_deepLinks.Reset();
}

// New links join the end of the queue even when they could run at once, so links kept from earlier
// are tried first.
void hubScreen::EnqueueDeepLink(const std::string& url) {
    Debug("Enqueuing DeepLink: {url=" + Links::ForLog(url) + "}");
    m_queuedDeepLink.push_back(url);
    ProcessQueuedDeepLinks();
}

// Tries the queued links in order and keeps just those for which ProcessDeepLink returns 2. With
// an empty game list, a game link followed by a faq link leaves the game link queued, while the
// faq link returns 1 and goes.
void hubScreen::ProcessQueuedDeepLinks() {
    Debug("Processing queued DeepLinks...");
    // The loop runs over a local copy because code called from it may queue more links, and
    // growing the vector being walked would invalidate its iterators. The clear gives the
    // moved-from member a known empty state.
    auto queue = std::move(m_queuedDeepLink);
    m_queuedDeepLink.clear();
    std::vector<std::string> kept;
    for (const auto& url : queue) {
        try {
            switch (ProcessDeepLink(url)) {
                case 1:
                    Debug("Processed DeepLink: {url=" + Links::ForLog(url) + "}");
                    break;
                case 2:
                    Debug("Re-enqueuing DeepLink: {url=" + Links::ForLog(url) + "}");
                    kept.push_back(url);
                    break;
                default:
                    Debug("Unprocessed DeepLink: {url=" + Links::ForLog(url) + "}");
                    break;
            }
        } catch (const std::exception& e) {
            // A link that throws is logged and not kept, and the loop goes on with the next one.
            Error("Error processing DeepLink: " + Links::ForLog(url) + "\n" + e.what());
        }
    }
    // Links that arrived while the queue was processed stay behind the kept ones.
    kept.insert(kept.end(), m_queuedDeepLink.begin(), m_queuedDeepLink.end());
    m_queuedDeepLink = std::move(kept);
}

// Returns 1 when the link was taken, 2 when it should be tried again later and 0 when it is
// dropped. A taken faq or game link is merely recorded in a pending member here.
int hubScreen::ProcessDeepLink(const std::string& url) {
    Debug("Processing DeepLink: {url=" + Links::ForLog(url) + "}");
    Engine::Url::Parts parts;
    if (!Engine::Url::Split(url, parts)) {
        Warning("Unrecognized DeepLink scheme!");
        return 0;
    }
    if (parts.scheme == "https") {
        // Checked before the invitation values, so a link carrying both opens the article and adds
        // no friend request.
        if (auto faq = NonEmptyQuery(parts, "faq")) {
            m_pendingShowFaq = *faq;
            return 1;
        }
        const auto campaign = Engine::Url::QueryValue(parts.query, "utm_campaign");
        const auto inviter = NonEmptyQuery(parts, "utm_content");
        // Both values are needed: utm_campaign=inviteFriend with utm_content=u42 adds a request
        // for u42. A missing campaign compares unequal to the text, so it needs no test of its
        // own.
        if (campaign == "inviteFriend" && inviter) {
            runtime().Require<FriendInvites>().AddDeepLinkFriendRequest(*inviter);
            return 1;
        }
        return 0;
    }
    if (parts.scheme != "zirivadado") {
        Warning("Unrecognized DeepLink scheme!");
        return 0;
    }
    if (parts.host == "game") {
        Warning("Recognized DeepLink action: " + parts.host);
        const auto id = NonEmptyQuery(parts, "id");
        if (!id) {
            Warning("Malformed deep link!");
            return 0;
        }
        // ProcessGameLink lowers the catalogue ids but not its argument, so the id has to be
        // lowered here.
        return ProcessGameLink(Engine::Url::ToLower(*id));
    }
    if (parts.host == "faq") {
        Warning("Recognized DeepLink action: " + parts.host);
        const auto id = NonEmptyQuery(parts, "id");
        if (!id) {
            Warning("Malformed deep link!");
            return 0;
        }
        m_pendingShowFaq = *id;
        return 1;
    }
    Warning("Unrecognized DeepLink action: " + parts.host);
    return 0;
}

int hubScreen::ProcessGameLink(const std::string& id) {
    // An empty list means the game cannot be looked up yet, so the link stays queued for the next
    // ProcessQueuedDeepLinks call. Once the list has entries, an unknown id returns 0 and is
    // dropped.
    if (m_index.games.empty()) {
        Debug("Cannot process DeepLink right now!");
        return 2;
    }
    const Game* found = nullptr;
    for (const auto& game : m_index.games) {
        if (game.id && Engine::Url::ToLower(*game.id) == id) {
            found = &game;
            break;
        }
    }
    if (!found) {
        Warning("Game not found!");
        return 0;
    }
    Debug("Recognized DeepLink; closing screenshots...");
    for (auto* viewer : {screenGameScreenshotsTemplatePortrait.Get(),
                         screenGameScreenshotsTemplateLandscape.Get()})
        if (viewer && viewer->IsActiveAndEnabled()) viewer->backButtonAction(false);
    Debug("Recognized DeepLink; closing game screens...");
    CloseAllPages();
    Debug("Recognized DeepLink; queuing game screen...");
    // Stores the catalogue's own spelling of the id, not the lowered one. found points into
    // m_index.games, so nothing between the search and this line may rebuild that list.
    m_pendingOpenGame = *found->id;
    return 1;
}

void hubScreen::CloseAllPages() {
    for (auto* page : {screenGameTemplatePortrait.Get(), screenGameTemplateLandscape.Get()})
        if (page && page->gameObject().activeInHierarchy()) page->backButtonAction(false);
}

void hubScreen::OnPushMessageReceived(const std::string& messageId,
                                      const std::map<std::string, std::string>& data, bool opened) {
    Debug("Push message received: " + messageId + " (" + std::to_string(data.size()) +
          " data entries)");
    if (!opened) {
        Debug("Push message ignored: received while the app was in the foreground");
        return;
    }
    // Keys match in any letter case. The map is sorted by key, so a message with both "dl" and
    // "deep_link" queues the "deep_link" value first.
    for (const auto& [key, value] : data) {
        const auto lower = Engine::Url::ToLower(key);
        if (lower == "dl" || lower == "deeplink" || lower == "deep_link") {
            Debug("Enqueuing DeepLink: {url=" + value + "}");
            m_queuedDeepLink.push_back(value);
        }
    }
    // Runs once after the entries are collected, and also retries links kept earlier, even when
    // this message brought none.
    ProcessQueuedDeepLinks();
}

void hubScreen::OnPushTokenReceived(const std::string& token) {
    Debug("Push token received (" + std::to_string(token.size()) + " characters)");
}

}  // namespace Vantor
