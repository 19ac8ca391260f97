#pragma once
// Input from the desktop (mouse as touch, keyboard) or from scenario scripts, queued as it arrives
// and delivered to the ui layer in the runtime's input phase, so widgets see it at the same point
// of the frame as on a phone.
//
// Threading: main thread only.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine/core/Math.h"

namespace Vantor::Runner {

enum class SpecialKey { Backspace, Enter, Tab, Escape };

// The ui layer's entry points for pointer routing and text input. Positions are screen pixels,
// y up, origin at the lower left (the engine's convention).
class InputTarget {
  public:
    virtual ~InputTarget() = default;
    virtual void PointerDown(Engine::Vector2 position) = 0;
    virtual void PointerMove(Engine::Vector2 position) = 0;
    virtual void PointerUp(Engine::Vector2 position) = 0;
    virtual void TextInput(std::string_view text) = 0;
    // False when no focused field took the key (Escape then acts as the device back key).
    virtual bool Key(SpecialKey key) = 0;
};

struct PointerEvent {
    enum class Phase { Down, Move, Up } phase;
    Engine::Vector2 position;
};
struct TextEvent {
    std::string text;
};
struct KeyEvent {
    SpecialKey key;
};
using InputEvent = std::variant<PointerEvent, TextEvent, KeyEvent>;

class InputQueue {
  public:
    void Push(InputEvent event) { m_events.push_back(std::move(event)); }
    bool empty() const { return m_events.empty(); }
    // Hands this frame's events to `target`; keys nobody took go to `unhandledKey`.
    template <class Unhandled>
    void Deliver(InputTarget* target, Unhandled&& unhandledKey) {
        auto events = std::move(m_events);
        m_events.clear();
        for (auto& event : events) {
            if (const auto* p = std::get_if<PointerEvent>(&event)) {
                if (!target) continue;
                if (p->phase == PointerEvent::Phase::Down) target->PointerDown(p->position);
                if (p->phase == PointerEvent::Phase::Move) target->PointerMove(p->position);
                if (p->phase == PointerEvent::Phase::Up) target->PointerUp(p->position);
            } else if (const auto* t = std::get_if<TextEvent>(&event)) {
                if (target) target->TextInput(t->text);
            } else if (const auto* k = std::get_if<KeyEvent>(&event)) {
                if (!target || !target->Key(k->key)) unhandledKey(k->key);
            }
        }
    }

  private:
    std::vector<InputEvent> m_events;
};

}  // namespace Vantor::Runner
