#pragma once
// Listener lists of widgets (a button's onClick, a field's onEndEdit, ...).
//
// Main thread. Invoke() calls a snapshot, so a listener may add, remove or replace listeners
// (the change applies to the next Invoke). Listeners added without a key get a fresh one, so
// removing by key never hits someone else's listener. Subscribe() ties a listener to the lifetime
// of the returned Subscription instead, with no key to remove by hand.

#include <functional>

#include "platform/engine/core/Event.h"

namespace Vantor::Engine {

template <class... Args>
class UiEvent {
  public:
    using Listener = std::function<void(Args...)>;

    HandlerKey AddListener(Listener listener) {
        const HandlerKey key{this, ++m_nextTag};
        m_event.Add(key, std::move(listener));
        return key;
    }
    void AddListener(HandlerKey key, Listener listener) { m_event.Add(key, std::move(listener)); }
    // The listener stays until the returned subscription goes (a member of its owner, usually).
    Subscription Subscribe(Listener listener) { return m_event.Add(std::move(listener)); }
    void RemoveListener(HandlerKey key) { m_event.Remove(key); }
    void RemoveAllListeners() { m_event.Clear(); }
    void Invoke(Args... args) const { m_event.Invoke(args...); }
    size_t ListenerCount() const { return m_event.Count(); }

  private:
    Event<Args...> m_event;
    int m_nextTag = 0;
};

// Scene-set fields declared by a base class, described for a derived component type.
template <class Derived, class V, class Base>
constexpr V Derived::*AsMemberOf(V Base::*member) {
    return static_cast<V Derived::*>(member);
}

}  // namespace Vantor::Engine
