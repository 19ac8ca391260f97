#include "app/core/AppBootstrap.h"

#include "app/analytics/AnalyticsManager.h"
#include "app/core/EmulatorBackend.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/SignInComponents.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/services/DataFolder.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor {

void RegisterAppComponents(Engine::ComponentRegistry& registry) {
    registry.Register<zirivaDadoSystem>("zirivaDadoSystem");
    registry.Register<AnalyticsManager>("AnalyticsManager");
    RegisterSignInComponents(registry);
}

void ConfigureApp(const AppBootstrapOptions& options) {
    auto& services = AppServices::Get();
    services = AppServices{};
    const Engine::DataFolder folder(options.dataDir);
    services.dataDir = folder.Root();
    services.settings = std::make_shared<Engine::SettingsStore>(folder.Root() / "settings.json");
    if (options.localDate) services.localDate = options.localDate;
    services.locale = options.locale;
    services.translate = options.translate;
    services.appSettings = AppSettings::Load(options.contentDir / "settings" / "app.json");
    services.backend = options.backend
                           ? *options.backend
                           : MakeEmulatorBackend(options.backendUrl, options.appInstanceId);
}

void ShutdownApp() {
    AppServices::Get() = AppServices{};
}

}  // namespace Vantor
