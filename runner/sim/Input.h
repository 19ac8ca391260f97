#pragma once
// Input from the desktop (mouse as touch, keyboard) or from scenario scripts, handed to the ui
// layer as it arrives; the ui layer queues it for the next frame's input phase, so widgets see it
// at the same point of the frame as on a phone.
//
// Threading: main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/engine/core/Math.h"
#include "platform/engine/ui/TextInput.h"

namespace Vantor::Engine {
class Runtime;
}

namespace Vantor::Runner {

using Engine::SpecialKey;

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

// The ui layer's event system of `runtime` (pointer routing, the selected input field).
std::unique_ptr<InputTarget> MakeUiInput(Engine::Runtime& runtime);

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

// Hands one event to `target`; a key nobody took goes to `unhandledKey`.
template <class Unhandled>
void Deliver(InputTarget* target, const InputEvent& event, Unhandled&& unhandledKey) {
    if (const auto* p = std::get_if<PointerEvent>(&event)) {
        if (!target) return;
        if (p->phase == PointerEvent::Phase::Down) target->PointerDown(p->position);
        if (p->phase == PointerEvent::Phase::Move) target->PointerMove(p->position);
        if (p->phase == PointerEvent::Phase::Up) target->PointerUp(p->position);
    } else if (const auto* t = std::get_if<TextEvent>(&event)) {
        if (target) target->TextInput(t->text);
    } else if (const auto* k = std::get_if<KeyEvent>(&event)) {
        if (!target || !target->Key(k->key)) unhandledKey(k->key);
    }
}

}  // namespace Vantor::Runner
