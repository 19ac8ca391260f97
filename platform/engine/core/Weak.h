#pragma once
// Callbacks that must not outlive their owner: a reply, a timer or a handler bound with BindWeak
// runs only while the engine object it belongs to is alive, and does nothing afterwards (no
// hand-written "if (self)" guard in each lambda).
//
// Threading: the returned callable checks the owner where it is called; call it on the main
// thread, where engine objects are deleted.

#include <memory>
#include <utility>

#include "platform/engine/core/Object.h"

namespace Vantor::Engine {

// `callback(args...)` while `owner` lives; nothing once it has been deleted. Void callbacks only:
// a skipped call has no value to give.
template <class Callback>
auto BindWeak(const Object& owner, Callback callback) {
    return [alive = owner.AliveToken(), callback = std::move(callback)](auto&&... args) mutable {
        if (!alive.expired()) callback(std::forward<decltype(args)>(args)...);
    };
}

// `callback(args...)` while `owner` lives; `fallback(args...)` once it has been deleted. For a
// reply that someone else waits on too: the waiter hears of it either way, and only the body
// touches the owner.
template <class Callback, class Fallback>
auto BindWeak(const Object& owner, Callback callback, Fallback fallback) {
    return [alive = owner.AliveToken(), callback = std::move(callback),
            fallback = std::move(fallback)](auto&&... args) mutable {
        if (!alive.expired()) return callback(std::forward<decltype(args)>(args)...);
        return fallback(std::forward<decltype(args)>(args)...);
    };
}

// The same for an owner held by shared_ptr: `callback(owner, args...)` while it lives.
template <class T, class Callback>
auto BindWeak(const std::shared_ptr<T>& owner, Callback callback) {
    return
        [weak = std::weak_ptr<T>(owner), callback = std::move(callback)](auto&&... args) mutable {
            if (const auto held = weak.lock())
                callback(*held, std::forward<decltype(args)>(args)...);
        };
}

}  // namespace Vantor::Engine
