/*
 * Prepares what a host needs before scenes load: a language for the translation table, a lookup
 * that lets labels translate their terms, and the component types that scene files name. The table
 * chosen for in ChooseLanguage is the kind the resolver later reads, but the resolver holds it
 * weakly and so does not keep it alive.
 */
#include "app/host/AppBootstrap.h"

#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/AppServices.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/feedback/FeedbackComponents.h"
#include "app/gamepage/GamePageComponents.h"
#include "app/inbox/InboxPopupScreen.h"
#include "app/signin/SignInComponents.h"
#include "app/social/SocialScreens.h"
#include "app/time/ReliableTimeManager.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/services/Device.h"
#include "platform/engine/ui/TextGraphic.h"
#include "platform/engine/ui/UiComponents.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

void ChooseLanguage(Engine::Localization& table, const Engine::Device* device) {
    const std::string system = zirivaDadoSystem::GetSystemLanguage();
    const std::string language = device ? device->Locale().language : std::string("en");
    // The first code the table accepts wins. If it refuses the system's language and the device
    // says "fr", "fr" is tried next and "en" last; without a device, "en" simply stands in for the
    // device's language.
    for (const auto& code : {system, language, std::string("en")})
        if (table.SetCurrentLanguage(code)) return;
}

void InstallTermResolver(std::weak_ptr<const Engine::Localization> localization) {
    Engine::TextGraphic::SetTermResolver(
        [localization =
             std::move(localization)](const std::string& term) -> std::optional<std::string> {
            // Locked for this lookup only. Once the table is gone, a term takes the same path as
            // an unknown one: reported, with no text returned.
            const auto table = localization.lock();
            if (auto found = table ? table->GetTranslation(term) : std::nullopt) return found;
            zirivaDadoSystem::OnStringNotFound(term);
            return std::nullopt;
        });
}

void RegisterAppComponents(Engine::ComponentRegistry& registry) {
    Engine::RegisterUiComponents(registry);
    Engine::RegisterVideoComponents(registry);
    registry.Register<zirivaDadoSystem>("zirivaDadoSystem");
    registry.Register<AnalyticsManager>("AnalyticsManager");
    registry.Register<ReliableTimeManager>("ReliableTimeManager");
    RegisterInboxComponents(registry);
    RegisterSignInComponents(registry);
    RegisterCatalogueComponents(registry);
    RegisterGamePageComponents(registry);
    RegisterSocialComponents(registry);
    RegisterFeedbackComponents(registry);
}

}  // namespace Vantor
