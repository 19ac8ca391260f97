#pragma once
// The per-runtime services behind the widgets: the event system, the animators, the tweens, the
// layout pass and the cache of animator graphs. Internal to the UI library.
//
// Frame phases (Runtime.h): the input hook processes queued pointer and keyboard input; the late
// hook advances animators, then tweens, then applies aspect-ratio fitters and layout groups, so
// that what is drawn reflects this frame's changes.
//
// Lifetime: created for a runtime on first use; the runtime's hooks own it, so it goes when the
// runtime goes. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/Event.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/SlotList.h"

namespace Vantor::Engine {

class Animator;
class AnimatorController;
class Component;
class EventSystem;
class Runtime;
class Tweener;

class UiSystem {
  public:
    static UiSystem& For(Runtime& runtime);

    explicit UiSystem(Runtime& runtime);
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    Runtime& runtime() const { return m_runtime; }
    EventSystem& eventSystem() { return *m_eventSystem; }
    Tweener& tweener() { return *m_tweener; }

    // The animators advanced each frame: the enabled ones that are not asleep.
    void AddAnimator(Animator& animator);
    void RemoveAnimator(Animator& animator);
    size_t awakeAnimatorCount() const { return m_animators.count(); }
    // Layout groups and aspect-ratio fitters while they are enabled.
    void AddLayout(Component& layout);
    void RemoveLayout(const Component& layout);
    const std::vector<Ref<Component>>& layouts() const { return m_layouts; }

    // Loads a graph once per path (content-relative); null after an error, which is logged once.
    std::shared_ptr<const AnimatorController> LoadController(const std::string& path);

  private:
    void RunInput();
    void RunLate();

    Runtime& m_runtime;
    std::unique_ptr<EventSystem> m_eventSystem;
    std::unique_ptr<Tweener> m_tweener;
    SlotList<Animator> m_animators;
    std::vector<Ref<Component>> m_layouts;
    std::map<std::string, std::shared_ptr<const AnimatorController>> m_controllers;
    // Its frame hooks; the runtime's hooks hold the system, so they last as long as the runtime.
    Subscriptions m_hooks;
};

}  // namespace Vantor::Engine
