#pragma once
// The developer's overlay of the simulator: frame cost, the current scene and screen, the backend
// address, the phone's network (online, offline, slow) and the last log lines, drawn over the app.
// Toggled with F3; never shown unless toggled, and a release build (NDEBUG) leaves the key without
// effect.
//
// Threading: main thread, except the log sink, which any thread may write to.

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/engine/core/Event.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Object.h"

namespace Vantor::Engine {
class GameObject;
class Runtime;
}  // namespace Vantor::Engine

namespace Vantor::Runner {

class DebugOverlay {
  public:
    static constexpr size_t kLogLines = 8;
    static bool IsAvailable();

    DebugOverlay(Engine::Runtime& runtime, std::string backendUrl);
    ~DebugOverlay();
    DebugOverlay(const DebugOverlay&) = delete;
    DebugOverlay& operator=(const DebugOverlay&) = delete;

    void Toggle();
    bool IsShown() const { return m_shown; }

  private:
    class Sink;
    void Frame();
    std::string Text() const;
    static std::string NetworkText();

    Engine::Runtime& m_runtime;
    std::string m_backendUrl;
    std::shared_ptr<Sink> m_sink;
    Engine::Subscription m_frameHook;
    Engine::Ref<Engine::GameObject> m_view;
    bool m_shown = false;
    double m_frameMs = 0;
    std::chrono::steady_clock::time_point m_lastFrame{};
};

}  // namespace Vantor::Runner
