#pragma once
// Tweens: a value of an object moved to a target over a duration with an easing, advanced in the
// late phase of every frame by the scaled frame time.
//
//     Tweens::LocalMoveX(*page, 0, 0.6f).SetEase(Ease::InQuart).OnComplete([this] { AnimInEnded(); });
//
// The start value is read when the tween is made. On the last step the target value is set
// exactly, the tween ends, then its completion callback runs. A tween whose target has been
// destroyed is dropped without calling back. Several tweens on one target all run; Kill(target)
// stops them. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/core/Object.h"

namespace Vantor::Engine {

class CanvasGroup;
class GameObject;

enum class Ease { Linear, InQuart, OutCubic };

// Eased progress for t in [0, 1]; 0 and 1 map to themselves.
float Evaluate(Ease ease, float t);

namespace detail {
struct TweenState {
    RefBase target;
    std::function<float()> read;
    std::function<void(float)> write;
    float from = 0;
    float to = 0;
    float duration = 0;
    float elapsed = 0;
    Ease ease = Ease::Linear;
    std::function<void()> onComplete;
    bool finished = false;
};
}  // namespace detail

class TweenHandle {
  public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<detail::TweenState> state) : m_state(std::move(state)) {}

    TweenHandle& SetEase(Ease ease);
    TweenHandle& OnComplete(std::function<void()> callback);
    // Stops the tween; with `complete`, sets the target value and calls back first.
    void Kill(bool complete = false);
    bool IsActive() const;

  private:
    std::weak_ptr<detail::TweenState> m_state;
};

class Tweener {
  public:
    TweenHandle Add(std::shared_ptr<detail::TweenState> state);
    void Advance(float deltaTime);
    int Kill(const Object& target, bool complete);
    bool IsTweening(const Object& target) const;

  private:
    std::vector<std::shared_ptr<detail::TweenState>> m_tweens;
};

namespace Tweens {
// Local position (GameObject's pivot in its parent's space, see Geometry.h).
TweenHandle LocalMoveX(GameObject& target, float to, float duration);
TweenHandle LocalMoveY(GameObject& target, float to, float duration);
TweenHandle Fade(CanvasGroup& target, float to, float duration);
// Stops every tween of `target`; returns how many were stopped.
int Kill(const Object& target, bool complete = false);
bool IsTweening(const Object& target);
}  // namespace Tweens

}  // namespace Vantor::Engine
