#pragma once
// Multicast events.
//
// Threading: Add/Remove replace the handler list under a lock held only for the swap, so they are
// safe from any thread and never lose a concurrent change. Invoke() calls a snapshot of the list,
// so handlers may add or remove handlers while being called (the change applies to the next
// Invoke). (A plain mutex rather than std::atomic<std::shared_ptr>: the standard library's
// lock-bit implementation of the latter is invisible to the thread sanitizer.)
// Identity: a handler is identified by a key (usually the owner's address and a tag), so "remove
// then add" attaches it exactly once, as with delegates in managed code.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Vantor::Engine {

struct HandlerKey {
    const void* owner = nullptr;
    int tag = 0;
    bool operator==(const HandlerKey&) const = default;
};

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() : m_handlers(std::make_shared<const List>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Add(HandlerKey key, Handler handler) {
        Update([&](List& list) { list.push_back({key, handler}); });
    }
    // Removes the most recently added handler with this key, if any.
    void Remove(HandlerKey key) {
        Update([&](List& list) {
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if (it->key == key) {
                    list.erase(std::next(it).base());
                    return;
                }
            }
        });
    }
    void Clear() {
        Update([](List& list) { list.clear(); });
    }

    void Invoke(Args... args) const {
        const auto snapshot = Snapshot();
        for (const auto& entry : *snapshot) entry.handler(args...);
    }

    size_t Count() const { return Snapshot()->size(); }
    bool Empty() const { return Count() == 0; }

  private:
    struct Entry {
        HandlerKey key;
        Handler handler;
    };
    using List = std::vector<Entry>;

    std::shared_ptr<const List> Snapshot() const {
        const std::lock_guard lock(m_mutex);
        return m_handlers;
    }

    template <class Change>
    void Update(Change&& change) {
        std::shared_ptr<const List> previous;  // released after the lock, with its handlers
        const std::lock_guard lock(m_mutex);
        auto next = std::make_shared<List>(*m_handlers);
        change(*next);
        previous = std::exchange(m_handlers, std::move(next));
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<const List> m_handlers;
};

}  // namespace Vantor::Engine
