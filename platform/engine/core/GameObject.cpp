/*
 * Edits and queries a tree in which a node is held by one unique_ptr, in its parent's child list
 * or in a scene's root list. A move takes the node out of one list with DetachFromOwner, puts it
 * into another and then sets the links, because m_parent and m_scene must name the list that holds
 * it. The scene is stored on the root, so a subtree changes scene with its root. Visibility
 * changes read the old state before the edit and pass it to OnActiveChanged afterwards.
 */
#include "platform/engine/core/GameObject.h"

#include <algorithm>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {

GameObject::GameObject(Key, Runtime& runtime, std::string name)
    : m_runtime(&runtime), m_name(std::move(name)) {}

// Members are destroyed in reverse order of declaration, so the components go before the children.
GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->m_parent) {
        if (!o->m_activeSelf) return false;
        // The root has the last word: without a scene, or in an inert one, the object counts as
        // inactive even if every flag up to the root is set.
        if (!o->m_parent) return o->m_scene && !o->m_scene->m_inert;
    }
    return false;
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    const bool was = activeInHierarchy();
    m_activeSelf = active;
    m_runtime->OnActiveChanged(*this, was);
}

GameObject* GameObject::GetChild(size_t index) const {
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

namespace {
template <class List>
int IndexIn(const List& list, const GameObject* object) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == object) return static_cast<int>(i);
    return -1;
}
}  // namespace

int GameObject::GetSiblingIndex() const {
    if (m_parent) return IndexIn(m_parent->m_children, this);
    return m_scene ? IndexIn(m_scene->m_roots, this) : 0;
}

void GameObject::SetSiblingIndex(int index) {
    auto& list = m_parent ? m_parent->m_children : m_scene->m_roots;
    const int from = IndexIn(list, this);
    if (from < 0) return;
    auto self = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    // The index counts positions after the removal: moving A to 1 in A, B, C leaves B, C and gives
    // B, A, C. A negative or too large index means last.
    const auto to = (index < 0 || static_cast<size_t>(index) > list.size())
                        ? list.size()
                        : static_cast<size_t>(index);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(self));
}

// Hands the owning pointer to the caller, who must store it in another list, since dropping it
// deletes the object with its subtree. The object must be in its owner's list.
std::unique_ptr<GameObject> GameObject::DetachFromOwner() {
    auto& list = m_parent ? m_parent->m_children : m_scene->m_roots;
    const int index = IndexIn(list, this);
    auto self = std::move(list[static_cast<size_t>(index)]);
    list.erase(list.begin() + index);
    m_parent = nullptr;
    m_scene = nullptr;
    return self;
}

void GameObject::SetParent(GameObject* parent, int index) {
    // A null parent gets past this test even for a root, which is then taken out and inserted
    // again at the index.
    if (parent == m_parent && parent) return;
    if (parent && (parent == this || parent->IsChildOf(*this))) {
        Log::Error("SetParent: '" + m_name + "' cannot become a child of its own descendant");
        return;
    }
    const bool was = activeInHierarchy();
    // Asked while the object is still linked, since detaching clears both m_parent and m_scene.
    Scene* targetScene = parent ? nullptr : &m_runtime->holdingScene(*this);
    auto self = DetachFromOwner();
    auto& list = parent ? parent->m_children : targetScene->m_roots;
    const auto at = (index < 0 || static_cast<size_t>(index) > list.size())
                        ? list.size()
                        : static_cast<size_t>(index);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(self));
    m_parent = parent;
    m_scene = parent ? nullptr : targetScene;
    m_runtime->OnActiveChanged(*this, was);
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* current = this;
    while (!path.empty() && current) {
        const auto slash = path.find('/');
        const auto segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty segments are skipped, so "/a//b" finds the same object as "a/b", and an empty path
        // returns this object.
        if (segment.empty()) continue;
        const GameObject* next = nullptr;
        for (const auto& child : current->m_children)
            if (child->m_name == segment) {
                // The first child with the name wins and the search never goes back: with two
                // children "A", "A/B" gives null if only the second has a "B".
                next = child.get();
                break;
            }
        current = next;
    }
    return const_cast<GameObject*>(current);
}

bool GameObject::IsChildOf(const GameObject& ancestor) const {
    for (const GameObject* o = m_parent; o; o = o->m_parent)
        if (o == &ancestor) return true;
    return false;
}

std::string GameObject::Path() const {
    return m_parent ? m_parent->Path() + "/" + m_name : m_name;
}

Scene* GameObject::scene() const {
    const GameObject* root = this;
    while (root->m_parent) root = root->m_parent;
    return root->m_scene;
}

Component* GameObject::AddComponentByName(std::string_view typeName) {
    const auto* type = m_runtime->registry().Find(typeName);
    if (!type) {
        Log::Error("AddComponent: unknown component type '" + std::string(typeName) + "'");
        return nullptr;
    }
    auto component = type->create();
    Component* raw = component.get();
    Attach(std::move(component), typeid(*raw), type->phases, type);
    return raw;
}

void GameObject::Attach(std::unique_ptr<Component> component, const std::type_info& type,
                        std::uint8_t phases, const ComponentType* registered) {
    component->m_gameObject = this;
    component->m_type = &type;
    component->m_phases = phases;
    component->m_registered = registered;
    // The reference outlives the move below, because the vector takes over the pointer while the
    // component stays where it is on the heap.
    Component& added = *component;
    m_components.push_back(std::move(component));
    m_runtime->OnComponentAdded(added);
}

void GameObject::DontDestroyOnLoad() {
    GameObject* root = this;
    while (root->m_parent) root = root->m_parent;
    if (root != this)
        Log::Warning("DontDestroyOnLoad only works for root objects; keeping '" + root->m_name +
                     "' instead");
    Scene& keep = m_runtime->dontDestroyOnLoadScene();
    if (root->m_scene == &keep) return;
    auto self = root->DetachFromOwner();
    keep.m_roots.push_back(std::move(self));
    root->m_scene = &keep;
}

}  // namespace Vantor::Engine
