/*
 * Turns delays and nested routines into conditions that the runtime polls once per frame.
 */
#include "platform/engine/core/Routine.h"

#include "platform/engine/core/Component.h"

namespace Vantor::Engine {

Wait WaitForSeconds(float seconds) {
    const double until = Time::time() + seconds;
    return {[until] { return Time::time() >= until; }};
}

Wait WaitForSecondsRealtime(float seconds) {
    const double until = Time::realtimeSinceStartup() + seconds;
    return {[until] { return Time::realtimeSinceStartup() >= until; }};
}

Routine::NestedAwaiter Routine::promise_type::await_transform(Routine nested) {
    if (!host) return {};
    const RoutineHandle child = host->StartRoutine(std::move(nested));
    // A nested routine that could not be started has an empty handle, which counts as done, so the
    // outer one continues.
    return {Wait{[child] { return child.IsDone(); }}, child.IsDone()};
}

}  // namespace Vantor::Engine
