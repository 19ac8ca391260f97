#pragma once
// Builds object trees from scene and prefab files, and copies subtrees for instantiation.
// Internal to the runtime: app code uses Runtime::LoadScene, LoadPrefab and Instantiate.
//
// Scene file (JSON):
//   {"name": "Hub", "objects": [<object>, ...]}
// Prefab file: {"root": <object>}
// Object: {"name": s, "id": s?, "active": b?, "rect": <rect>?, "components": [<component>]?,
//          "children": [<object>]?}   or   {"prefab": "prefabs/x.json", "name"?, "id"?, "active"?,
//          "rect"?}  (a copy of that prefab's root)
// Rect: {"stretch": b?, "anchorMin": [x,y]?, "anchorMax"?, "pivot"?, "pos"?, "size"?, "scale"?,
//        "rotation": deg?}
// Component: {"type": "RegisteredName", "id": s?, "enabled": b?, "fields": {"name": value}}
// Field values: numbers, booleans, strings (also localisation terms), colours as [r,g,b,a] or
// "#rrggbb[aa]", vectors as [x,y], lists as arrays, and references as null, {"ref": id} (an object
// or component id; for a component field naming an object, its first component of the field's
// type), {"path": "Root/Child"} (from the scene's roots) or {"prefab": "prefabs/x.json"}.
// The build list is content/scenes/build.json: {"scenes": ["scenes/a.json", ...]}.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/core/Expected.h"

namespace Vantor::Engine {

class GameObject;
class Runtime;
class Scene;

class SceneLoader {
  public:
    explicit SceneLoader(Runtime& runtime) : m_runtime(runtime) {}

    static std::vector<std::filesystem::path> ReadBuildList(
        const std::filesystem::path& contentDir);

    // Builds the scene's roots into `staging` (an inert scene) and gives the scene's own name
    // (empty when it has none). A missing file fails with "NOT_FOUND", a malformed one with
    // "CORRUPT".
    Expected<std::string> LoadInto(const std::filesystem::path& file, Scene& staging);
    // The prefab's root, built into `staging`; fails as LoadInto does.
    Expected<GameObject*> LoadPrefabInto(const std::filesystem::path& file, Scene& staging);
    // Copies `original`'s subtree as a root of `staging` and remaps references inside it.
    GameObject* CopyTree(const GameObject& original, Scene& staging);

  private:
    Runtime& m_runtime;
};

}  // namespace Vantor::Engine
