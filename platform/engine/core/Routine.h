#pragma once
// Routines: C++20 coroutines hosted by a component and resumed by the runtime once per frame,
// after Update and before LateUpdate.
//
//     Routine FadeIn() {
//         co_await WaitForSeconds(0.5f);
//         co_await WaitUntil([this] { return m_ready; });
//         co_await someTask;            // any Task<T>: waits until it has ended
//         co_await OtherRoutine();      // runs it on the same host and waits for its end
//     }
//     StartRoutine(FadeIn());
//
// Every co_await suspends for at least one frame, except on a nested routine that ends within
// its first step: the inner routine is stepped inside the outer one's step, so a chain of
// routines that have nothing to wait for (a cache hit) costs no frame. A routine runs
// synchronously up to its first wait when started. A routine stops when its host's object is
// hidden, when the host is destroyed, or on StopRoutine / StopAllRoutines; stopping destroys the
// coroutine frame (locals are destroyed).
//
// Toolchain caveat (g++ 12): a lambda made inside a co_await expression is destroyed once more
// than it was constructed, so its captures must be trivially destructible (this, pointers,
// references, numbers). A captured Ref, Task or std::function is released twice and corrupts its
// target's bookkeeping. Build such a predicate in a local first: `auto ready = [ref] {...};
// co_await WaitUntil(ready);`. The same holds for an aggregate temporary made in the operand.

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/engine/core/Task.h"
#include "platform/engine/core/Time.h"

namespace Vantor::Engine {

class Component;

// A wait condition: resume when `ready` answers true (an empty condition means the next frame).
struct Wait {
    std::function<bool()> ready;
};

inline Wait NextFrame() {
    return {};
}
inline Wait WaitUntil(std::function<bool()> predicate) {
    return {std::move(predicate)};
}
inline Wait WaitWhile(std::function<bool()> predicate) {
    return {[p = std::move(predicate)] { return !p(); }};
}
Wait WaitForSeconds(float seconds);          // scaled time
Wait WaitForSecondsRealtime(float seconds);  // unaffected by the time scale

class RoutineHandle;

class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct WaitAwaiter {
        Wait wait;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle h) { h.promise().ready = std::move(wait.ready); }
        void await_resume() const noexcept {}
    };

    // Waits for a nested routine, which has already run its first step; no suspension when
    // that step ended it.
    struct NestedAwaiter {
        Wait wait;
        bool finished = false;
        bool await_ready() const noexcept { return finished; }
        void await_suspend(Handle h) { h.promise().ready = std::move(wait.ready); }
        void await_resume() const noexcept {}
    };

    struct promise_type {
        std::function<bool()> ready;
        Component* host = nullptr;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }

        WaitAwaiter await_transform(Wait wait) { return {std::move(wait)}; }
        template <class T>
        WaitAwaiter await_transform(Task<T> task) {
            return {Wait{[task = std::move(task)] { return task.IsCompleted(); }}};
        }
        NestedAwaiter await_transform(Routine nested);
        // Wait objects that say whether to keep waiting (keepWaiting()). Give them a constructor:
        // g++ 12 destroys the members of an aggregate temporary made inside a co_await expression
        // twice.
        template <class W>
        requires requires(const W& w) {
            { w.keepWaiting() } -> std::convertible_to<bool>;
        }
        WaitAwaiter await_transform(W wait) {
            return {Wait{[wait = std::move(wait)] { return !wait.keepWaiting(); }}};
        }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(m_handle); }
    bool Done() const { return !m_handle || m_handle.done(); }
    Handle handle() const { return m_handle; }

  private:
    explicit Routine(Handle h) : m_handle(h) {}
    void Reset() {
        if (m_handle) m_handle.destroy();
        m_handle = {};
    }
    Handle m_handle;
};

namespace detail {
struct RoutineState {
    Routine routine;
    Component* host = nullptr;
    bool done = false;
    bool running = false;
    bool stopRequested = false;
};
}  // namespace detail

// Identifies a started routine; IsDone() once it finished or was stopped.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : m_state(std::move(state)) {}
    bool IsDone() const {
        const auto s = m_state.lock();
        return !s || s->done;
    }
    bool Valid() const { return !m_state.expired(); }

  private:
    friend class Runtime;
    std::weak_ptr<detail::RoutineState> m_state;
};

}  // namespace Vantor::Engine
