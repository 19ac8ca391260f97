#pragma once
// Listener lists of widgets (a button's onClick, a field's onEndEdit, ...).
//
// Main thread. Invoke() calls a snapshot, so a listener may add, remove or replace listeners
// (the change applies to the next Invoke). Subscribe() ties a listener to the lifetime of the
// returned Subscription (a member of the listener's owner, usually); AddListener() attaches one
// for the widget's whole life, for a listener that touches nothing the widget may outlive.

#include <functional>
#include <vector>

#include "platform/engine/core/Event.h"

namespace Vantor::Engine {

template <class... Args>
class UiEvent {
  public:
    using Listener = std::function<void(Args...)>;

    void AddListener(Listener listener) { m_forLife.push_back(m_event.Add(std::move(listener))); }
    // The listener stays until the returned subscription goes.
    [[nodiscard]] Subscription Subscribe(Listener listener) {
        return m_event.Add(std::move(listener));
    }
    void RemoveAllListeners() {
        m_event.Clear();
        m_forLife.clear();
    }
    void Invoke(Args... args) const { m_event.Invoke(args...); }
    size_t ListenerCount() const { return m_event.Count(); }

  private:
    Event<Args...> m_event;
    std::vector<Subscription> m_forLife;  // AddListener's
};

// Scene-set fields declared by a base class, described for a derived component type.
template <class Derived, class V, class Base>
constexpr V Derived::*AsMemberOf(V Base::*member) {
    return static_cast<V Derived::*>(member);
}

}  // namespace Vantor::Engine
