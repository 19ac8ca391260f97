/*
 * Runs an app's Runtime on a desktop, in an SDL window or headless, driven by a person or by a
 * scripted scenario. Run attaches the runtime, loads the script and calls Frame until it returns
 * false. A frame polls SDL events into Push, ticks the runtime, whose render hook calls Render,
 * answers a pending permission prompt and then lets the scenario take a step on what was just
 * drawn. The scenario calls back into this object to find objects, take screenshots and check the
 * layout. Attach must succeed before frames can run, and Detach undoes it in reverse dependency
 * order.
 */
#include "runner/sim/Simulator.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/net/NetworkLibrary.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/video/VideoDecoder.h"
#include "runner/sim/ContactSheet.h"
#include "runner/sim/LayoutChecks.h"

namespace Vantor::Runner {

using Engine::GameObject;
using Engine::Rect;
using Engine::Runtime;
using Engine::Vector2;

namespace {

// The first match depth-first, preferring one that is shown (screens exist once per orientation).
GameObject* FindByName(const GameObject& object, std::string_view name, GameObject*& hidden) {
    // Callers get a pointer they can act on although the tree is walked as const.
    auto* self = const_cast<GameObject*>(&object);
    if (object.name() == name) {
        if (object.activeInHierarchy()) return self;
        // The first inactive match is remembered, not returned, so the search goes on for an
        // active one. The caller passes the same variable for several roots, and an earlier find
        // is not overwritten.
        if (!hidden) hidden = self;
    }
    for (size_t i = 0; i < object.childCount(); ++i)
        if (auto* found = FindByName(*object.GetChild(i), name, hidden)) return found;
    return nullptr;
}

// True when inner lies within outer, each edge being allowed to stick out by up to slack. With an
// outer rectangle from 0 to 100 and a slack of 1, an inner left edge at -0.5 passes and one at -2
// does not.
bool Inside(const Rect& outer, const Rect& inner, float slack) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.width <= outer.x + outer.width + slack &&
           inner.y + inner.height <= outer.y + outer.height + slack;
}

std::string Describe(const Rect& r) {
    char text[96];
    // Rounded to whole units: x 10.4, y 20, width 100 and height 50 give "(10,20 100x50)".
    // snprintf cuts a longer text to the buffer.
    std::snprintf(text, sizeof text, "(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.width, r.height);
    return text;
}

}  // namespace

// A log sink that keeps the first line containing "Missing String" and ignores later ones. Summary
// and Run turn that line into a failure even when the script itself passed.
class Simulator::MissingStringWatch final : public Engine::LogSink {
  public:
    void Write(const Engine::LogLine& line) override {
        // Ordinary lines are turned away before the lock is taken.
        if (line.text.find("Missing String") == std::string::npos) return;
        const std::lock_guard lock(m_mutex);
        if (m_first.empty()) m_first = line.text;
    }
    std::string First() const {
        const std::lock_guard lock(m_mutex);
        return m_first;
    }

  private:
    // Guards m_first, since a line may be logged on one thread while First is read on another;
    // First returns a copy for the same reason.
    mutable std::mutex m_mutex;
    std::string m_first;
};

// Shared objects the process has mapped (the dynamic loader's work so far): distinct files whose
// name carries ".so", from the kernel's list of this process's mappings.
int CountSharedObjects() {
    std::ifstream maps("/proc/self/maps");
    // A set, because one library is usually mapped in several segments and so appears on several
    // lines.
    std::set<std::string> files;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        // Anonymous mappings and entries such as the stack carry no path.
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        const std::string name = path.substr(path.rfind('/') + 1);
        const size_t so = name.find(".so");
        // The ".so" must end the name or be followed by a dot: "libc.so.6" has its ".so" at 4 and
        // a dot at 7, so it counts, while "x.sock" has a 'c' there and does not.
        if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.'))
            files.insert(path);
    }
    return static_cast<int>(files.size());
}

// Headless runs get a clock that moves only when it is told to; Frame recognises it by its type
// and advances it by one frame's length. A window follows real time.
std::shared_ptr<Engine::Clock> MakeSimulatorClock(const SimulatorOptions& options) {
    if (options.headless) return std::make_shared<Engine::ManualClock>();
    return std::make_shared<Engine::RealClock>();
}

Simulator::Simulator(SimulatorOptions options, SimulatorHost host)
    : m_options(std::move(options)), m_host(std::move(host)), m_landscape(m_options.landscape) {
    // Frame statistics are on for a value other than the empty string or "0"; an unset variable
    // leaves them off.
    const char* stats = std::getenv("VANTOR_FRAME_STATS");
    m_stats.enabled = stats && *stats && std::string_view(stats) != "0";
}

// Adds one frame's cost to the running figures and prints them once fps frames have gathered,
// about one second of game time. Frame calls this before it sleeps, so the wait that keeps the
// pace is not counted as work.
void Simulator::NoteFrameCost(std::chrono::steady_clock::time_point start, int fps) {
    if (!m_stats.enabled) return;
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    ++m_stats.frames;
    m_stats.totalMs += ms;
    m_stats.worstMs = std::max(m_stats.worstMs, ms);
    // At 60 frames a second the line comes with the 60th frame; if those took 300 ms together, the
    // mean printed is 5.00 ms. The figures then start again from zero.
    if (m_stats.frames < fps) return;
    std::fprintf(stdout, "[frames] t=%.2f s: %d frames, mean %.2f ms, worst %.2f ms\n",
                 std::chrono::duration<double>(now - m_stats.launched).count(), m_stats.frames,
                 m_stats.totalMs / m_stats.frames, m_stats.worstMs);
    std::fflush(stdout);
    m_stats.frames = 0;
    m_stats.totalMs = m_stats.worstMs = 0;
}

Simulator::~Simulator() {
    Detach();
    // The logger was handed this sink in SetScenario and would otherwise go on feeding it after
    // the simulator is gone.
    if (m_missingStrings) Engine::Logger::Get().RemoveSink(m_missingStrings.get());
}

// Builds display, renderer and input for the runtime and hooks Render into its frame. Returns
// false with m_error set when SDL or the display cannot start. Detaching first means that a second
// call starts from nothing rather than stacking a second hook on the first.
bool Simulator::Attach(Runtime& runtime) {
    Detach();
    // Events only: no display is needed headless, and SDL turns SIGINT into a quit event.
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        m_error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
    // Lets Detach balance SDL_Init even when a later step here fails.
    m_sdlStarted = true;
    const Engine::Vector2 size = m_options.ScreenSize();
    runtime.SetScreenSize(size);
    runtime.SetSafeArea(m_options.SafeArea(m_landscape));
    const int w = static_cast<int>(size.x);
    const int h = static_cast<int>(size.y);
    if (m_options.headless) {
        m_display = std::make_unique<HeadlessDisplay>(w, h);
    } else {
        auto window = std::make_unique<WindowDisplay>("Vantor+ hub", w, h);
        // SDL sends typed characters as SDL_TEXTINPUT events only while text input is started.
        if (window->ok()) SDL_StartTextInput();
        m_display = std::move(window);
    }
    if (!m_display->renderer()) {
        // The message is copied before the display that holds it is destroyed.
        m_error = m_display->error();
        m_display.reset();
        return false;
    }
    const VisualRegistry& visuals = m_host.visuals ? *m_host.visuals : DefaultVisuals();
    m_renderer = std::make_unique<Renderer>(m_display->renderer(), visuals);
    // The off-screen surface keeps its pixels; a window's back buffer does not after a present.
    m_renderer->SetPartialRedraw(m_options.headless);
    if (m_host.webViews) m_webView = std::make_unique<HtmlWebView>(m_host.webViews);
    if (!m_renderer->error().empty()) Engine::Log::Warning("simulator: " + m_renderer->error());
    // Set only once display and renderer exist. Detach takes a set m_runtime as the sign that
    // there is a hook to remove and that library deferrals are to be ended.
    m_runtime = &runtime;
    // A host that brings its own input keeps it; Push falls back to this one otherwise.
    if (!m_host.input) m_ownedInput = MakeUiInput(runtime);
    m_renderHook = runtime.AddHook(Runtime::HookPhase::Render, [this] { Render(); });
    // The first frame goes out before the video libraries are mapped (videos that play on awake
    // start a frame later).
    Engine::DeferVideoLibraries();
    Engine::DeferNetworkLibrary();
    return true;
}

// Can be called repeatedly and after a failed Attach, as each step copes with what was never
// built. The hook goes first so that no Render runs on a half-dismantled simulator.
void Simulator::Detach() {
    if (m_runtime) {
        m_renderHook.Reset();
        m_runtime = nullptr;
        // Nothing draws a first frame any more.
        Engine::EndNetworkLibraryDeferral();
        Engine::EndVideoLibraryDeferral();
    }
    m_webView.reset();
    // The renderer goes before the display because it draws through the display's SDL renderer,
    // and its textures belong to that.
    m_renderer.reset();
    m_display.reset();
    m_ownedInput.reset();
    if (m_sdlStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    m_sdlStarted = false;
}

// No script is a success too: the simulator then runs interactively, without a scenario. On a
// parse failure m_error names the file and the reason.
bool Simulator::LoadScript() {
    if (m_options.script.empty()) return true;
    auto parsed = LoadScenario(m_options.script);
    if (!parsed) {
        m_error = m_options.script.string() + ": " + parsed.error().message;
        return false;
    }
    SetScenario(std::move(*parsed));
    return true;
}

void Simulator::SetScenario(std::vector<ScenarioCommand> commands) {
    // One watch serves all scripts set on this simulator, so it is registered with the logger only
    // once. It is in place before the runner exists and therefore sees what the first frame logs.
    if (!m_missingStrings) {
        m_missingStrings = std::make_shared<MissingStringWatch>();
        Engine::Logger::Get().AddSink(m_missingStrings);
    }
    m_scenario =
        std::make_unique<ScenarioRunner>(std::move(commands), static_cast<ScenarioDriver&>(*this));
}

// Returns the process's exit code: 2 when it cannot start or the script cannot be read, 1 when a
// script failed, was stopped early or left a missing string behind, and 0 otherwise.
int Simulator::Run(Runtime& runtime) {
    if (!Attach(runtime)) {
        std::fprintf(stderr, "simulator: %s\n", m_error.c_str());
        return 2;
    }
    // A scenario set beforehand with SetScenario wins over the script file in the options.
    if (!m_scenario && !LoadScript()) {
        std::fprintf(stderr, "simulator: %s\n", m_error.c_str());
        return 2;
    }
    while (Frame()) {
    }
    // A relaunch is no verdict on the script: the request stays in m_relaunch for the caller to
    // collect with TakeRelaunch, and no summary is written.
    if (!m_scenario || m_relaunch) return 0;
    m_summary = Summary();
    return m_scenario->status() == ScenarioRunner::Status::Passed && Trouble().empty() ? 0 : 1;
}

// One line a person reads at the end of a scripted run.
std::string Simulator::Summary() const {
    // Longer texts, such as a long error with a long path, are cut to this size by snprintf. The
    // caller must have a scenario, because its status is read unconditionally.
    char line[2048];
    const auto where = std::filesystem::absolute(m_options.screenshotDir).string();
    const auto name =
        m_options.script.empty() ? std::string("scenario") : m_options.script.filename().string();
    const auto trouble = m_missingStrings ? m_missingStrings->First() : std::string();
    switch (m_scenario->status()) {
        case ScenarioRunner::Status::Passed:
            // A passed script still counts as failed when a missing string was logged, in step
            // with the exit code from Run.
            if (trouble.empty()) {
                std::snprintf(
                    line, sizeof line, "scenario passed: %s, %zu commands, %d screenshots in %s",
                    name.c_str(), m_scenario->commandCount(), m_screenshots, where.c_str());
                return line;
            }
            std::snprintf(line, sizeof line, "scenario failed: %s: at the end: %s", name.c_str(),
                          trouble.c_str());
            return line;
        case ScenarioRunner::Status::Failed:
            std::snprintf(line, sizeof line, "scenario failed: %s: %s (the screen is in %s)",
                          name.c_str(), m_scenario->error().c_str(), where.c_str());
            return line;
        // Reached when the frames ended before the script did, for example because the window was
        // closed.
        case ScenarioRunner::Status::Running:
            std::snprintf(line, sizeof line,
                          "scenario stopped: %s before its end (%d screenshots in %s)",
                          name.c_str(), m_screenshots, where.c_str());
            return line;
    }
    return {};
}

// Runs one frame and says whether another should follow. Input is polled before the tick so that
// it lands in this frame, and the scenario steps after the tick so that it sees the finished
// picture.
bool Simulator::Frame() {
    if (!m_runtime) return false;
    const auto start = std::chrono::steady_clock::now();
    PollDesktopEvents();
    // Tested after polling, so a window closed just now ends the run without another tick.
    if (m_quit || m_stopRequested) return false;
    auto* manual = dynamic_cast<Engine::ManualClock*>(&m_runtime->clock());
    // A target rate of zero or below means none was set; 60 is used, which also keeps the
    // divisions below from dividing by zero.
    const int fps = m_runtime->targetFrameRate() > 0 ? m_runtime->targetFrameRate() : 60;
    if (manual) manual->Advance(1.0 / fps);
    m_runtime->Tick();
    // After the tick, so that a permission requested during this frame is answered before the
    // script looks.
    AnswerPermissionPrompt();
    if (m_scenario) {
        // A passed script gets this one more frame, in which its last input lands.
        if (m_scenario->status() == ScenarioRunner::Status::Passed) {
            WriteContactSheet();
            return false;
        }
        // The script looks at the frame just drawn; what it does is delivered in the next one.
        if (m_scenario->Step() == ScenarioRunner::Status::Failed) {
            SaveFailureScreenshot();
            WriteContactSheet();
            return false;
        }
        // The step just taken may have asked for a relaunch, which ends this run at once.
        if (m_relaunch) return false;
    }
    NoteFrameCost(start, fps);
    // Frames keep the wall clock's pace so that answers from the network arrive in game time as
    // they would on a phone; a script line that only lets game time pass runs its frames at once.
    const bool fastForward = m_scenario && m_scenario->OnlyLettingTimePass();
    // The deadline counts from the start of the frame: at 60 frames a second it is 16666
    // microseconds later, so a frame that took 5 ms sleeps for nearly 12. A frame that overran
    // does not sleep at all.
    if (m_options.paceFrames && !fastForward)
        std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 / fps));
    return true;
}

// ---------------------------------------------------------------- frame phases

void Simulator::Push(InputEvent event) {
    // A full-screen web view takes every touch while it shows, as on a phone.
    if (const auto* pointer = std::get_if<PointerEvent>(&event);
        pointer && m_webView && m_runtime && m_webView->IsShowing()) {
        const int x = static_cast<int>(pointer->position.x);
        // Positions in the UI count up from the bottom edge and the web view's count down from the
        // top: on a screen 800 high, y 790 becomes 10.
        const int y = static_cast<int>(m_runtime->screenSize().y - pointer->position.y);
        if (pointer->phase == PointerEvent::Phase::Down) m_webView->PointerDown(x, y);
        if (pointer->phase == PointerEvent::Phase::Up) m_webView->PointerUp(x, y);
        // Moves are swallowed as well, so that dragging on the web view does not scroll the app
        // beneath. Text and keys are not pointer events and still go on to the app.
        return;
    }
    Deliver(m_host.input ? m_host.input : m_ownedInput.get(), event, [this](SpecialKey key) {
        if (key == SpecialKey::Escape) PressBack();
    });
}

void Simulator::Render() {
    if (!m_renderer || !m_runtime) return;
    // A web view or a note showing is drawn over the frame, so the frame under it is drawn afresh
    // each time.
    const bool note = NoteShowing();
    const bool overlay = (m_webView && m_webView->IsShowing()) || note;
    bool drew = true;
    // m_overlayDrawn forces one more full redraw after the overlay has gone; a partial one could
    // leave its pixels on the surface.
    if (overlay || m_overlayDrawn)
        m_renderer->Redraw(*m_runtime);
    else
        drew = m_renderer->Draw(*m_runtime);
    if (m_webView) m_webView->Draw(m_display->renderer(), m_display->width(), m_display->height());
    if (note) m_renderer->DrawNote("Opening " + m_openingNote->url);
    m_overlayDrawn = overlay;
    // When Draw reports that nothing was drawn, the picture already shown stays.
    if (drew) m_display->Present();
    // Counted before the deferrals end below, so the figure leaves out the libraries that waited
    // for this frame.
    if (drew && m_stats.enabled && !m_stats.firstFrameReported) {
        m_stats.firstFrameReported = true;
        std::fprintf(stdout, "[frames] shared objects mapped at the first drawn frame: %d\n",
                     CountSharedObjects());
        std::fflush(stdout);
    }
    // The first frame is on screen: what waited for it may load now.
    if (drew) {
        Engine::EndNetworkLibraryDeferral();
        Engine::EndVideoLibraryDeferral();
    }
}

// A link the app opened outside itself (the store, a browser) does nothing visible in the
// simulator: a short note says where the phone would have gone.
bool Simulator::NoteShowing() {
    constexpr double kNoteSeconds = 3;
    if (m_host.webViews) {
        const auto opened = m_host.webViews->OpenedUrls();
        // The list is compared by length with what was already seen. If 2 were seen and there are
        // now 4, only the fourth gets a note. A new link replaces a note still showing and starts
        // its three seconds afresh.
        if (opened.size() > m_openedSeen) {
            m_openedSeen = opened.size();
            m_openingNote = OpeningNote{opened.back(), GameTime() + kNoteSeconds};
        }
    }
    // Measured in game time, so the note also expires on schedule when a script runs its frames
    // faster than the wall clock.
    if (m_openingNote && GameTime() >= m_openingNote->until) m_openingNote.reset();
    return m_openingNote.has_value();
}

// ---------------------------------------------------------------- desktop events

void Simulator::PollDesktopEvents() {
    SDL_Event event;
    const float height = m_runtime->screenSize().y;
    // SDL counts y down from the top of the window and the UI counts up from the bottom: in a
    // window 800 high, y 10 becomes 790.
    const auto position = [height](int x, int y) {
        return Engine::Vector2{static_cast<float>(x), height - static_cast<float>(y)};
    };
    // Empties the queue, so several events can land in one frame. A quit does not stop the loop;
    // Frame looks at m_quit afterwards.
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                m_quit = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button != SDL_BUTTON_LEFT) break;
                m_pointerDown = true;
                Push(PointerEvent{PointerEvent::Phase::Down,
                                  position(event.button.x, event.button.y)});
                break;
            case SDL_MOUSEMOTION:
                // The app sees drags, not hovering: a touch screen reports no movement without a
                // finger down.
                if (m_pointerDown)
                    Push(PointerEvent{PointerEvent::Phase::Move,
                                      position(event.motion.x, event.motion.y)});
                break;
            case SDL_MOUSEBUTTONUP:
                // A release is passed on only if its press was, so the app does not get an Up
                // without a Down.
                if (event.button.button != SDL_BUTTON_LEFT || !m_pointerDown) break;
                m_pointerDown = false;
                Push(PointerEvent{PointerEvent::Phase::Up,
                                  position(event.button.x, event.button.y)});
                break;
            case SDL_TEXTINPUT:
                // Printable characters arrive here, already composed by the keyboard layout;
                // HandleKey deals only with editing keys and shortcuts.
                Push(TextEvent{event.text.text});
                break;
            case SDL_KEYDOWN:
                HandleKey(event.key.keysym.sym, (event.key.keysym.mod & KMOD_CTRL) != 0);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SetFocus(true);
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) SetFocus(false);
                if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) SetPaused(true);
                if (event.window.event == SDL_WINDOWEVENT_RESTORED) SetPaused(false);
                break;
            default:
                break;
        }
    }
}

// Turns keys into the app's special keys or into simulator controls. F2 or Ctrl+R rotates, F3
// toggles the debug overlay, F4 airplane mode, and F5 opens the mailed link. Letters act only with
// Ctrl, since without it they come in as text.
void Simulator::HandleKey(int keycode, bool control) {
    switch (keycode) {
        case SDLK_BACKSPACE:
            Push(KeyEvent{SpecialKey::Backspace});
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            Push(KeyEvent{SpecialKey::Enter});
            break;
        case SDLK_TAB:
            Push(KeyEvent{SpecialKey::Tab});
            break;
        case SDLK_ESCAPE:
            // Pushed like the other keys; it is the callback in Push that makes it a press of the
            // phone's back button.
            Push(KeyEvent{SpecialKey::Escape});
            break;
        case SDLK_DELETE:
            Push(KeyEvent{SpecialKey::Delete});
            break;
        case SDLK_LEFT:
            Push(KeyEvent{SpecialKey::Left});
            break;
        case SDLK_RIGHT:
            Push(KeyEvent{SpecialKey::Right});
            break;
        case SDLK_HOME:
            Push(KeyEvent{SpecialKey::Home});
            break;
        case SDLK_END:
            Push(KeyEvent{SpecialKey::End});
            break;
        case SDLK_F2:
            Rotate();
            break;
        case SDLK_F3:
            // The host's functions are optional, so they are tested before being called, here and
            // below.
            if (m_host.toggleDebugOverlay) m_host.toggleDebugOverlay();
            break;
        case SDLK_F4:
            ToggleAirplaneMode();
            break;
        case SDLK_F5:
            if (m_host.openMailedLink) m_host.openMailedLink();
            break;
        case SDLK_r:
            if (control) Rotate();
            break;
        case SDLK_a:
            if (control) Push(KeyEvent{SpecialKey::SelectAll});
            break;
        case SDLK_c:
            if (control) Push(KeyEvent{SpecialKey::Copy});
            break;
        case SDLK_x:
            if (control) Push(KeyEvent{SpecialKey::Cut});
            break;
        case SDLK_v:
            if (control) Push(KeyEvent{SpecialKey::Paste});
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- controls

void Simulator::SetNetwork(bool online, int delayMs) {
    const auto network = Engine::Network::Device();
    // The delay is set before the network comes back, so that requests let through by going online
    // already meet it.
    network->SetDelay(std::chrono::milliseconds(delayMs));
    network->SetOnline(online);
    // Being offline takes precedence in the message: offline with a delay of 300 reads "off",
    // online with 300 reads "slow, 300 ms a request".
    Engine::Log::Debug(std::string("simulator: network ") +
                       (!online       ? "off (airplane mode)"
                        : delayMs > 0 ? "slow, " + std::to_string(delayMs) + " ms a request"
                                      : "on"));
}

void Simulator::ToggleAirplaneMode() {
    // Passes no delay, so toggling also clears a slowdown that was set earlier.
    SetNetwork(!Engine::Network::Device()->IsOnline(), 0);
}

// Only records the request. Frame sees it after the script's step and stops, Run returns, and
// whoever called Run starts the app again. A host that cannot do this gets the base class's
// answer, as with the other optional abilities below.
bool Simulator::Relaunch(bool offline, std::string& error) {
    if (!m_host.canRelaunch) return ScenarioDriver::Relaunch(offline, error);
    m_relaunch = RelaunchRequest{offline};
    return true;
}

std::optional<Simulator::RelaunchRequest> Simulator::TakeRelaunch() {
    // Hands the request over once: it is cleared here, so a second call returns nothing and the
    // next run is not ended by an old request.
    auto request = m_relaunch;
    m_relaunch.reset();
    return request;
}

bool Simulator::RestartBackend(std::string& error) {
    if (!m_host.restartBackend) return ScenarioDriver::RestartBackend(error);
    return m_host.restartBackend(error);
}

std::optional<std::string> Simulator::PresenceSeenBy(const std::string& name, std::string& error) {
    if (!m_host.presenceSeenBy) return ScenarioDriver::PresenceSeenBy(name, error);
    return m_host.presenceSeenBy(name, error);
}

std::optional<size_t> Simulator::EventCount(const std::string& name) {
    // Without a host function the count is unknown, which is not the same as zero.
    return m_host.eventCount ? m_host.eventCount(name) : std::nullopt;
}

// Swaps the screen's sides, rebuilding the display's surface and then telling the runtime and the
// host. Does nothing before Attach.
void Simulator::Rotate() {
    if (!m_runtime || !m_display) return;
    m_landscape = !m_landscape;
    // The options hold the upright measures, whichever way the screen is turned: 400 by 800 gives
    // 800 by 400 in landscape.
    const int shortSide = m_options.width;
    const int longSide = m_options.height;
    const int w = m_landscape ? longSide : shortSide;
    const int h = m_landscape ? shortSide : longSide;
    m_renderer->SetTarget(nullptr);  // its textures belong to the renderer about to go
    if (!m_display->Resize(w, h)) {
        Engine::Log::Error("simulator: cannot rotate: " + m_display->error());
        // The turn failed, so the flag goes back to match the screen the runtime still has.
        m_landscape = !m_landscape;
    } else {
        m_runtime->SetScreenSize({static_cast<float>(w), static_cast<float>(h)});
        m_runtime->SetSafeArea(m_options.SafeArea(m_landscape));
        if (m_host.screenChanged) m_host.screenChanged(w, h, m_landscape);
    }
    // Needed after a failed resize as well, because the renderer was left without a target above.
    m_renderer->SetTarget(m_display->renderer());
}

void Simulator::PressBack() {
    if (m_host.backKey) m_host.backKey();
}

void Simulator::SetFocus(bool hasFocus) {
    // The runtime hears of the change first, then the host; the same order holds for pausing.
    if (m_runtime) m_runtime->SetApplicationFocus(hasFocus);
    if (m_host.focusChanged) m_host.focusChanged(hasFocus);
}

void Simulator::SetPaused(bool paused) {
    if (m_runtime) m_runtime->SetApplicationPause(paused);
    if (m_host.pauseChanged) m_host.pauseChanged(paused);
}

void Simulator::OpenDeepLink(const std::string& url) {
    if (m_host.deepLink) m_host.deepLink(url);
}

// ---------------------------------------------------------------- scenario driver

GameObject* Simulator::FindObject(std::string_view names) const {
    // "LandingP|LandingL": the first of the alternatives that is shown, else the first that exists.
    GameObject* existing = nullptr;
    while (true) {
        const size_t bar = names.find('|');
        auto* found = FindOne(names.substr(0, bar));
        if (found && found->activeInHierarchy()) return found;
        // Kept from the first alternative that exists at all, for when none is shown. The result
        // is null only if no alternative exists.
        if (!existing) existing = found;
        if (bar == std::string_view::npos) return existing;
        names = names.substr(bar + 1);
    }
}

// Finds an object by bare name anywhere in the loaded scenes, or by a path that starts at a root.
// An active match in a later scene beats an inactive one in an earlier scene, because hidden is
// shared by the whole search.
GameObject* Simulator::FindOne(std::string_view nameOrPath) const {
    if (!m_runtime || nameOrPath.empty()) return nullptr;
    const auto scenes = m_runtime->LoadedScenes();
    GameObject* hidden = nullptr;
    const size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        for (const auto* scene : scenes)
            for (const auto& root : scene->roots())
                if (auto* found = FindByName(*root, nameOrPath, hidden)) return found;
        return hidden;
    }
    // "Canvas/Panel/Button" looks for roots named "Canvas" and asks them for "Panel/Button";
    // "Canvas/" leaves nothing to look for and means the root itself.
    const auto rootName = nameOrPath.substr(0, slash);
    const auto rest = nameOrPath.substr(slash + 1);
    for (const auto* scene : scenes)
        for (const auto& root : scene->roots()) {
            // Roots may share a name, so the search goes on past one whose match is inactive.
            if (root->name() != rootName) continue;
            auto* found = rest.empty() ? root.get() : root->Find(rest);
            if (found && found->activeInHierarchy()) return found;
            if (found && !hidden) hidden = found;
        }
    return hidden;
}

std::optional<Engine::Vector2> Simulator::CenterOf(const GameObject& object) const {
    if (!m_runtime) return std::nullopt;
    return Engine::UiGeometry::FrameOf(object).Center();
}

std::optional<std::string> Simulator::SignInCode(const std::string& email) {
    if (!m_host.signInCode) return std::nullopt;
    return m_host.signInCode(email);
}

ScenarioDriver::Seeded Simulator::SeedFriend(const std::string& name, bool accepted,
                                             std::string& error) {
    if (!m_host.seedFriend) return ScenarioDriver::SeedFriend(name, accepted, error);
    return m_host.seedFriend(name, accepted, error);
}

// False when the host has no web views object to pass the answer to.
bool Simulator::AnswerNotificationPrompt(bool allow) {
    using Status = Engine::NotificationPermissionStatus;
    return m_host.webViews &&
           m_host.webViews->AnswerNotificationPermission(allow ? Status::Allowed : Status::Denied);
}

ScenarioDriver::Seeded Simulator::SendPush(const std::string& title, const std::string& body,
                                           const std::string& link, std::string& error) {
    if (!m_host.sendPush) return ScenarioDriver::SendPush(title, body, link, error);
    return m_host.sendPush(title, body, link, error);
}

// Called after each tick. The answer comes from the options if they say "allow" or "deny", else
// from the script when headless, else from a dialog in the window.
void Simulator::AnswerPermissionPrompt() {
    const auto& os = m_host.webViews;
    if (!os || !os->HasPendingNotificationPermission()) {
        // With no request pending, the next one may bring up the dialog again.
        m_promptAsked = false;
        return;
    }
    if (m_options.notifications == "allow" || m_options.notifications == "deny") {
        AnswerNotificationPrompt(m_options.notifications == "allow");
        return;
    }
    // Headless, the script answers; in a window the person does, in the system's dialog.
    if (m_options.headless || m_promptAsked) return;
    // Set before the dialog is shown, so that one that fails to open is not tried again on each
    // frame while the request is pending.
    m_promptAsked = true;
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Don't allow"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Allow"},
    };
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION,
                                 nullptr,
                                 "Vantor+ hub",
                                 "Allow Vantor+ to send you notifications?",
                                 2,
                                 buttons,
                                 nullptr};
    // Stays or becomes -1 when the dialog is closed without a button, which counts as a refusal
    // below because only 1 allows.
    int chosen = -1;
    // Blocks until the person answers, so no frames run meanwhile.
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        Engine::Log::Warning(
            std::string("simulator: cannot ask for the notification permission: ") +
            SDL_GetError() + "; start with --notifications allow or deny");
        return;
    }
    AnswerNotificationPrompt(chosen == 1);
}

std::optional<std::string> Simulator::SignInLink(const std::string& email) {
    if (!m_host.signInLink) return std::nullopt;
    return m_host.signInLink(email);
}

// Text counts whether the app or the web view drew it.
bool Simulator::TextDrawn(std::string_view text) const {
    return (m_renderer && m_renderer->IsTextDrawn(text)) ||
           (m_webView && m_webView->IsTextDrawn(text));
}

Engine::Expected<void> Simulator::Screenshot(const std::string& name) {
    if (!m_renderer || !m_runtime) return Engine::Fail("UNAVAILABLE", "nothing to capture");
    std::error_code ec;
    // An error here is not examined: if the folder is really missing, saving the file below fails
    // and reports it.
    std::filesystem::create_directories(m_options.screenshotDir, ec);
    const auto file = m_options.screenshotDir / (name + ".png");
    // Drawn again so a window's back buffer holds the frame when it is read.
    m_renderer->Redraw(*m_runtime);
    // The redraw covered the note that Render had put on top, so it is drawn again.
    if (NoteShowing()) m_renderer->DrawNote("Opening " + m_openingNote->url);
    if (!m_display->SavePng(file)) return Engine::Fail("IO_ERROR", m_display->error());
    ++m_screenshots;
    // Taking a shot under a name already used replaces the file, so its old entry is removed and
    // it moves to the end. Shots a, b, a leave b, a on the contact sheet, while m_screenshots says
    // 3.
    m_shotFiles.erase(std::remove(m_shotFiles.begin(), m_shotFiles.end(), file), m_shotFiles.end());
    m_shotFiles.push_back(file);
    return {};
}

void Simulator::WriteContactSheet() {
    if (m_options.contactSheet.empty() || m_shotFiles.empty()) return;
    // Qualified to reach the free function, as the plain name would mean this method. A failure is
    // only a warning and does not change the script's outcome.
    if (const auto written = Runner::WriteContactSheet(m_shotFiles, m_options.contactSheet);
        !written)
        Engine::Log::Warning("simulator: " + written.error().message);
}

std::string Simulator::LayoutFaults() {
    if (!m_renderer || !m_runtime) return {};
    m_renderer->Redraw(*m_runtime);  // the lists below describe the frame now on screen
    return DescribeFaults(
        CheckLayout({*m_runtime, m_renderer->drawnTexts(), m_renderer->drawnImages()}));
}

bool Simulator::Covered(const GameObject& object) {
    if (!m_renderer || !m_runtime) return false;
    // The lists of the frame last drawn: the script looks at the frame just drawn.
    return CoveredFromView({*m_runtime, m_renderer->drawnTexts(), m_renderer->drawnImages()},
                           object);
}

// Matches by the start of the address, so a script can leave out a changing tail such as a query.
bool Simulator::Opened(std::string_view url) const {
    if (!m_host.webViews) return false;
    const auto opened = m_host.webViews->OpenedUrls();
    return std::any_of(opened.begin(), opened.end(),
                       [&](const std::string& address) { return address.starts_with(url); });
}

// Returns the reason a tap on the object's centre would miss, or an empty string when it would not
// be off the screen or clipped. Only the centre matters here; WhyNotShown asks for the whole
// rectangle.
std::string Simulator::WhyNotTappable(const GameObject& object) const {
    if (!m_runtime) return "no screen";
    const Vector2 screen = m_runtime->screenSize();
    const auto center = Engine::UiGeometry::FrameOf(object).Center();
    const auto at = [&] { return Describe({center.x, center.y, 0, 0}); };
    if (!Rect{0, 0, screen.x, screen.y}.Contains(center))
        return "its centre " + at() + " is off the " + std::to_string(int(screen.x)) + "x" +
               std::to_string(int(screen.y)) + " screen";
    for (const GameObject* above = object.parent(); above; above = above->parent()) {
        // Only enabled masks on ancestors clip; one on the object itself is not considered.
        const auto* mask = above->GetComponent<Engine::Mask>();
        if (mask && mask->enabled() && !Engine::UiGeometry::FrameOf(*above).Contains(center))
            return "its centre " + at() + " is outside '" + above->name() +
                   "', which clips it: scroll it into view first";
    }
    return {};
}

// Returns why the object is not wholly visible, or an empty string. It must fit the screen and
// each enabled mask above it, with one unit of slack for rounding, and its centre must not lie
// under something unrelated.
std::string Simulator::WhyNotShown(const GameObject& object) const {
    if (!m_runtime) return "no screen";
    const Vector2 screen = m_runtime->screenSize();
    const Rect bounds = Engine::UiGeometry::WorldRect(object);
    if (!Inside(Rect{0, 0, screen.x, screen.y}, bounds, 1.0f))
        return "it lies at " + Describe(bounds) + ", beyond the " + std::to_string(int(screen.x)) +
               "x" + std::to_string(int(screen.y)) + " screen";
    for (const GameObject* above = object.parent(); above; above = above->parent()) {
        const auto* mask = above->GetComponent<Engine::Mask>();
        if (!mask || !mask->enabled()) continue;
        const Rect clip = Engine::UiGeometry::WorldRect(*above);
        if (!Inside(clip, bounds, 1.0f))
            return "it lies at " + Describe(bounds) + ", partly outside '" + above->name() + "' " +
                   Describe(clip) + ", which clips it";
    }
    const auto* hit = Engine::EventSystem::For(*m_runtime).Raycast(bounds.Center());
    // A hit on the object's own child or on an ancestor is no cover: for a label inside a button
    // the ray may well report the button. No hit means that nothing there catches the ray, so
    // nothing is counted as covering it.
    const bool related = !hit || hit == &object || hit->IsChildOf(object) || object.IsChildOf(*hit);
    if (!related) return "its centre is covered by '" + hit->Path() + "'";
    return {};
}

// The first missing string logged so far, or empty. Run lets a script pass only if this is empty.
std::string Simulator::Trouble() {
    return m_missingStrings ? m_missingStrings->First() : std::string();
}

// Lists texts of the last drawn frame whose ink goes more than one unit beyond the screen, or
// returns an empty string if there are none.
std::string Simulator::TextsOffScreen() const {
    if (!m_renderer || !m_runtime) return {};
    const Vector2 screen = m_runtime->screenSize();
    const Rect whole{0, 0, screen.x, screen.y};
    std::string out;
    int count = 0;
    for (const auto& text : m_renderer->drawnTexts()) {
        // Masked texts are left out, since scrolled content may rightly lie beyond the edge.
        if (text.masked || Inside(whole, text.ink, 1.0f)) continue;
        // The first three are spelled out and the rest only counted: five such texts give three
        // entries and "; and 2 more".
        if (++count <= 3)
            out += (out.empty() ? "" : "; ") + std::string("'") + text.text.substr(0, 40) +
                   "' at " + Describe(text.ink) + " (" + text.objectPath + ")";
    }
    if (count > 3) out += "; and " + std::to_string(count - 3) + " more";
    return out;
}

// What the screen showed when a script failed, for whoever reads the error.
void Simulator::SaveFailureScreenshot() {
    const std::string& error = m_scenario->error();
    const size_t colon = error.find(':');
    std::string line = error.substr(0, colon);
    std::replace(line.begin(), line.end(), ' ', '-');
    // Best effort: the script's own error is what gets reported.
    std::ignore = Screenshot("failed-" + line);
}

double Simulator::GameTime() const {
    // Unscaled, so slowing or stopping the app's time scale does not hold up what is timed by it.
    // Zero before Attach.
    return m_runtime ? m_runtime->timeState().unscaledTime : 0;
}

void Simulator::Log(const std::string& text) {
    if (m_host.log) {
        m_host.log(text);
    } else {
        std::printf("[scenario] %s\n", text.c_str());
        // Flushed at once, so the lines appear as the script runs even when the output goes to a
        // pipe.
        std::fflush(stdout);
    }
}

}  // namespace Vantor::Runner
