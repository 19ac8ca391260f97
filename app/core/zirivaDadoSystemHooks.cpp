// Hooks of account, link and push handling that start-up calls; their full behaviour belongs to
// the accounts and links subsystems.
#include "app/analytics/AnalyticsManager.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

void zirivaDadoSystem::AuthStateChanged(AuthClient* sender) {
    if (sender) {
        const auto it = userByAuth.find(sender->AppName());
        user = it == userByAuth.end() ? std::nullopt : it->second;
    } else {
        user.reset();
    }
    if (!sender || sender != auth.get()) return;
    const auto current = sender->CurrentUser();
    if (current == user) return;
    const bool signedIn = current.has_value();
    if (!signedIn && user) Engine::Log::Debug("Signed out " + user->uid);
    user = current;
    userByAuth[sender->AppName()] = user;
    if (signedIn) {
        Engine::Log::Debug("AuthStateChanged Signed in " + user->uid);
        if (auto* analytics = AnalyticsManager::Instance())
            analytics->SetUserProperty("BackendAuthUID", user->uid);
    }
}

void zirivaDadoSystem::get_vnid() {
    // The vendor id comes from the studio's plug-in, which answers asynchronously.
}

void zirivaDadoSystem::SetDeepLinkHandlers() {
    Engine::Log::Debug("Registering DeepLink handlers...");
    m_deepLinkUrl = "";
}

void zirivaDadoSystem::CheckReferral() {
    // The install referrer is read by the studio's plug-in and delivered as a message.
}

void zirivaDadoSystem::SetUtmCampaign() {
    if (!m_backendInitialized) return;
    const auto* store = AppServices::Get().settings.get();
    const std::string campaign = store ? store->GetString(k_utm_campaign_key) : std::string{};
    if (campaign.empty()) return;
    if (auto* analytics = AnalyticsManager::Instance())
        analytics->SetUserProperty("utm_campaign", campaign);
}

void zirivaDadoSystem::ProcessQueuedDeepLinks() {
    // Links stay queued until link processing exists; dropping them would lose a launch link.
}

void zirivaDadoSystem::initErrorCodes() {}

}  // namespace Vantor
