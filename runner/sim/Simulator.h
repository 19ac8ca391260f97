#pragma once
// The desktop simulator: one phone in a window (or off-screen with --headless), the engine's scene
// graph drawn every frame, mouse and keyboard as touch and typing, and scenario scripts.
//
// Use from main (see DeviceBridge.h for the device kit):
//     auto options = ParseSimulatorOptions(argc, argv);  // options.error() when bad
//     Runtime runtime{MakeSimulatorClock(*options),
//                     {.contentDir = ..., .screenSize = options->ScreenSize()}};
//     Simulator simulator{*options, host};  // host: device and outbox hooks
//     return simulator.Run(runtime);              // the exit code
//
// Threading: main thread only. Lifetime: the simulator attaches hooks to one runtime and must be
// destroyed (or detached) before it.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/services/DesktopOsActions.h"
#include "runner/sim/Display.h"
#include "runner/sim/HtmlWebView.h"
#include "runner/sim/Input.h"
#include "runner/sim/Renderer.h"
#include "runner/sim/Scenario.h"
#include "runner/sim/SimulatorOptions.h"
#include "runner/sim/Visuals.h"

namespace Vantor::Engine {
class Runtime;
}

namespace Vantor::Runner {

// What the simulator needs from the rest of the program; every member is optional.
struct SimulatorHost {
    // Pointer routing and text input (null: the ui layer's event system).
    InputTarget* input = nullptr;
    // How widgets are drawn (null: DefaultVisuals()).
    const VisualRegistry* visuals = nullptr;
    // The device's notifications: screen turned, back key, focus, pause, deep link opened.
    std::function<void(int width, int height, bool landscape)> screenChanged;
    std::function<void()> backKey;
    std::function<void(bool hasFocus)> focusChanged;
    std::function<void(bool paused)> pauseChanged;
    std::function<void(const std::string& url)> deepLink;
    // The latest sign-in code mailed to an address (the emulator's outbox), for code-from-outbox.
    std::function<std::optional<std::string>(const std::string& email)> signInCode;
    // Seeds another user as the device user's friend (accepted) or as a pending request.
    std::function<ScenarioDriver::Seeded(const std::string& name, bool accepted,
                                         std::string& error)>
        seedFriend;
    // The latest sign-in link mailed to an address, for link-from-outbox.
    std::function<std::optional<std::string>(const std::string& email)> signInLink;
    // relaunch: the program can end the app and start it again (Simulator::TakeRelaunch).
    bool canRelaunch = false;
    // restart-backend: stops the embedded backend and starts it again (false with the reason).
    std::function<bool(std::string& error)> restartBackend;
    // friend-sees: the device user's presence as a seeded friend's phone last read it.
    std::function<std::optional<std::string>(const std::string& name, std::string& error)>
        presenceSeenBy;
    // expect-events: analytics events of a name the backend stored.
    std::function<std::optional<size_t>(const std::string& name)> eventCount;
    // A push message to the app through the backend, for push-send.
    std::function<ScenarioDriver::Seeded(const std::string& title, const std::string& body,
                                         const std::string& link, std::string& error)>
        sendPush;
    // F3: the developer's overlay (empty: the key does nothing).
    std::function<void()> toggleDebugOverlay;
    // F5: opens the sign-in link mailed for the sign-in that waits, as a person taps it in their
    // mail app (empty: the key does nothing).
    std::function<void()> openMailedLink;
    // The OS actions whose web views the simulator draws over the app (null: none are drawn).
    std::shared_ptr<Engine::DesktopOsActions> webViews;
    // Where scenario `log` lines go (default: standard output).
    std::function<void(const std::string& line)> log;
};

// The visual adapters of the engine's ui widgets.
const VisualRegistry& DefaultVisuals();

// Headless runs on a manual clock stepped one frame at a time (frames are reproducible); a window
// runs on the real clock.
std::shared_ptr<Engine::Clock> MakeSimulatorClock(const SimulatorOptions& options);

class Simulator final : private ScenarioDriver {
  public:
    explicit Simulator(SimulatorOptions options, SimulatorHost host = {});
    ~Simulator() override;
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the display and joins the runtime's render phase; false with error().
    bool Attach(Engine::Runtime& runtime);
    void Detach();
    // Loads the options' script (or `scenario`); false with error() when it does not parse.
    bool LoadScript();
    void SetScenario(std::vector<ScenarioCommand> commands);

    // Runs until the window is closed, the process is interrupted or the script has ended.
    // Returns 0 on success, 1 when the script failed, 2 when the simulator could not start.
    int Run(Engine::Runtime& runtime);
    // One turn of the loop: desktop events, one frame, then a script step. False when done.
    bool Frame();

    // What the next launch needs when the script asked for one: Run() then returned early, the
    // program ends the app, starts it again and hands the simulator the new runtime (the script
    // goes on where it was).
    struct RelaunchRequest {
        bool offline = false;
    };
    std::optional<RelaunchRequest> TakeRelaunch();
    // The host of the next launch (its device kit is new).
    void SetHost(SimulatorHost host) { m_host = std::move(host); }

    // Ends Run() after the current frame; safe from any thread and from signal handlers.
    void RequestStop() { m_stopRequested = true; }

    // Run-time controls (keys in the window, commands in scripts).
    void Rotate() override;
    void PressBack();
    void SetFocus(bool hasFocus);
    void SetPaused(bool paused);
    void OpenDeepLink(const std::string& url);
    // Airplane mode (F4) and a slow network: the phone's connection (Engine::Network::Device()).
    void SetNetwork(bool online, int delayMs) override;
    void ToggleAirplaneMode();

    const SimulatorOptions& options() const { return m_options; }
    const Renderer* renderer() const { return m_renderer.get(); }
    HtmlWebView* webView() const { return m_webView.get(); }
    Display* display() const { return m_display.get(); }
    const ScenarioRunner* scenario() const { return m_scenario.get(); }
    const std::string& error() const { return m_error; }
    // After a scripted Run(): one line that says how it went and where the screenshots are.
    const std::string& summary() const { return m_summary; }
    // The same line for the script as it stands now.
    std::string Summary() const;

  private:
    // ScenarioDriver
    Engine::GameObject* FindObject(std::string_view nameOrPath) const override;
    std::optional<Engine::Vector2> CenterOf(const Engine::GameObject& object) const override;
    void Push(InputEvent event) override;
    void Back() override { PressBack(); }
    void DeepLink(const std::string& url) override { OpenDeepLink(url); }
    std::optional<std::string> SignInCode(const std::string& email) override;
    Seeded SeedFriend(const std::string& name, bool accepted, std::string& error) override;
    std::optional<std::string> SignInLink(const std::string& email) override;
    bool RestartBackend(std::string& error) override;
    bool Relaunch(bool offline, std::string& error) override;
    std::optional<std::string> PresenceSeenBy(const std::string& name, std::string& error) override;
    std::optional<size_t> EventCount(const std::string& name) override;
    bool AnswerNotificationPrompt(bool allow) override;
    Seeded SendPush(const std::string& title, const std::string& body, const std::string& link,
                    std::string& error) override;
    // The person's answer to a permission prompt the app shows, as --notifications says.
    void AnswerPermissionPrompt();
    bool TextDrawn(std::string_view text) const override;
    Engine::Expected<void> Screenshot(const std::string& name) override;
    double GameTime() const override;
    void Log(const std::string& text) override;
    std::string WhyNotTappable(const Engine::GameObject& object) const override;
    std::string Trouble() override;
    std::string TextsOffScreen() const override;
    std::string LayoutFaults() override;
    bool Opened(std::string_view url) const override;
    std::string WhyNotShown(const Engine::GameObject& object) const override;
    bool Covered(const Engine::GameObject& object) override;

    Engine::GameObject* FindOne(std::string_view nameOrPath) const;
    void SaveFailureScreenshot();
    void PollDesktopEvents();
    void HandleKey(int keycode, bool control);
    void Render();

    SimulatorOptions m_options;
    SimulatorHost m_host;
    Engine::Runtime* m_runtime = nullptr;
    Engine::Subscription m_renderHook;  // drawing each frame of m_runtime while attached
    std::unique_ptr<Display> m_display;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<HtmlWebView> m_webView;
    bool m_overlayDrawn = false;  // the web view or a note was drawn over the last frame
    // Where the app last sent the user outside itself, shown for a moment as a phone would.
    struct OpeningNote {
        std::string url;
        double until = 0;  // game time
    };
    std::optional<OpeningNote> m_openingNote;
    size_t m_openedSeen = 0;
    bool NoteShowing();
    std::unique_ptr<InputTarget> m_ownedInput;
    std::unique_ptr<ScenarioRunner> m_scenario;
    // While a script runs: the first missing localisation string the app logged.
    class MissingStringWatch;
    std::shared_ptr<MissingStringWatch> m_missingStrings;
    int m_screenshots = 0;
    std::vector<std::filesystem::path> m_shotFiles;  // this run's, in the order taken
    void WriteContactSheet();
    std::string m_summary;
    bool m_landscape = false;
    bool m_quit = false;
    std::atomic<bool> m_stopRequested{false};
    std::optional<RelaunchRequest> m_relaunch;
    // Frame cost (the frame's work, without the pacing wait), printed once a second when the
    // environment sets VANTOR_FRAME_STATS.
    struct FrameStats {
        bool enabled = false;
        int frames = 0;
        double totalMs = 0;
        double worstMs = 0;
        bool firstFrameReported = false;
        std::chrono::steady_clock::time_point launched = std::chrono::steady_clock::now();
    } m_stats;
    void NoteFrameCost(std::chrono::steady_clock::time_point start, int fps);
    bool m_pointerDown = false;
    bool m_promptAsked = false;  // the window's dialog was shown for the pending prompt
    bool m_sdlStarted = false;
    std::string m_error;
};

}  // namespace Vantor::Runner
