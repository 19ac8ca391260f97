#pragma once
// Components: the behaviour attached to engine objects.
//
// Lifecycle, delivered by the runtime on the main thread, in hierarchy order:
//   Awake       once, when the object is first active in the hierarchy (a component created on an
//               inactive object waits until the object is first shown);
//   OnEnable    each time it becomes enabled and its object active in the hierarchy;
//   Start       once, just before its first Update;
//   Update, LateUpdate   every frame while enabled and active;
//   OnDisable   each time it stops being enabled-and-active (hiding an object disables all the
//               components below it);
//   OnDestroy   once, at the end of the frame in which it (or its object) was destroyed, if it
//   woke.
// Routines hosted by a component stop when its object is hidden or it is destroyed (disabling only
// the component leaves them running, as game engines do).

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/engine/core/Object.h"
#include "platform/engine/core/Routine.h"

namespace Vantor::Engine {

class GameObject;
class Runtime;
struct SceneBuild;
struct RectTransform;
struct ComponentType;

class Component : public Object {
  public:
    ~Component() override;

    GameObject& gameObject() const { return *m_gameObject; }
    RectTransform& rectTransform() const;
    Runtime& runtime() const;

    bool enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    bool IsActiveAndEnabled() const;

    // The registered type name (scene files use it), or the C++ type name for unregistered types.
    std::string_view TypeName() const;

    template <class T>
    T* GetComponent() const;

    // Starts a routine hosted by this component; it runs at once up to its first wait.
    // Refused (with a warning, returning an empty handle) while the object is inactive.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Message-to-object delivery (by object name, from platform plug-ins).
    virtual void OnMessage(std::string_view /*method*/, std::string_view /*argument*/) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}

  protected:
    // Whether Update and LateUpdate are delivered (they are by default). A component with nothing
    // to do turns them off, and back on when something it watches changes, so that an idle scene
    // costs nothing per component.
    void SetUpdating(bool updating);
    bool updating() const { return m_updating; }

  private:
    friend class GameObject;
    friend class Runtime;
    friend class SceneLoader;
    friend struct SceneBuild;
    GameObject* m_gameObject = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enableDelivered = false;  // OnEnable sent and not yet matched by OnDisable
    bool m_destroyDelivered = false;
    bool m_updating = true;
    std::uint8_t m_phases = 0xff;                 // which of Update / LateUpdate the type overrides
    std::int32_t m_phaseSlots[3] = {-1, -1, -1};  // places in the runtime's per-phase lists
    const std::type_info* m_type = nullptr;
    const ComponentType* m_registered = nullptr;  // null for types made outside the registry
};

namespace detail {

enum : std::uint8_t { kUpdatePhase = 1, kLateUpdatePhase = 2, kEveryPhase = 3 };

// Which per-frame calls a component type overrides; the runtime lists only those. A type whose
// override it cannot see (a private one) counts as overriding.
template <class T>
constexpr std::uint8_t PhasesOf() {
    std::uint8_t phases = 0;
    if constexpr (requires { &T::Update; }) {
        if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>)
            phases |= kUpdatePhase;
    } else {
        phases |= kUpdatePhase;
    }
    if constexpr (requires { &T::LateUpdate; }) {
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
            phases |= kLateUpdatePhase;
    } else {
        phases |= kLateUpdatePhase;
    }
    return phases;
}

}  // namespace detail

}  // namespace Vantor::Engine
