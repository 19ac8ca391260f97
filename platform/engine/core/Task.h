#pragma once
// Task<T>: a future-like result of an asynchronous operation.
//
// Threading: a TaskSource completes its task exactly once (result, fault with an error text, or
// cancellation) from any thread; later completions are ignored and return false. Continuations
// registered with ContinueOnMainThread run on the main thread through the queue that was current
// when they were registered (registering one with no queue current stops the program); if the
// task has already completed they are still posted, never run inline, so callers see one
// ordering whatever the timing. Routines co_await tasks (see Routine.h).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/core/MainThreadQueue.h"

namespace Vantor::Engine {

enum class TaskStatus { Pending, Completed, Faulted, Cancelled };

template <class T>
class Task;

namespace detail {

[[noreturn]] void NoMainThreadQueue();

template <class T>
using TaskValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct TaskState {
    std::mutex mutex;
    std::condition_variable done;
    TaskStatus status = TaskStatus::Pending;
    std::optional<TaskValue<T>> value;
    std::string error;
    std::vector<std::function<void()>> onComplete;

    bool Finish(TaskStatus final, std::optional<TaskValue<T>> v, std::string err) {
        std::vector<std::function<void()>> callbacks;
        {
            const std::lock_guard lock(mutex);
            if (status != TaskStatus::Pending) return false;
            status = final;
            value = std::move(v);
            error = std::move(err);
            callbacks.swap(onComplete);
        }
        done.notify_all();
        for (auto& cb : callbacks) cb();
        return true;
    }
};

}  // namespace detail

template <class T = void>
class Task {
  public:
    using Value = detail::TaskValue<T>;

    Task() = default;  // an invalid task: IsValid() false

    static Task FromResult(Value value) {
        Task t(std::make_shared<detail::TaskState<T>>());
        t.m_state->Finish(TaskStatus::Completed, std::move(value), {});
        return t;
    }
    static Task FromResult() requires std::is_void_v<T> { return FromResult(std::monostate{}); }
    static Task FromError(std::string error) {
        Task t(std::make_shared<detail::TaskState<T>>());
        t.m_state->Finish(TaskStatus::Faulted, std::nullopt, std::move(error));
        return t;
    }
    static Task FromCancelled() {
        Task t(std::make_shared<detail::TaskState<T>>());
        t.m_state->Finish(TaskStatus::Cancelled, std::nullopt, "cancelled");
        return t;
    }

    bool IsValid() const { return m_state != nullptr; }
    TaskStatus Status() const {
        if (!m_state) return TaskStatus::Faulted;
        const std::lock_guard lock(m_state->mutex);
        return m_state->status;
    }
    // True once the task ended in any way (like a managed task's IsCompleted).
    bool IsCompleted() const { return Status() != TaskStatus::Pending; }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::Completed; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Cancelled; }

    // The result; only meaningful when IsCompletedSuccessfully().
    const Value& Result() const {
        static const Value empty{};
        if (!m_state) return empty;
        const std::lock_guard lock(m_state->mutex);
        return m_state->value ? *m_state->value : empty;
    }
    std::string Error() const {
        if (!m_state) return "invalid task";
        const std::lock_guard lock(m_state->mutex);
        return m_state->error;
    }

    // Blocks the calling thread; for tests and worker threads only, never the main thread.
    bool WaitFor(std::chrono::milliseconds timeout) const {
        if (!m_state) return true;
        std::unique_lock lock(m_state->mutex);
        return m_state->done.wait_for(lock, timeout,
                                      [&] { return m_state->status != TaskStatus::Pending; });
    }

    // Runs `fn(task)` on the main thread once the task has ended.
    void ContinueOnMainThread(std::function<void(const Task&)> fn) const {
        if (!m_state) return;
        auto queue = MainThreadQueue::Current();
        // Without a main-thread queue the continuation would run on whichever thread completes
        // the task, touching app state from there: a wiring fault, stopped here.
        if (!queue) detail::NoMainThreadQueue();
        Task self = *this;
        auto post = [queue, self, fn = std::move(fn)]() mutable {
            queue->Post([self, fn = std::move(fn)] { fn(self); });
        };
        {
            const std::lock_guard lock(m_state->mutex);
            if (m_state->status == TaskStatus::Pending) {
                m_state->onComplete.push_back(std::move(post));
                return;
            }
        }
        post();
    }

    // Runs `fn()` on the completing thread (or at once if already complete). For plumbing only.
    void OnCompleteAnyThread(std::function<void()> fn) const {
        if (!m_state) return;
        {
            const std::lock_guard lock(m_state->mutex);
            if (m_state->status == TaskStatus::Pending) {
                m_state->onComplete.push_back(std::move(fn));
                return;
            }
        }
        fn();
    }

  private:
    template <class U>
    friend class TaskSource;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::TaskState<T>> m_state;
};

template <class T = void>
class TaskSource {
  public:
    using Value = detail::TaskValue<T>;
    TaskSource() : m_state(std::make_shared<detail::TaskState<T>>()) {}

    Task<T> GetTask() const { return Task<T>(m_state); }
    bool SetResult(Value value) const {
        return m_state->Finish(TaskStatus::Completed, std::move(value), {});
    }
    bool SetResult() const requires std::is_void_v<T> { return SetResult(std::monostate{}); }
    bool SetError(std::string error) const {
        return m_state->Finish(TaskStatus::Faulted, std::nullopt, std::move(error));
    }
    bool SetCancelled() const {
        return m_state->Finish(TaskStatus::Cancelled, std::nullopt, "cancelled");
    }

  private:
    std::shared_ptr<detail::TaskState<T>> m_state;
};

}  // namespace Vantor::Engine
