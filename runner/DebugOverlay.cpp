#include "runner/DebugOverlay.h"

#include <chrono>
#include <cstdio>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/ui/Label.h"

namespace Vantor::Runner {

namespace {

constexpr const char* kPrefab = "prefabs/debug/debug_overlay.json";
constexpr std::string_view kScreenMark = "FA: screen_name = \"";

}  // namespace

// Keeps the last lines and the last screen the analytics gateway reported.
class DebugOverlay::Sink final : public Engine::LogSink {
  public:
    void Write(const Engine::LogLine& line) override {
        const std::lock_guard lock(mutex);
        // Only the screen-view record names the screen; events carry their own screen_name.
        if (line.text == "FA: screen_view {") {
            // The name is taken from a later line of the record: after this opening, FA:
            // screen_name = "Home" stores Home and ends the search.
            inScreenView = true;
        } else if (inScreenView && line.text.rfind(kScreenMark, 0) == 0) {
            screen = line.text.substr(kScreenMark.size());
            if (!screen.empty() && screen.back() == '"') screen.pop_back();
            inScreenView = false;
        }
        // Text is cut to 120 characters, and the oldest line leaves once there are more than
        // eight.
        lines.push_back(std::string(Engine::ToString(line.level)) + " " + line.text.substr(0, 120));
        while (lines.size() > kLogLines) lines.pop_front();
    }

    mutable std::mutex mutex;
    std::deque<std::string> lines;
    std::string screen;
    bool inScreenView = false;
};

bool DebugOverlay::IsAvailable() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

DebugOverlay::DebugOverlay(Engine::Runtime& runtime, std::string backendUrl)
    : m_runtime(runtime), m_backendUrl(std::move(backendUrl)), m_sink(std::make_shared<Sink>()) {
    Engine::Logger::Get().AddSink(m_sink);
    m_frameHook = m_runtime.AddHook(Engine::Runtime::HookPhase::Late, [this] { Frame(); });
}

DebugOverlay::~DebugOverlay() {
    m_frameHook.Reset();
    Engine::Logger::Get().RemoveSink(m_sink.get());
}

void DebugOverlay::Toggle() {
    if (!IsAvailable()) return;
    m_shown = !m_shown;
    // The view is built on first showing and kept when hidden; a failed load is tried again at the
    // next showing.
    if (m_shown && !m_view) {
        if (const auto* prefab = m_runtime.LoadPrefab(kPrefab)) {
            m_view = m_runtime.Instantiate(*prefab);
            m_view->DontDestroyOnLoad();
        }
    }
    if (m_view) m_view->SetActive(m_shown);
}

void DebugOverlay::Frame() {
    const auto now = std::chrono::steady_clock::now();
    if (m_lastFrame != std::chrono::steady_clock::time_point{}) {
        const double ms = std::chrono::duration<double, std::milli>(now - m_lastFrame).count();
        // The first interval is taken whole, later ones weigh a tenth: an average of 16 ms
        // followed by a 26 ms frame gives 17 ms.
        m_frameMs = m_frameMs == 0 ? ms : m_frameMs * 0.9 + ms * 0.1;
    }
    m_lastFrame = now;
    if (!m_shown || !m_view) return;
    auto* text = m_view->Find("Panel/DebugOverlayText");
    if (auto* label = text ? text->GetComponent<Engine::Label>() : nullptr) label->text = Text();
}

// What the phone's connection is, as the airplane-mode key (F4) and scenario commands set it.
std::string DebugOverlay::NetworkText() {
    const auto network = Engine::Network::Device();
    if (!network->IsOnline()) return "offline (airplane mode)";
    const auto delay = network->Delay().count();
    return delay > 0 ? "slow (" + std::to_string(delay) + " ms a request)" : "online";
}

std::string DebugOverlay::Text() const {
    char frame[64];
    std::snprintf(frame, sizeof frame, "%.1f ms/frame (%.0f fps)", m_frameMs,
                  m_frameMs > 0 ? 1000.0 / m_frameMs : 0.0);
    const auto* scene = m_runtime.activeScene();
    const std::lock_guard lock(m_sink->mutex);
    std::string text = std::string(frame) + "\nscene: " + (scene ? scene->name() : "-") +
                       "   screen: " + (m_sink->screen.empty() ? "-" : m_sink->screen) +
                       "\nbackend: " + m_backendUrl + "   network: " + NetworkText() + "\n";
    for (const auto& line : m_sink->lines) text += "\n" + line;
    return text;
}

}  // namespace Vantor::Runner
