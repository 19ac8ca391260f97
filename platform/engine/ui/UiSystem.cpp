/*
 * Creates the UI services of a runtime on first request and drives them from two of its frame
 * hooks. The input hook hands over to the event system; the late hook advances animators and
 * tweens before the layout pass, so layout works on the values they have just set. Components
 * enter and leave the animator and layout lists between those passes, and animator graphs are
 * cached by path.
 */
#include "platform/engine/ui/UiSystem.h"

#include <algorithm>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Animator.h"
#include "platform/engine/ui/AnimatorController.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/LayoutGroup.h"
#include "platform/engine/ui/Tween.h"

namespace Vantor::Engine {

namespace {
// The hooks hold the system; these only find it again.
struct Registration {
    const Runtime* runtime = nullptr;
    std::weak_ptr<UiSystem> system;
};
Registration& Current() {
    static Registration registration;
    return registration;
}
}  // namespace

// Both checks are needed: the pointer tells another runtime apart, and the lock fails once the
// system has gone, so a new runtime at a reused address does not get the old system. The shared
// pointer captured by the two hooks keeps the system alive after this returns.
UiSystem& UiSystem::For(Runtime& runtime) {
    Registration& current = Current();
    if (auto live = current.system.lock(); live && current.runtime == &runtime) return *live;
    auto system = std::make_shared<UiSystem>(runtime);
    system->m_hooks += runtime.AddHook(Runtime::HookPhase::Input, [system] { system->RunInput(); });
    system->m_hooks += runtime.AddHook(Runtime::HookPhase::Late, [system] { system->RunLate(); });
    current = {&runtime, system};
    return *system;
}

UiSystem::UiSystem(Runtime& runtime)
    : m_runtime(runtime),
      m_eventSystem(std::make_unique<EventSystem>(runtime)),
      m_tweener(std::make_unique<Tweener>()) {}

// Defined here because the unique pointers need EventSystem and Tweener complete to delete them,
// and the header only declares those.
UiSystem::~UiSystem() = default;

void UiSystem::AddAnimator(Animator& animator) {
    m_animators.Add(animator, animator.m_listSlot);
}

void UiSystem::RemoveAnimator(Animator& animator) {
    m_animators.Remove(animator.m_listSlot);
}

void UiSystem::AddLayout(Component& layout) {
    // Adding a layout twice leaves one entry, moved to the end of the list.
    RemoveLayout(layout);
    m_layouts.emplace_back(&layout);
}

void UiSystem::RemoveLayout(const Component& layout) {
    // Also sweeps out entries whose component has been destroyed.
    std::erase_if(m_layouts, [&](const Ref<Component>& l) { return !l || l.Get() == &layout; });
}

std::shared_ptr<const AnimatorController> UiSystem::LoadController(const std::string& path) {
    // A hit may be null: that path failed earlier and is not tried again.
    if (const auto it = m_controllers.find(path); it != m_controllers.end()) return it->second;
    const auto loaded = AnimatorController::LoadFile(m_runtime.contentDir() / path);
    if (!loaded) Log::Error("Animator graph '" + path + "': " + loaded.error().message);
    // A graph that does not load is remembered as missing: it is reported once.
    auto controller = loaded.value_or(nullptr);
    m_controllers.emplace(path, controller);
    return controller;
}

void UiSystem::RunInput() {
    m_eventSystem->ProcessInput();
}

void UiSystem::RunLate() {
    // By index: animators woken during the walk are advanced from the next frame on.
    m_animators.Compact();
    // The count is fixed before the walk: with 3 entries, one appended as index 3 during it waits
    // for the next frame. An empty slot reads as null and is skipped.
    for (size_t i = 0, count = m_animators.size(); i < count; ++i)
        if (Animator* animator = m_animators[i]; animator && animator->IsActiveAndEnabled())
            animator->Advance(animator->updateUnscaled ? Time::unscaledDeltaTime()
                                                       : Time::deltaTime());
    m_tweener->Advance(Time::deltaTime());
    std::erase_if(m_layouts, [](const Ref<Component>& l) { return !l; });
    Layout::Apply(m_layouts);
}

}  // namespace Vantor::Engine
