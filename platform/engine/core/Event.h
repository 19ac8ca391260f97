#pragma once
// Multicast events.
//
// Threading: Add and a subscription's removal replace the handler list under a lock held only for
// the swap, so they are safe from any thread and never lose a concurrent change. Invoke() calls a
// snapshot of the list, so handlers may add or remove handlers while being called (the change
// applies to the next Invoke). (A plain mutex rather than std::atomic<std::shared_ptr>: the
// standard library's lock-bit implementation of the latter is invisible to the thread sanitizer.)
// Identity: Add(handler) returns a Subscription that removes the handler when it is destroyed or
// reset, so a member subscription ends with its owner, and assigning a new one to it replaces
// the handler (attached exactly once).
// Lifetime: a Subscription may outlive its event; it then does nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Vantor::Engine {

// One handler attached to one event, for as long as this value lives. Move-only.
class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    // Detaches the handler now; nothing once detached.
    void Reset() {
        if (auto cancel = std::exchange(m_cancel, {})) cancel();
    }
    bool Active() const { return static_cast<bool>(m_cancel); }

  private:
    std::function<void()> m_cancel;
};

// Subscriptions that end together with their holder, usually a member of the listening component.
class Subscriptions {
  public:
    Subscriptions& operator+=(Subscription subscription) {
        m_held.push_back(std::move(subscription));
        return *this;
    }
    void Reset() { m_held.clear(); }
    size_t Count() const { return m_held.size(); }

  private:
    std::vector<Subscription> m_held;
};

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() : m_state(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Attaches `handler` until the returned subscription is destroyed or reset.
    [[nodiscard]] Subscription Add(Handler handler) {
        const auto id = m_state->Attach(std::move(handler));
        return Subscription([weak = std::weak_ptr<State>(m_state), id] {
            if (const auto state = weak.lock()) state->Detach(id);
        });
    }
    void Clear() {
        m_state->Update([](List& list) { list.clear(); });
    }

    void Invoke(Args... args) const {
        const auto snapshot = m_state->Snapshot();
        for (const auto& entry : *snapshot) entry.handler(args...);
    }

    size_t Count() const { return m_state->Snapshot()->size(); }
    bool Empty() const { return Count() == 0; }

  private:
    struct Entry {
        std::uint64_t id = 0;  // the subscription's
        Handler handler;
    };
    using List = std::vector<Entry>;

    // Shared with the subscriptions, which hold it weakly.
    struct State {
        mutable std::mutex mutex;
        std::shared_ptr<const List> handlers = std::make_shared<const List>();
        std::uint64_t lastId = 0;

        std::shared_ptr<const List> Snapshot() const {
            const std::lock_guard lock(mutex);
            return handlers;
        }
        template <class Change>
        void Update(Change&& change) {
            std::shared_ptr<const List> previous;  // released after the lock, with its handlers
            const std::lock_guard lock(mutex);
            auto next = std::make_shared<List>(*handlers);
            change(*next);
            previous = std::exchange(handlers, std::move(next));
        }
        std::uint64_t Attach(Handler handler) {
            std::uint64_t id = 0;
            Update([&](List& list) {
                id = ++lastId;
                list.push_back({id, std::move(handler)});
            });
            return id;
        }
        void Detach(std::uint64_t id) {
            Update([&](List& list) {
                for (auto it = list.begin(); it != list.end(); ++it) {
                    if (it->id == id) {
                        list.erase(it);
                        return;
                    }
                }
            });
        }
    };

    std::shared_ptr<State> m_state;
};

}  // namespace Vantor::Engine
