/*
 * Builds the process-wide state the app runs on and takes it down again. ConfigureApp first calls
 * ShutdownApp, then creates the simulated phone, the desktop services, the language and settings,
 * the backend client, the Java bridge with its plug-ins, and last the frame hooks. Later steps use
 * what earlier ones made, so their order matters. The handles stay in one static AppHost, which
 * ShutdownApp uses to detach handlers before it releases the objects behind them.
 */
#include "app/core/AppBootstrap.h"

#include "app/catalogue/hubScreen.h"
#include "app/gamepage/GamePageComponents.h"

#include "app/analytics/AnalyticsManager.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/SignInComponents.h"
#include "app/social/SocialScreens.h"
#include "app/social/SocialServices.h"
#include "platform/backend/App.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/Services.h"
#include "platform/engine/ui/TextGraphic.h"
#include "platform/engine/ui/UiComponents.h"
#include "platform/engine/video/VideoPlayer.h"
#include "platform/plugins/SimulatedDevice.h"
#include "platform/plugins/VantorPlugins.h"

namespace Vantor {

namespace {

// The host's handles, kept so that ShutdownApp can release them in order.
AppHost& CurrentHost() {
    static AppHost host;
    return host;
}

// Its address serves as the identity in kHookKey; the value is not read. HookIntoFrame adds its
// hook and handler under this key so that ShutdownApp can remove them.
int g_hookOwner = 0;
const Engine::HandlerKey kHookKey{&g_hookOwner, 0};

// Tries the system language, then the device's, then "en", and stops at the first the table
// accepts. If the table refuses "pt-BR" but knows "pt", a device locale of "pt" wins. When none is
// accepted, the table keeps the language it had.
void ChooseLanguage(Engine::Localization& table) {
    const std::string system = zirivaDadoSystem::GetSystemLanguage();
    const std::string language =
        AppServices::Device() ? AppServices::Device()->Locale().language : std::string("en");
    for (const auto& code : {system, language, std::string("en")})
        if (table.SetCurrentLanguage(code)) return;
}

// Labels translate their scene-set terms; an unknown term is reported and leaves the text.
void InstallTermResolver() {
    // The table is looked up on each call instead of being captured, so the resolver stays usable
    // after the services are replaced or removed.
    Engine::TextGraphic::SetTermResolver([](const std::string& term) -> std::optional<std::string> {
        auto* table = AppServices::Localization();
        if (auto found = table ? table->GetTranslation(term) : std::nullopt) return found;
        zirivaDadoSystem::OnStringNotFound(term);
        return std::nullopt;
    });
}

std::shared_ptr<Engine::JavaBridge> MakeBridge(Engine::Runtime& runtime) {
    auto bridge = std::make_shared<Engine::JavaBridge>(runtime.queue());
    // Plug-ins address engine objects by name: deliver on the main thread to whichever runtime
    // runs then.
    bridge->SetMessageDispatcher([queue = runtime.queue()](Engine::JavaMessage message) {
        queue->Post([message = std::move(message)] {
            // Looked up when the posted task runs, not when the message arrives; if no runtime is
            // current by then, the message is dropped.
            if (auto* current = Engine::Runtime::Current())
                current->SendMessage(message.objectName, message.method, message.text);
        });
    });
    return bridge;
}

void HookIntoFrame(Engine::Runtime& runtime, Engine::DesktopDevice& device) {
    // The device latches a back-key press for exactly one frame.
    runtime.AddHook(Engine::Runtime::HookPhase::Input, kHookKey, [] {
        if (auto* current = AppServices::Device()) current->BeginFrame();
    });
    // The current size is passed on by hand because ScreenChanged reports only changes that happen
    // after the handler is added.
    const auto screen = device.Screen();
    runtime.SetScreenSize({static_cast<float>(screen.width), static_cast<float>(screen.height)});
    device.ScreenChanged.Add(kHookKey, [](const Engine::ScreenState& next) {
        if (auto* current = Engine::Runtime::Current())
            current->SetScreenSize(
                {static_cast<float>(next.width), static_cast<float>(next.height)});
    });
}

}  // namespace

void RegisterAppComponents(Engine::ComponentRegistry& registry) {
    Engine::RegisterUiComponents(registry);
    Engine::RegisterVideoComponents(registry);
    registry.Register<zirivaDadoSystem>("zirivaDadoSystem");
    registry.Register<AnalyticsManager>("AnalyticsManager");
    RegisterSignInComponents(registry);
    RegisterCatalogueComponents(registry);
    RegisterGamePageComponents(registry);
    RegisterSocialComponents(registry);
}

AppHost ConfigureApp(Engine::Runtime& runtime, const AppBootstrapOptions& options) {
    // Clears the previous run first, so its hook and screen handler are removed while the old host
    // still holds the device they hang on.
    ShutdownApp();
    auto& host = CurrentHost();
    host.phone = std::make_shared<Plugins::SimulatedDevice>(options.deviceDir);
    const auto appFolder = host.phone->AppDataDir(Plugins::SimulatedDevice::kHubPackage);
    auto desktop =
        Engine::Services::CreateDesktop({.deviceFolder = appFolder,
                                         .localizationFolder = options.contentDir / "localization",
                                         .device = options.device});
    host.device = desktop.device;
    host.os = desktop.os;
    // Comes before ChooseLanguage, which settles for "en" as the device language when
    // AppServices::Device() is null.
    Engine::Services::Install(desktop.services);
    ChooseLanguage(*desktop.services.localization);
    InstallTermResolver();

    auto& services = AppServices::Get();
    services.appSettings = AppSettings::Load(options.contentDir / "settings" / "app.json");
    services.backendUrl = options.backendUrl;
    // Assigned only when given, since an empty function would replace the default system clock and
    // throw when called.
    if (options.localDate) services.localDate = options.localDate;
    services.backend = options.backend;
    // A backend passed in the options wins over the address. With neither, services.backend stays
    // null and the default app is set to null too.
    if (!services.backend && !options.backendUrl.empty()) {
        services.backend = Backend::App::Create({.baseUrl = options.backendUrl,
                                                 .dataDir = desktop.services.dataFolder->Root(),
                                                 .mainQueue = runtime.queue()});
    }
    Backend::App::SetDefault(services.backend);

    // The bridge has to exist before the plug-ins, which receive it in their constructor.
    services.bridge = MakeBridge(runtime);
    Engine::JavaBridge::SetCurrent(services.bridge);
    host.plugins = std::make_shared<Plugins::VantorPlugins>(
        services.bridge,
        Plugins::PluginContext{.device = host.phone, .auth = []() -> Backend::Auth* {
                                   // Asked for at each call, so plug-ins get the auth client of
                                   // the app that is the default then, or null when there is none.
                                   const auto app = Backend::App::Default();
                                   return app ? &app->GetAuth() : nullptr;
                               }});
    // A weak pointer keeps this callback from prolonging the phone's life; once the host has let
    // the phone go, the list of installed apps is empty.
    SocialServices::InstallDefaults([phone = std::weak_ptr(host.phone)] {
        std::vector<std::string> ids;
        const auto device = phone.lock();
        if (!device) return ids;
        for (const auto& app : Plugins::StudioApps())
            if (device->IsInstalled(app.androidPackage)) ids.push_back(app.shortId);
        return ids;
    });
    HookIntoFrame(runtime, *host.device);
    return host;
}

// Also runs when nothing was configured, as at the first ConfigureApp: the runtime and device are
// tested for null, and the remaining steps just assign empty values.
void ShutdownApp() {
    auto& host = CurrentHost();
    if (auto* runtime = Engine::Runtime::Current())
        runtime->RemoveHook(Engine::Runtime::HookPhase::Input, kHookKey);
    // Must precede the reset of host below, which gives up the device pointer needed to remove the
    // handler.
    if (host.device) host.device->ScreenChanged.Remove(kHookKey);
    // Plug-ins first: their thread may still call into the bridge and the auth client.
    host.plugins.reset();
    host = AppHost{};
    Backend::App::SetDefault(nullptr);
    Engine::JavaBridge::SetCurrent(nullptr);
    // Assigning a fresh struct also restores defaults such as the system clock, so no option of
    // one run carries over into the next.
    AppServices::Get() = AppServices{};
    SocialServices::Current() = SocialServices{};
    Engine::Services::Install({});
}

}  // namespace Vantor
