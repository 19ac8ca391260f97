/*
 * Animates single float values of live objects. The factories in Tweens wrap a property in a read
 * and a write closure and pass the shared state to the runtime's Tweener, whose Advance steps it
 * with each call. A TweenHandle holds just a weak pointer, so keeping one does not prolong the
 * tween, and its setters do nothing once the state is gone. The finished flag is what handles,
 * Advance and Kill share: whoever sets it ends the tween, and finished entries are erased from the
 * list afterwards.
 */
#include "platform/engine/ui/Tween.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/UiSystem.h"

namespace Vantor::Engine {

// Input outside 0 to 1 is clamped first, so the result never overshoots. At t = 0.5, InQuart gives
// 0.0625 (slow start) and OutCubic gives 1 - 0.125 = 0.875 (fast start).
float Evaluate(Ease ease, float t) {
    t = Clamp01(t);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutCubic: {
            const float u = 1 - t;
            return 1 - u * u * u;
        }
    }
    return t;
}

namespace {

bool TargetAlive(const detail::TweenState& s) {
    const Object* target = s.target.GetObject();
    return target && !target->IsDestroyed();
}

void Finish(detail::TweenState& s, bool callBack) {
    if (s.finished) return;
    // Set before the callback runs, so a callback that kills its own tween finds it already
    // finished and cannot complete it twice.
    s.finished = true;
    if (!callBack) return;
    s.write(s.to);
    if (s.onComplete) s.onComplete();
}

TweenHandle Make(Object& target, Runtime& runtime, std::function<float()> read,
                 std::function<void(float)> write, float to, float duration) {
    auto state = std::make_shared<detail::TweenState>();
    state->target.Reset(&target);
    // Read before the closure is moved into the state on the next line; swapping the two would
    // call an empty function.
    state->from = read();
    state->read = std::move(read);
    state->write = std::move(write);
    state->to = to;
    // A negative duration becomes 0, which ends the tween at its target value on the first
    // Advance.
    state->duration = std::max(0.0f, duration);
    return UiSystem::For(runtime).tweener().Add(std::move(state));
}

}  // namespace

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto s = m_state.lock()) s->ease = ease;
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    if (auto s = m_state.lock()) s->onComplete = std::move(callback);
    return *this;
}

// Only marks the state as finished; the entry leaves the Tweener's list at its next purge.
void TweenHandle::Kill(bool complete) {
    if (auto s = m_state.lock(); s && !s->finished) Finish(*s, complete && TargetAlive(*s));
}

bool TweenHandle::IsActive() const {
    const auto s = m_state.lock();
    return s && !s->finished;
}

TweenHandle Tweener::Add(std::shared_ptr<detail::TweenState> state) {
    TweenHandle handle(state);
    m_tweens.push_back(std::move(state));
    return handle;
}

void Tweener::Advance(float deltaTime) {
    // Callbacks may add or kill tweens: walk a snapshot.
    for (const auto& s : std::vector(m_tweens)) {
        if (s->finished) continue;
        if (!TargetAlive(*s)) {
            s->finished = true;
            continue;
        }
        s->elapsed += deltaTime;
        // Testing for the end before dividing keeps a zero duration away from the division below.
        if (s->elapsed >= s->duration) {
            Finish(*s, true);
            continue;
        }
        s->write(Lerp(s->from, s->to, Evaluate(s->ease, s->elapsed / s->duration)));
    }
    std::erase_if(m_tweens, [](const auto& s) { return s->finished; });
}

int Tweener::Kill(const Object& target, bool complete) {
    int count = 0;
    for (const auto& s : std::vector(m_tweens)) {
        // Tweens are matched by the object's address, so a Fade is found through its CanvasGroup,
        // not through the GameObject that carries it.
        if (s->finished || s->target.GetObject() != &target) continue;
        Finish(*s, complete && TargetAlive(*s));
        ++count;
    }
    std::erase_if(m_tweens, [](const auto& s) { return s->finished; });
    return count;
}

bool Tweener::IsTweening(const Object& target) const {
    return std::any_of(m_tweens.begin(), m_tweens.end(), [&](const auto& s) {
        return !s->finished && s->target.GetObject() == &target;
    });
}

namespace Tweens {

TweenHandle LocalMoveX(GameObject& target, float to, float duration) {
    Ref<GameObject> ref(&target);
    return Make(
        target, target.runtime(), [ref] { return ref ? UiGeometry::LocalPosition(*ref).x : 0.0f; },
        [ref](float x) {
            if (!ref) return;
            // The other axis is read afresh at each write, so an X and a Y tween can run on one
            // object together.
            UiGeometry::SetLocalPosition(*ref, {x, UiGeometry::LocalPosition(*ref).y});
        },
        to, duration);
}

TweenHandle LocalMoveY(GameObject& target, float to, float duration) {
    Ref<GameObject> ref(&target);
    return Make(
        target, target.runtime(), [ref] { return ref ? UiGeometry::LocalPosition(*ref).y : 0.0f; },
        [ref](float y) {
            if (!ref) return;
            UiGeometry::SetLocalPosition(*ref, {UiGeometry::LocalPosition(*ref).x, y});
        },
        to, duration);
}

TweenHandle Fade(CanvasGroup& target, float to, float duration) {
    Ref<CanvasGroup> ref(&target);
    return Make(
        target, target.runtime(), [ref] { return ref ? ref->alpha : 0.0f; },
        [ref](float a) {
            if (ref) ref->alpha = a;
        },
        to, duration);
}

int Kill(const Object& target, bool complete) {
    Runtime* runtime = Runtime::Current();
    return runtime ? UiSystem::For(*runtime).tweener().Kill(target, complete) : 0;
}

bool IsTweening(const Object& target) {
    Runtime* runtime = Runtime::Current();
    return runtime && UiSystem::For(*runtime).tweener().IsTweening(target);
}

}  // namespace Tweens

}  // namespace Vantor::Engine
