// Deep links, promotional ("dynamic") links and the install referrer's invitation.
#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/links/UrlParams.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/net/Url.h"

namespace Vantor {

using Engine::Log::Debug;

// Takes each queued link through ProcessDeepLink and either announces it through DeepLinkActivated
// or keeps it for a later pass. Before the backend is initialised the queue stays as it is and
// listeners hear nothing.
void zirivaDadoSystem::ProcessQueuedDeepLinks() {
    if (!m_backendInitialized) {
        Debug("Cannot process DeepLinks right now!!");
        return;
    }
    Debug("Processing queued DeepLinks...");
    // Links that arrive while the queue is walked (a listener may open one) wait for the next
    // pass instead of changing the list under the walk.
    std::vector<std::string> queue;
    queue.swap(m_queuedDeepLink);
    std::vector<std::string> keep;
    for (const auto& link : queue) {
        const int result = ProcessDeepLink(link);
        // 2 means the link was recognised but can't be reported yet, for example while the vendor
        // id is unknown. Listeners aren't told now, so they hear of such a link once, when a later
        // pass settles it.
        if (result == 2) {
            Debug("Re-enqueuing DeepLink: {url=" + Links::ForLog(link) + "}");
            keep.push_back(link);
            continue;
        }
        if (result < 0) {
            Engine::Log::Debug("Error processing DeepLink: " + Links::ForLog(link));
            Engine::Log::Error("the link could not be processed");
            DeepLinkActivated.Invoke(false, link);
            continue;
        }
        Debug(std::string("Propagating DeepLink: {processed=") + (result == 1 ? "True" : "False") +
              "; url=" + Links::ForLog(link) + "}");
        DeepLinkActivated.Invoke(result == 1, link);
    }
    // Postponed links go ahead of those that arrived during the walk, so the older ones are tried
    // first next time.
    keep.insert(keep.end(), m_queuedDeepLink.begin(), m_queuedDeepLink.end());
    m_queuedDeepLink = std::move(keep);
}

// -1 marks a link that failed inside processing (announced as not processed).
int zirivaDadoSystem::ProcessDeepLink(const std::string& url) {
    Debug("Processing DeepLink: {url=" + Links::ForLog(url) + "}");
    Engine::Url::Parts parts;
    // The split parts are also used for the query lookups below, so a link that can't be split, or
    // has no scheme, stops here.
    if (!Engine::Url::Split(url, parts) || parts.scheme.empty()) return -1;

    bool emailLink = false;
    // On Android the question goes through the Java bridge, and a missing bridge or failed call
    // makes the link fail with -1. Elsewhere auth answers; without auth the link counts as no
    // email link and processing goes on.
    if (IsAndroid()) {
        const auto& bridge = AppServices::Of(*this).bridge;
        if (!bridge) return -1;
        const auto answer = bridge->CallStatic<bool>(kBackendUtilsClass, "IsEmailLink", url, false);
        if (!answer) {
            Engine::Log::Error("IsEmailLink failed: " + answer.Error());
            return -1;
        }
        emailLink = answer.Value();
    } else if (auth) {
        emailLink = auth->IsSignInWithEmailLink(url);
    }
    // Sign-in links are tested before the promotional parameters and return 0, so listeners are
    // told the link was not processed although it has been kept for the sign-in.
    if (emailLink) {
        KeepSignInLink(url);
        return 0;
    }
    const auto dynamicLinkId = Engine::Url::QueryValue(parts.query, "dynamicLinkId");
    if (!dynamicLinkId) {
        Debug("Unrecognized DeepLink!");
        return 0;
    }
    // This test comes after the link is recognised, so links without dynamicLinkId are settled at
    // once instead of waiting in the queue for a vendor id.
    if (!m_backendInitialized || !m_vendorId || m_vendorId->empty()) {
        Debug("Cannot process DeepLink right now!");
        return 2;
    }
    Debug("Recognized DeepLink; emitting dynamic_link_reopen event...");
    // Parameters the link lacks become empty strings: "dynamicLinkId=7&utm_source=mail" gives id
    // "7", source "mail" and empty remaining fields.
    const auto param = [&](const char* name) {
        return Engine::Url::QueryValue(parts.query, name).value_or("");
    };
    dynamic_link_reopen evt;
    evt.dynamic_link_id = *dynamicLinkId;
    evt.utm_campaign = param("utm_campaign");
    evt.utm_source = param("utm_source");
    evt.utm_content = param("utm_content");
    evt.utm_medium = param("utm_medium");
    evt.utm_term = param("utm_term");
    evt.game_id = param("gamePromoted");
    if (auto* analytics = AnalyticsManager::Instance()) analytics->EmitEvent(std::move(evt));
    return 1;
}

std::string zirivaDadoSystem::GetURLParam(const std::string& url, const std::string& paramKey) {
    return Links::GetURLParam(url, paramKey);
}

void zirivaDadoSystem::SetURLParam(std::string& url, const std::string& key,
                                   const std::string& value) {
    Links::SetURLParam(url, key, value);
}

bool zirivaDadoSystem::IsVNDynamicLink(const std::string& url) {
    return Links::IsVNDynamicLink(url);
}

// Works on a copy because SetURLParam edits its argument in place. The promotional test also rules
// out addresses that aren't absolute, since those read as having no gamePromoted.
std::string zirivaDadoSystem::AddVendorIDToURL(const std::string& url) const {
    if (!IsVNDynamicLink(url)) return url;
    std::string tagged = url;
    SetURLParam(tagged, "vendorId", m_vendorId.value_or(""));
    return tagged;
}

}  // namespace Vantor
