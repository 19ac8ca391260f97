// vantor-hub: the app on the desktop. Starts the embedded backend emulator on loopback (unless
// --backend names one), wires the app to it, loads the sign-in scene and runs it in the simulator:
// a window when a display is present, otherwise headless with the bundled demo scenario.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/core/AppServices.h"
#include "app/core/AppSettings.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/host/AppHost.h"
#include "app/social/SocialManager.h"
#include "emulator/Admin.h"
#include "emulator/Server.h"
#include "platform/backend/App.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Functions.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/net/NetworkLibrary.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/services/DataFolder.h"
#include "platform/engine/services/Localization.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "platform/engine/video/VideoDecoder.h"
#include "platform/plugins/SimulatedDevice.h"
#include "runner/DebugOverlay.h"
#include "runner/SocialSeed.h"
#include "runner/sim/DeviceBridge.h"
#include "runner/sim/LinkDrop.h"

using namespace Vantor;

namespace {

constexpr const char* kHubPackage = "com.vantor.plus";

std::atomic<Runner::Simulator*> g_simulator{nullptr};

std::atomic<bool> g_interrupted{false};

void OnSignal(int) {
    g_interrupted = true;
    if (auto* simulator = g_simulator.load()) simulator->RequestStop();
}

// Options of the program itself, beyond the simulator's.
struct ProgramOptions {
    double seconds = 0;  // 0: until the window closes or the script ends
    // The host's feedback prompt: this many seconds after the hub is first shown (negative: never).
    double feedbackAfter = -1;
    bool help = false;
};

// The arguments after the program's name, for a call for help among options that did not parse.
std::vector<std::string> RawArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

// A call for help is answered whatever else is wrong; otherwise the last bad option is reported.
Engine::Expected<ProgramOptions> ParseProgramOptions(const std::vector<std::string>& arguments) {
    ProgramOptions options;
    std::string error;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--seconds" && i + 1 < arguments.size()) {
            char* end = nullptr;
            options.seconds = std::strtod(arguments[++i].c_str(), &end);
            if (*end != '\0' || options.seconds < 0) error = "--seconds takes a number >= 0";
        } else if (argument == "--feedback-after" && i + 1 < arguments.size()) {
            char* end = nullptr;
            options.feedbackAfter = std::strtod(arguments[++i].c_str(), &end);
            if (*end != '\0' || options.feedbackAfter < 0)
                error = "--feedback-after takes a number >= 0";
        } else {
            error = "unknown option " + argument;
        }
    }
    if (!options.help && !error.empty()) return Engine::Fail("INVALID_ARGUMENT", error);
    return options;
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Stops the simulator once `seconds` have passed on the wall clock, unless it ended before.
class Deadline {
  public:
    Deadline(double seconds, Runner::Simulator& simulator) {
        if (seconds <= 0) return;
        m_thread = std::thread([this, seconds, &simulator] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return m_finished; }))
                simulator.RequestStop();
        });
    }
    ~Deadline() {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// As a host embedding the app would: offers the feedback popup once, `seconds` of game time after
// the hub scene is first active, unless feedback was already sent from this device.
[[nodiscard]] Engine::Subscription OfferFeedbackAfter(Engine::Runtime& runtime, double seconds) {
    auto waited = std::make_shared<double>(0);
    return runtime.AddHook(Engine::Runtime::HookPhase::Late, [&runtime, waited, seconds] {
        const auto* scene = runtime.activeScene();
        if (*waited < 0 || !scene || scene->buildIndex() != 1) return;
        *waited += Engine::Time::unscaledDeltaTime();
        if (*waited < seconds) return;
        *waited = -1;
        if (auto* system = zirivaDadoSystem::Instance()) system->ShowFeedbackLRIfNotSent();
    });
}

// The frame loop at the target frame rate, until the time is up or the process is interrupted.
int RunFrames(Engine::Runtime& runtime, double seconds) {
    if (runtime.targetFrameRate() <= 0) runtime.SetTargetFrameRate(60);
    const auto start = std::chrono::steady_clock::now();
    while (!g_interrupted) {
        const auto frameStart = std::chrono::steady_clock::now();
        if (seconds > 0 && std::chrono::duration<double>(frameStart - start).count() >= seconds)
            break;
        runtime.Tick();
        const int fps = runtime.targetFrameRate() > 0 ? runtime.targetFrameRate() : 60;
        std::this_thread::sleep_until(frameStart + std::chrono::microseconds(1'000'000 / fps));
    }
    return 0;
}

// The simulator's hooks into this launch of the app and the embedded backend (`embeddedBackend`
// false: a backend elsewhere, so no outbox, seeding or restarts).
Runner::SimulatorHost MakeSimulatorHost(const AppHost& host, Emulator::Server& embedded,
                                        const Emulator::Options& backendOptions,
                                        Runner::FriendSeeder& seeder, bool embeddedBackend) {
    Runner::SimulatorHost simHost;
    Runner::ConnectDevice(simHost, host.device);
    simHost.webViews = host.os;
    simHost.canRelaunch = true;
    if (!embeddedBackend) return simHost;
    simHost.signInCode = [&embedded](const std::string& email) -> std::optional<std::string> {
        if (auto mail = embedded.LatestMail(email)) return mail->code;
        return std::nullopt;
    };
    simHost.signInLink = [&embedded](const std::string& email) -> std::optional<std::string> {
        if (auto mail = embedded.LatestMail(email); mail && mail->kind == "signIn")
            return mail->link;
        return std::nullopt;
    };
    using Seeded = Runner::ScenarioDriver::Seeded;
    simHost.seedFriend = [&seeder](const std::string& name, bool accepted, std::string& error) {
        const auto* social = SocialManager::Instance();
        const auto* me = social && social->IsUserValidated() ? social->GetUserProfile() : nullptr;
        if (!me) {
            error = "the device's user has no social profile";
            return Seeded::NotYet;
        }
        return seeder.Seed(me->userId, me->Username(), me->AvatarId(), social->GetDatabase(), name,
                           accepted, error)
                   ? Seeded::Done
                   : Seeded::Failed;
    };
    // As `vantor-backend push send --data <backend> --token <the app's token>` does.
    simHost.sendPush = [backendDir = backendOptions.dataDir](
                           const std::string& title, const std::string& body,
                           const std::string& link, std::string& error) {
        const auto token = zirivaDadoSystem::GetFcmToken();
        if (!token || token->empty()) {
            error = "the app has no push token (the notification prompt is not answered?)";
            return Seeded::NotYet;
        }
        Emulator::PushMessage message;
        message.token = *token;
        message.title = title;
        message.body = body;
        if (!link.empty()) message.data["deep_link"] = link;
        std::ostringstream out, err;
        if (Emulator::Admin::SendPush(backendDir, message, out, err) != 0) {
            error = err.str();
            return Seeded::Failed;
        }
        return Seeded::Done;
    };
    // Mailed links reach the running phone as a person taps them in their mail app: F5 opens the
    // one mailed for the sign-in that waits, `vantor-hub open URL` any link; the verification
    // screen's hint says so.
    simHost.openMailedLink = [signInLink = simHost.signInLink, deepLink = simHost.deepLink] {
        const std::string pending = zirivaDadoSystem::GetPendingEmailLink();
        const auto link = pending.empty() || !signInLink ? std::nullopt : signInLink(pending);
        if (!link) {
            Engine::Log::Warning(pending.empty()
                                     ? "vantor-hub: no sign-in waits, so no mailed link to open"
                                     : "vantor-hub: no sign-in link was mailed to " + pending);
            return;
        }
        if (deepLink) deepLink(*link);
    };
    simHost.restartBackend = [&embedded, &backendOptions](std::string& error) {
        embedded.Stop();
        const auto started = embedded.Start(backendOptions);
        if (!started.ok) error = "the backend did not start again: " + started.error;
        Engine::Log::Debug("vantor-hub: backend restarted");
        return started.ok;
    };
    simHost.eventCount = [&embedded](const std::string& name) -> std::optional<size_t> {
        size_t count = 0;
        for (const auto& record : embedded.Analytics(name)) count += record.kind == "event";
        return count;
    };
    simHost.presenceSeenBy = [&seeder, services = host.services](
                                 const std::string& name,
                                 std::string& error) -> std::optional<std::string> {
        const auto backend = services ? services->backend : nullptr;
        const auto user = backend ? backend->GetAuth().CurrentUser() : std::nullopt;
        if (!user) {
            error = "nobody is signed in on the device";
            return std::nullopt;
        }
        return seeder.PresenceSeenBy(name, user->uid, error);
    };
    return simHost;
}

int Run(Runner::SimulatorOptions sim, const ProgramOptions& program) {
    Engine::Logger::Get().AddSink(std::make_shared<Engine::StderrSink>());
    const std::filesystem::path content = VANTOR_CONTENT_DIR;
    // The demo tour starts from a first install, so it gets a fresh device unless one is named.
    std::optional<Engine::TemporaryFolder> demoDevice;
    if (!sim.headless && !HasDisplay()) {
        sim.headless = true;
        if (sim.script.empty()) {
            sim.script = content / "scenarios" / "demo.txt";
            if (sim.screenshotDir == ".") sim.screenshotDir = "screenshots";
            if (sim.deviceDir.empty()) sim.deviceDir = demoDevice.emplace("vantor-hub-demo").Path();
            std::fprintf(stderr,
                         "vantor-hub: no display; running the demo scenario headless, "
                         "screenshots go to %s\n",
                         std::filesystem::absolute(sim.screenshotDir).string().c_str());
        }
    }
    if (sim.deviceDir.empty()) sim.deviceDir = Engine::DataFolder::DefaultDeviceFolder();
    // Cache files are handed to the video player by path, and it reads relative paths as content.
    sim.deviceDir = std::filesystem::absolute(sim.deviceDir);
    std::filesystem::create_directories(sim.deviceDir);
    if (!sim.script.empty()) std::filesystem::create_directories(sim.screenshotDir);

    Emulator::Server embedded;
    // --backend, else the app's setting, else an emulator of our own; a list names equal
    // instances the app moves between.
    if (sim.backendUrl.empty())
        sim.backendUrl = AppSettings::Load(content / "settings" / "app.json").backendUrls;
    std::string backendUrl = sim.backendUrl;
    Emulator::Options backendOptions;
    if (backendUrl.empty()) {
        backendOptions.dataDir = sim.deviceDir / "backend";
        backendOptions.contentDir = content;
        const auto started = embedded.Start(backendOptions);
        if (!started.ok) {
            Engine::Log::Error("vantor-hub: the backend emulator did not start: " + started.error);
            return 2;
        }
        backendUrl = started.baseUrl;
        backendOptions.port = started.port;  // a restart comes back at the same address
        Engine::Log::Debug("vantor-hub: backend at " + backendUrl);
    }

    const std::filesystem::path phoneDir = sim.deviceDir / "phone";
    if (!sim.signedIn.empty()) {
        std::string error;
        const auto appData = Plugins::SimulatedDevice(phoneDir).AppDataDir(kHubPackage) / "data";
        if (!sim.backendUrl.empty() ||
            !Runner::SignInBeforeLaunch(embedded, appData, sim.signedIn, error)) {
            Engine::Log::Error("vantor-hub: --signed-in " + sim.signedIn + ": " +
                               (error.empty() ? "needs the embedded backend" : error));
            return 2;
        }
    }

    // Headless without a script nobody looks at the frames: run the app alone on the real clock.
    const bool drawn = !sim.headless || !sim.script.empty();
    Runner::FriendSeeder seeder(embedded, sim.deviceDir / "friends");
    Runner::LinkDrop links(sim.deviceDir);
    if (const auto listening = links.Listen(); !listening)
        Engine::Log::Warning("vantor-hub: vantor-hub open cannot reach this run: " +
                             listening.error().message);
    // One simulator for every launch of the app: a script that relaunches it goes on in the next.
    std::optional<Runner::Simulator> simulator;
    bool offline = sim.offline;
    int status = 0;
    std::string summary;
    for (;;) {
        // Airplane mode, as the phone was left: its web requests and backend clients both see it.
        Engine::Network::Device()->SetOnline(!offline);
        Engine::Runtime runtime{
            drawn ? Runner::MakeSimulatorClock(sim) : std::make_shared<Engine::RealClock>(),
            Engine::RuntimeOptions{.contentDir = content, .screenSize = sim.ScreenSize()}};
        RegisterAppComponents(Engine::ComponentRegistry::Global());
        if (drawn && !simulator) {
            // The first frame goes out before the HTTP and video libraries are mapped: the app's
            // clients are made next, and their threads would open the HTTP one at once.
            Engine::DeferNetworkLibrary();
            Engine::DeferVideoLibraries();
        }
        AppBootstrapOptions app;
        app.contentDir = content;
        app.deviceDir = phoneDir;
        app.backendUrl = backendUrl;
        app.device = Runner::DeviceOptionsFrom(sim);
        const AppHost host = ConfigureApp(runtime, app);
        if (!sim.referrer.empty() && host.phone) host.phone->Install(kHubPackage, sim.referrer);

        Runner::SimulatorHost simHost =
            MakeSimulatorHost(host, embedded, backendOptions, seeder, sim.backendUrl.empty());
        if (auto* table = runtime.Find<Engine::Localization>())
            table->UseTranslationOf("VERIFICATION_HINT", "VERIFICATION_HINT_SIMULATOR");
        // `vantor-hub open URL` from another terminal: a few looks a second are enough for a
        // person's tap.
        Engine::Subscription linkPolling = runtime.AddHook(
            Engine::Runtime::HookPhase::Late, [&links, deepLink = simHost.deepLink] {
                if (Engine::Time::frameCount() % 15 != 0) return;
                for (const auto& url : links.Take())
                    if (deepLink) deepLink(url);
            });
        Runner::DebugOverlay overlay(runtime, backendUrl);
        simHost.toggleDebugOverlay = [&overlay] { overlay.Toggle(); };
        if (const char* shown = std::getenv("VANTOR_DEBUG_OVERLAY");
            shown && std::string(shown) == "1")
            overlay.Toggle();
        Engine::Subscription feedbackOffer;
        if (program.feedbackAfter >= 0)
            feedbackOffer = OfferFeedbackAfter(runtime, program.feedbackAfter);
        runtime.LoadScene(0);
        if (!drawn) {
            status = RunFrames(runtime, program.seconds);
            linkPolling.Reset();
            ShutdownApp();
            break;
        }
        if (simulator)
            simulator->SetHost(std::move(simHost));
        else
            simulator.emplace(sim, std::move(simHost));
        g_simulator = &*simulator;
        {
            const Deadline deadline(program.seconds, *simulator);
            status = simulator->Run(runtime);
        }
        // Whatever ended the run, nothing waits for a first frame any more.
        Engine::EndNetworkLibraryDeferral();
        Engine::EndVideoLibraryDeferral();
        g_simulator = nullptr;
        const auto relaunch = simulator->TakeRelaunch();
        Engine::Log::Debug("vantor-hub: " + std::string(relaunch ? "killed" : "stopped") +
                           " after " + std::to_string(Engine::Time::frameCount()) + " frames");
        simulator->Detach();
        linkPolling.Reset();
        ShutdownApp();
        // The app's kept-alive connections would hold the server's workers until they time out.
        Engine::WebClient::Shared().CloseConnections();
        if (!relaunch || g_interrupted) {
            summary = simulator->summary();
            break;
        }
        offline = relaunch->offline;
    }
    embedded.Stop();
    // The last line of a scripted run says how it went.
    if (!summary.empty()) std::fprintf(stderr, "%s\n", summary.c_str());
    return status;
}

// `vantor-hub open URL [--device DIR]`: the link opened on the phone of the running instance.
int OpenInRunningInstance(const std::vector<std::string>& arguments) {
    std::string url;
    std::filesystem::path device;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--device" && i + 1 < arguments.size()) {
            device = arguments[++i];
        } else if (arguments[i].rfind("--device=", 0) == 0) {
            device = arguments[i].substr(9);
        } else if (url.empty() && arguments[i].rfind("--", 0) != 0) {
            url = arguments[i];
        } else {
            std::fprintf(stderr, "usage: vantor-hub open URL [--device DIR]\n");
            return 2;
        }
    }
    if (url.empty()) {
        std::fprintf(stderr, "usage: vantor-hub open URL [--device DIR]\n");
        return 2;
    }
    if (device.empty()) device = Engine::DataFolder::DefaultDeviceFolder();
    if (const auto dropped = Runner::LinkDrop::Drop(std::filesystem::absolute(device), url);
        !dropped) {
        std::fprintf(stderr, "vantor-hub open: %s\n", dropped.error().message.c_str());
        return 1;
    }
    return 0;
}

std::string Usage() {
    return "usage: vantor-hub [options]\n"
           "       vantor-hub open URL [--device DIR]   open a link (a mailed sign-in link) on "
           "the running instance's phone\n"
           "The Vantor+ hub on the desktop, with its embedded backend and sample content.\n"
           "Keys in the window: Escape = back, F2 (or Ctrl+R) = rotate, F3 = the developer "
           "overlay,\nF4 = airplane mode, F5 = open the link mailed for the waiting sign-in (the "
           "overlay is not in release builds; VANTOR_DEBUG_OVERLAY=1 starts with it shown).\n"
           "Every key, the scenario commands, reading the mailed sign-in code and where the "
           "device keeps its data: runner/SIMULATOR.md.\n\n" +
           Runner::SimulatorUsage(
               {{"--seconds N", "stop after N seconds"},
                {"--feedback-after N",
                 "offer the feedback popup N seconds after the hub shows (once, unless sent)"},
                {"-h, --help", "this list"}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "open")
        return OpenInRunningInstance(std::vector<std::string>(argv + 2, argv + argc));
    const auto options = Runner::ParseSimulatorOptions(argc, argv);
    const auto program =
        ParseProgramOptions(options ? options->unparsed : RawArguments(argc, argv));
    if (program && program->help) {
        std::printf("%s", Usage().c_str());
        return 0;
    }
    if (!options || !program) {
        std::fprintf(stderr, "vantor-hub: %s\n\n%s",
                     (options ? program.error() : options.error()).message.c_str(),
                     Usage().c_str());
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return Run(*options, *program);
}
