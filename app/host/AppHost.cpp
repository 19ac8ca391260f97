#include "app/host/AppHost.h"

#include "app/host/HostDependencies.h"
#include "app/host/HostSupportDesk.h"
#include "app/social/SocialDependencies.h"
#include "app/time/ReliableTimeManager.h"
#include "app/time/TimeService.h"
#include "platform/backend/App.h"
#include "platform/engine/bridge/JavaBridge.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/ui/TextGraphic.h"
#include "platform/plugins/SimulatedDevice.h"
#include "platform/plugins/SupportDesk.h"
#include "platform/plugins/VantorPlugins.h"

namespace Vantor {

namespace {

// The host's handles, kept so that ShutdownApp can release them in order.
AppHost& CurrentHost() {
    static AppHost host;
    return host;
}

// The run's hooks into the runtime's frame and the device, ended by ShutdownApp.
Engine::Subscriptions& HostHooks() {
    static Engine::Subscriptions hooks;
    return hooks;
}

std::shared_ptr<Engine::JavaBridge> MakeBridge(Engine::Runtime& runtime) {
    // The bridge gets the queue and not the runtime, so a message posted late finds no current
    // runtime and is dropped.
    auto bridge = std::make_shared<Engine::JavaBridge>(runtime.queue());
    // Plug-ins address engine objects by name: deliver on the main thread to whichever runtime
    // runs then.
    bridge->SetMessageDispatcher([queue = runtime.queue()](Engine::JavaMessage message) {
        queue->Post([message = std::move(message)] {
            if (auto* current = Engine::Runtime::Current())
                current->SendMessage(message.objectName, message.method, message.text);
        });
    });
    return bridge;
}

void HookIntoFrame(Engine::Runtime& runtime, const std::shared_ptr<Engine::DesktopDevice>& device) {
    // The device latches a back-key press for exactly one frame.
    HostHooks() += runtime.AddHook(Engine::Runtime::HookPhase::Input, [&runtime] {
        if (auto* current = runtime.Find<Engine::Device>()) current->BeginFrame();
    });
    const auto screen = device->Screen();
    runtime.SetScreenSize({static_cast<float>(screen.width), static_cast<float>(screen.height)});
    HostHooks() += device->ScreenChanged.Add([](const Engine::ScreenState& next) {
        if (auto* current = Engine::Runtime::Current())
            current->SetScreenSize(
                {static_cast<float>(next.width), static_cast<float>(next.height)});
    });
}

std::shared_ptr<Backend::App> MakeBackend(Engine::Runtime& runtime,
                                          const AppBootstrapOptions& options,
                                          const Engine::DeviceKit& installed) {
    if (options.backend || options.backendUrl.empty()) return options.backend;
    return Backend::App::Create(
        {.baseUrl = options.backendUrl,
         .dataDir = installed.dataFolder->Root(),
         .mainQueue = runtime.queue(),
         .network = options.network ? options.network : Engine::Network::Device()});
}

}  // namespace

AppHost ConfigureApp(Engine::Runtime& runtime, const AppBootstrapOptions& options) {
    ShutdownApp();
    auto& host = CurrentHost();
    host.phone = std::make_shared<Plugins::SimulatedDevice>(options.deviceDir);
    const auto appFolder = host.phone->AppDataDir(Plugins::SimulatedDevice::kHubPackage);
    auto desktop =
        Engine::DeviceKit::CreateDesktop({.deviceFolder = appFolder,
                                          .localizationFolder = options.contentDir / "localization",
                                          .device = options.device});
    host.device = desktop.device;
    host.os = desktop.os;
    // The app reaches these through the runtime, never through a global.
    Engine::ProvideDeviceKit(runtime, desktop.kit);
    ChooseLanguage(*desktop.kit.localization, desktop.device.get());
    // The engine's text path shapes and orders every string itself: translations stay in logical
    // order, and a right-to-left language mirrors the screens.
    desktop.kit.localization->SetRightToLeftFixing(false);
    runtime.SetLayoutRightToLeft(desktop.kit.localization->IsRightToLeft());
    runtime.SetTextLanguage(desktop.kit.localization->CurrentLanguage());
    runtime.Provide<Engine::OsActions>(desktop.os);  // the text fields' clipboard
    InstallTermResolver(desktop.kit.localization);

    host.services = std::make_shared<AppServices>();
    auto& services = *host.services;
    services.appSettings = AppSettings::Load(options.contentDir / "settings" / "app.json");
    services.backendUrl = options.backendUrl;
    services.network = options.network ? options.network : Engine::Network::Device();
    if (options.localDate) services.localDate = options.localDate;
    services.backend = MakeBackend(runtime, options, desktop.kit);
    if (services.backend) runtime.Provide<Backend::App>(services.backend);

    services.bridge = MakeBridge(runtime);
    Engine::JavaBridge::SetCurrent(services.bridge);
    host.plugins = std::make_shared<Plugins::VantorPlugins>(
        services.bridge,
        Plugins::PluginContext{
            .device = host.phone,
            // Called on the plug-ins' own thread: the app is held weakly, and is gone once the
            // host ended it.
            .auth = [backend = std::weak_ptr(services.backend)]() -> Backend::Auth* {
                const auto app = backend.lock();
                return app ? &app->GetAuth() : nullptr;
            }});

    host.supportDesk = MakeDeviceSupportDesk(services.backend);
    runtime.Provide<SupportDeskSdkSource>(
        std::make_shared<DeviceSupportDeskSource>(host.supportDesk));
    HostHooks() += ShowSupportDeskViews(runtime, host.supportDesk);

    runtime.Provide<AppServices>(host.services);
    ProvideHostDependencies(runtime, services.bridge);
    runtime.Provide<SocialDependencies>(
        SocialDependencies::MakeDefault([phone = std::weak_ptr(host.phone)] {
            std::vector<std::string> ids;
            const auto device = phone.lock();
            if (!device) return ids;
            for (const auto& app : Plugins::StudioApps())
                if (device->IsInstalled(app.androidPackage)) ids.push_back(app.shortId);
            return ids;
        }));
    runtime.Provide<TimeService>(std::make_shared<HttpTimeService>(
        TimeServiceUrl(services.appSettings.timeServiceUrl, services.backendUrl),
        std::chrono::seconds(static_cast<int>(ReliableTimeManager::m_requestTimeoutSeconds))));
    runtime.Provide<DeviceUtcClock>(std::make_shared<SystemUtcClock>());
    HookIntoFrame(runtime, host.device);
    return host;
}

void ShutdownApp() {
    auto& host = CurrentHost();
    HostHooks().Reset();
    // Plug-ins first: their thread may still call into the bridge and the auth client.
    host.plugins.reset();
    host.supportDesk.reset();
    // The runtime still holds the record: empty it so that the backend app and the bridge go now.
    if (host.services) *host.services = AppServices{};
    host = AppHost{};
    Engine::JavaBridge::SetCurrent(nullptr);
    // Labels torn down after this have no table to look their terms up in.
    Engine::TextGraphic::SetTermResolver(nullptr);
}

}  // namespace Vantor
