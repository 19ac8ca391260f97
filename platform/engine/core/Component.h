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

#include <string>
#include <string_view>
#include <typeinfo>

#include "platform/engine/core/Object.h"
#include "platform/engine/core/Routine.h"

namespace Vantor::Engine {

class GameObject;
class Runtime;
struct SceneBuild;
struct RectTransform;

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
    const std::type_info* m_type = nullptr;
};

}  // namespace Vantor::Engine
