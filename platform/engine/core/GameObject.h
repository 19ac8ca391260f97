#pragma once
// Engine objects: a named node of the scene tree with a rect transform and components.
//
// Ownership: a parent owns its children, a scene owns its root objects, an object owns its
// components. Structural changes (SetParent, AddComponent, Destroy) are allowed at any time on the
// main thread; the runtime walks snapshots, and deletion waits for the end of the frame.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/RectTransform.h"

namespace Vantor::Engine {

class Runtime;
struct SceneBuild;
class Scene;

class GameObject final : public Object {
  public:
    // Objects are made by the runtime (CreateObject, Instantiate, scene loading) only.
    class Key {
        Key() = default;
        friend class Runtime;
        friend class SceneLoader;
        friend struct SceneBuild;
    };
    GameObject(Key, Runtime& runtime, std::string name);
    ~GameObject() override;

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const;
    // Shows or hides the object; components below it are enabled or disabled accordingly.
    void SetActive(bool active);

    RectTransform& rect() { return m_rect; }
    const RectTransform& rect() const { return m_rect; }

    GameObject* parent() const { return m_parent; }
    // Moves the object under `parent` (null: to the root of its scene), at `index` (-1: last).
    void SetParent(GameObject* parent, int index = -1);
    size_t childCount() const { return m_children.size(); }
    GameObject* GetChild(size_t index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(-1); }
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    // Finds a descendant by a "/"-separated path of child names.
    GameObject* Find(std::string_view path) const;
    bool IsChildOf(const GameObject& ancestor) const;
    // "Root/Child/Leaf", for logs and scripts.
    std::string Path() const;

    Scene* scene() const;
    Runtime& runtime() const { return *m_runtime; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component), typeid(T), detail::PhasesOf<T>());
        return raw;
    }
    Component* AddComponentByName(std::string_view typeName);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (const auto& child : m_children)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->m_parent)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // Keeps this (root) object when a scene is loaded in single mode.
    void DontDestroyOnLoad();

  private:
    friend class Runtime;
    friend class Scene;
    friend class SceneLoader;
    friend struct SceneBuild;

    void Attach(std::unique_ptr<Component> component, const std::type_info& type,
                std::uint8_t phases, const ComponentType* registered = nullptr);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (const auto& child : m_children) child->CollectInChildren<T>(out, includeInactive);
    }
    std::unique_ptr<GameObject> DetachFromOwner();

    Runtime* m_runtime;
    std::string m_name;
    bool m_activeSelf = true;
    RectTransform m_rect;
    GameObject* m_parent = nullptr;
    Scene* m_scene = nullptr;  // for roots; children ask their root
    std::vector<std::unique_ptr<GameObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
};

template <class T>
T* Component::GetComponent() const {
    return m_gameObject->GetComponent<T>();
}

}  // namespace Vantor::Engine
