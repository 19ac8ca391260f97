/*
 * Turns scene and prefab JSON into live object trees inside a staging scene, and copies existing
 * trees. A load runs in two passes: SceneBuild first creates objects and components depth first,
 * noting ids and queuing reference fields, then ResolveRefs fills the queued slots once their
 * targets can exist. CopyTree follows the same pattern, copying the whole tree before it remaps
 * references. Faults in a file's object structure end the load with a Failure, while a bad
 * component or field is logged and left out, so the rest still loads.
 */
#include "platform/engine/core/SceneLoader.h"

#include <cerrno>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"

namespace Vantor::Engine {

namespace {

using json = nlohmann::json;

Unexpected<Failure> Corrupt(std::string message) {
    return Fail("CORRUPT", std::move(message));
}

// Binary mode hands the bytes to the parser unchanged. A text that does not parse comes back as a
// discarded value, which has to be checked here, before a caller asks it for members.
Expected<json> ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Fail(errno == ENOENT ? "NOT_FOUND" : "IO_ERROR", "cannot open " + file.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    json doc = ParseJsonText(buffer.str());
    if (doc.is_discarded()) return Corrupt("not valid JSON: " + file.string());
    return doc;
}

// Content files are outside input: a member of another type than expected reads as absent.
std::string StringOr(const json& object, const char* key, const char* fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// `out` is written only after both numbers are checked, so a malformed vector leaves the previous
// value whole, never half replaced. ReadRect relies on this and ignores the result.
bool ReadVector(const json& v, Vector2& out) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    out = {v[0].get<float>(), v[1].get<float>()};
    return true;
}

// Array components are taken as they stand, without scaling or clamping, and a missing fourth one
// means opaque. Only the string form maps 0..255 to 0..1.
bool ReadColor(const json& v, Color& out) {
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        for (const auto& c : v)
            if (!c.is_number()) return false;
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
               v.size() == 4 ? v[3].get<float>() : 1.0f};
        return true;
    }
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // The lengths count the '#': 7 is six hex digits, 9 adds two for alpha. Eight digits are
        // the most that fit the 32 bits `value` is unpacked from.
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        unsigned value = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            const char ch = s[i];
            const int digit = (ch >= '0' && ch <= '9')   ? ch - '0'
                              : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                              : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                                         : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        // Six digits get an opaque alpha byte, so both lengths unpack alike: "#ff8000" reads as
        // 0xff8000, becomes 0xff8000ff and gives 1, 128/255 (about 0.502), 0 and 1.
        if (s.size() == 7) value = (value << 8) | 0xff;
        out = {static_cast<float>((value >> 24) & 0xff) / 255.0f,
               static_cast<float>((value >> 16) & 0xff) / 255.0f,
               static_cast<float>((value >> 8) & 0xff) / 255.0f,
               static_cast<float>(value & 0xff) / 255.0f};
        return true;
    }
    return false;
}

bool IsRefKind(FieldKind kind) {
    return kind == FieldKind::ObjectRef || kind == FieldKind::ComponentRef;
}

// Writes a non-reference value into `slot`; false when the JSON type does not fit.
bool AssignValue(FieldKind kind, const IntAccess* ints, void* slot, const json& v) {
    switch (kind) {
        case FieldKind::Int:
            // A number written with a fraction, even 1.0, is parsed as a float and refused here,
            // not rounded. The slot is written through the accessor and not through a cast, so a
            // field without a setter is refused too.
            if (!(v.is_number_integer() || v.is_boolean()) || !ints || !ints->set) return false;
            ints->set(slot, v.is_boolean() ? (v.get<bool>() ? 1 : 0) : v.get<int64_t>());
            return true;
        case FieldKind::Float:
            if (!v.is_number()) return false;
            *static_cast<float*>(slot) = v.get<float>();
            return true;
        case FieldKind::Double:
            if (!v.is_number()) return false;
            *static_cast<double*>(slot) = v.get<double>();
            return true;
        case FieldKind::Bool:
            // Integers are accepted as well: 0 is false, any other value true.
            if (v.is_boolean())
                *static_cast<bool*>(slot) = v.get<bool>();
            else if (v.is_number_integer())
                *static_cast<bool*>(slot) = v.get<int64_t>() != 0;
            else
                return false;
            return true;
        case FieldKind::String:
            if (!v.is_string()) return false;
            *static_cast<std::string*>(slot) = v.get<std::string>();
            return true;
        case FieldKind::Term:
            if (!v.is_string()) return false;
            static_cast<Term*>(slot)->key = v.get<std::string>();
            return true;
        case FieldKind::Color:
            return ReadColor(v, *static_cast<Color*>(slot));
        case FieldKind::Vector2:
            return ReadVector(v, *static_cast<Vector2*>(slot));
        // References cannot be settled from the value alone. ReadField queues them before it gets
        // to this function, so these cases just report a misfit.
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
            return false;
    }
    return false;
}

// Changes only the members that are present and well formed. On a prefab copy the others therefore
// keep the prefab's layout.
void ReadRect(const json& r, RectTransform& rect) {
    if (!r.is_object()) return;
    // Stretch replaces the whole rect, so it has to come before the single members. With
    // {"stretch": true, "pos": [0, 10]} the position is applied on top of the stretched rect; in
    // the other order it would be lost.
    if (const auto stretch = r.find("stretch");
        stretch != r.end() && stretch->is_boolean() && stretch->get<bool>()) {
        rect = RectTransform::Stretch();
    }
    // The contains() tests are needed: on a const json, operator[] with a missing key is undefined
    // behaviour and does not give null.
    if (r.contains("anchorMin")) ReadVector(r["anchorMin"], rect.anchorMin);
    if (r.contains("anchorMax")) ReadVector(r["anchorMax"], rect.anchorMax);
    if (r.contains("pivot")) ReadVector(r["pivot"], rect.pivot);
    if (r.contains("pos")) ReadVector(r["pos"], rect.anchoredPosition);
    if (r.contains("size")) ReadVector(r["size"], rect.sizeDelta);
    if (r.contains("scale")) ReadVector(r["scale"], rect.localScale);
    if (r.contains("rotation") && r["rotation"].is_number())
        rect.localRotation = r["rotation"].get<float>();
}

}  // namespace

// ------------------------------------------------------------------------------------------------

struct SceneBuild {
    // A reference field waiting for its target. `slot` points straight into the component, or into
    // an element of its list, so neither may move or be resized until ResolveRefs has run. `where`
    // is kept for warnings.
    struct PendingRef {
        RefBase* slot;
        const FieldInfo* field;
        json spec;
        std::string where;
    };
    Runtime& runtime;
    Scene& staging;
    std::filesystem::path file;
    // Objects and components share this one id space, and a repeated id names whatever was read
    // last. Only nodes of the file being built are entered; ids from inside a nested prefab are
    // not.
    std::map<std::string, Object*> ids;
    std::vector<PendingRef> refs;

    // Deeper trees than this are refused: the loader and the tree walks recurse per level.
    static constexpr int k_maxDepth = 100;

    Expected<GameObject*> Build(const json& node, GameObject* parent, int depth = 0);
    void Attach(std::unique_ptr<GameObject> object, GameObject* parent);
    void ReadComponent(GameObject& object, const json& node);
    void ReadField(Component& component, const ComponentType& type, const std::string& name,
                   const json& value);
    void ResolveRefs();
    Object* Lookup(const json& spec, const FieldInfo& field, const std::string& where);
};

// Takes ownership and links the object into the tree. Only a root is given the scene pointer; a
// child gets its parent instead.
void SceneBuild::Attach(std::unique_ptr<GameObject> object, GameObject* parent) {
    if (parent) {
        object->m_parent = parent;
        parent->m_children.push_back(std::move(object));
    } else {
        object->m_scene = &staging;
        staging.m_roots.push_back(std::move(object));
    }
}

// Each object is attached before its components and children are read, so they find their place in
// the tree already set. After a failure the objects built so far stay in `staging`, which owns
// them; nothing is unwound here.
Expected<GameObject*> SceneBuild::Build(const json& node, GameObject* parent, int depth) {
    // Depth starts at 0 for a root, so depths 0 to 99 pass, which is 100 levels, and the next one
    // is refused.
    if (depth >= k_maxDepth)
        return Corrupt("objects are nested deeper than " + std::to_string(k_maxDepth) + " levels");
    if (!node.is_object()) return Corrupt("an object entry is not a JSON object");
    GameObject* object = nullptr;
    if (node.contains("prefab")) {
        if (!node["prefab"].is_string()) return Corrupt("'prefab' must be a path");
        GameObject* asset = runtime.LoadPrefab(node["prefab"].get<std::string>());
        if (!asset) return Corrupt("missing prefab " + node["prefab"].get<std::string>());
        // The loaded prefab itself is left as it is and a copy is used. CopyTree leaves that copy
        // as a root of `staging`, so it is detached first, which gives back ownership, and then
        // attached under the real parent.
        object = SceneLoader(runtime).CopyTree(*asset, staging);
        auto owned = object->DetachFromOwner();
        Attach(std::move(owned), parent);
    } else {
        auto owned = std::make_unique<GameObject>(GameObject::Key{}, runtime,
                                                  StringOr(node, "name", "GameObject"));
        object = owned.get();
        Attach(std::move(owned), parent);
    }
    // From here on both branches run the same code. For a prefab copy these members override what
    // the prefab set, and absent ones keep its values; components and children listed here are
    // added to those it brought along.
    if (node.contains("name") && node["name"].is_string())
        object->SetName(node["name"].get<std::string>());
    if (node.contains("active") && node["active"].is_boolean())
        object->m_activeSelf = node["active"].get<bool>();
    if (node.contains("rect")) ReadRect(node["rect"], object->m_rect);
    if (node.contains("id") && node["id"].is_string()) ids[node["id"].get<std::string>()] = object;
    if (node.contains("components")) {
        if (!node["components"].is_array())
            return Corrupt("'components' of " + object->name() + " must be an array");
        for (const auto& c : node["components"]) ReadComponent(*object, c);
    }
    if (node.contains("children")) {
        if (!node["children"].is_array())
            return Corrupt("'children' of " + object->name() + " must be an array");
        // The first child that fails ends the whole build, as each level passes the error up.
        for (const auto& child : node["children"])
            if (auto built = Build(child, object, depth + 1); !built) return built;
    }
    return object;
}

// Nothing here fails the load: a component without a usable type is logged and skipped, and its
// siblings are still read.
void SceneBuild::ReadComponent(GameObject& object, const json& node) {
    if (!node.is_object() || !node.contains("type") || !node["type"].is_string()) {
        Log::Warning(file.string() + ": a component of '" + object.name() + "' has no type");
        return;
    }
    const std::string typeName = node["type"].get<std::string>();
    const ComponentType* type = runtime.registry().Find(typeName);
    if (!type) {
        Log::Warning(file.string() + ": unknown component type '" + typeName + "' on '" +
                     object.name() + "'");
        return;
    }
    auto created = type->create();
    // The raw pointer is taken now because `created` is empty once Attach has taken ownership.
    Component* component = created.get();
    if (node.contains("enabled") && node["enabled"].is_boolean())
        component->m_enabled = node["enabled"].get<bool>();
    // typeid on the dereferenced pointer gives the concrete class, not Component. Attaching has to
    // come before the fields are read, since ReadField asks the component for its game object.
    object.Attach(std::move(created), typeid(*component), type->phases, type);
    if (node.contains("id") && node["id"].is_string())
        ids[node["id"].get<std::string>()] = component;
    if (node.contains("fields") && node["fields"].is_object())
        for (const auto& [name, value] : node["fields"].items())
            ReadField(*component, *type, name, value);
}

void SceneBuild::ReadField(Component& component, const ComponentType& type, const std::string& name,
                           const json& value) {
    const auto& fields = type.fields->Fields();
    const std::string where =
        type.name + "." + name + " on '" + component.gameObject().Path() + "'";
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& field = fields[i];
        if (field.name != name) continue;
        // The accessor is looked up by the same index as the field, so the two lists must stay in
        // step.
        const IntAccess* ints = type.fields->IntAccessFor(i);
        void* address = field.address(component);
        // Handles one slot, whether a plain field or one list element. References are queued
        // instead of written, because the target may stand later in the file.
        auto assign = [&](void* slot, const json& v) {
            if (IsRefKind(field.kind)) {
                refs.push_back({static_cast<RefBase*>(slot), &field, v, where});
                return;
            }
            if (!AssignValue(field.kind, ints, slot, v))
                Log::Warning(file.string() + ": wrong value type for " + where);
        };
        if (field.isList) {
            if (!value.is_array()) {
                Log::Warning(file.string() + ": " + where + " must be a list");
                return;
            }
            // Resizing comes before any element address is taken, so queued reference slots stay
            // valid. The list takes the JSON array's length even when an element does not fit: [1,
            // "x", 3] for an integer list gives three elements, with a warning for the middle one,
            // which keeps what the resize left there.
            field.resize(address, value.size());
            for (size_t k = 0; k < value.size(); ++k) assign(field.element(address, k), value[k]);
        } else {
            assign(address, value);
        }
        return;
    }
    Log::Warning(file.string() + ": unknown field " + where);
}

// Finds the target of one reference and checks it against the field. An explicit null is a valid
// value and passes silently; every other way to end up with null logs a warning.
Object* SceneBuild::Lookup(const json& spec, const FieldInfo& field, const std::string& where) {
    Object* target = nullptr;
    if (spec.is_null()) return nullptr;
    if (spec.is_object() && spec.contains("ref") && spec["ref"].is_string()) {
        const auto it = ids.find(spec["ref"].get<std::string>());
        if (it != ids.end()) target = it->second;
    } else if (spec.is_object() && spec.contains("path") && spec["path"].is_string()) {
        const std::string path = spec["path"].get<std::string>();
        // "Canvas/Panel/Title" splits at index 6 into the root "Canvas" and the rest
        // "Panel/Title". Without a slash the position is npos, so substr takes the whole text and
        // the root itself is the target.
        const auto slash = path.find('/');
        if (GameObject* root = staging.FindRoot(path.substr(0, slash)))
            target = slash == std::string::npos ? root : root->Find(path.substr(slash + 1));
    } else if (spec.is_object() && spec.contains("prefab") && spec["prefab"].is_string()) {
        // The target is the loaded prefab itself, not a copy of it.
        target = runtime.LoadPrefab(spec["prefab"].get<std::string>());
    }
    if (!target) {
        Log::Warning(file.string() + ": unresolved reference " + spec.dump() + " for " + where);
        return nullptr;
    }
    // An object field may name a component id; it then receives the object that component sits on.
    if (field.kind == FieldKind::ObjectRef) {
        if (auto* c = dynamic_cast<Component*>(target)) target = &c->gameObject();
        return target;
    }
    // A component field that names an object takes the first component, in the object's own order,
    // that the field accepts.
    if (auto* o = dynamic_cast<GameObject*>(target)) {
        for (const auto& c : o->components())
            if (field.accepts(c.get())) return c.get();
        Log::Warning(file.string() + ": '" + o->name() + "' has no component fitting " + where);
        return nullptr;
    }
    if (!field.accepts(target)) {
        Log::Warning(file.string() + ": reference of the wrong type for " + where);
        return nullptr;
    }
    return target;
}

// Must run after the whole tree is built, or ids and paths further down the file would not be
// found. A failed lookup resets the slot to null, so no default set by the component survives it.
void SceneBuild::ResolveRefs() {
    for (auto& pending : refs)
        pending.slot->Reset(Lookup(pending.spec, *pending.field, pending.where));
}

// ------------------------------------------------------------------------------------------------

std::vector<std::filesystem::path> SceneLoader::ReadBuildList(
    const std::filesystem::path& contentDir) {
    // The list is best effort: a missing or malformed file gives an empty list and entries that
    // are not strings are skipped, with no error for the caller.
    const auto doc = ReadJson(contentDir / "scenes" / "build.json");
    std::vector<std::filesystem::path> out;
    if (!doc || !doc->contains("scenes") || !(*doc)["scenes"].is_array()) return out;
    for (const auto& s : (*doc)["scenes"])
        if (s.is_string()) out.emplace_back(s.get<std::string>());
    return out;
}

Expected<std::string> SceneLoader::LoadInto(const std::filesystem::path& file, Scene& staging) {
    const auto doc = ReadJson(file);
    if (!doc) return Unexpected{doc.error()};
    if (!doc->is_object() || !doc->contains("objects") || !(*doc)["objects"].is_array())
        return Corrupt("a scene needs an 'objects' array");
    SceneBuild build{m_runtime, staging, file, {}, {}};
    for (const auto& node : (*doc)["objects"])
        if (const auto built = build.Build(node, nullptr); !built) return Unexpected{built.error()};
    // Runs once after all roots are built, so an object under one root can refer to something
    // under a later one.
    build.ResolveRefs();
    return StringOr(*doc, "name", "");
}

Expected<GameObject*> SceneLoader::LoadPrefabInto(const std::filesystem::path& file,
                                                  Scene& staging) {
    const auto doc = ReadJson(file);
    if (!doc) return Unexpected{doc.error()};
    if (!doc->is_object() || !doc->contains("root"))
        return Corrupt("a prefab needs a 'root' object");
    SceneBuild build{m_runtime, staging, file, {}, {}};
    auto root = build.Build((*doc)["root"], nullptr);
    // Skipped after a failed build, where targets could be absent only because reading stopped
    // early.
    if (root) build.ResolveRefs();
    return root;
}

namespace {

using CopyMap = std::map<const Object*, Object*>;

// Redirects references that point into the copied tree. One that points outside it, or holds null,
// has no entry in `map` and keeps the value the field copy gave it.
void RemapRefs(Component& component, const ComponentType& type, const CopyMap& map) {
    for (const auto& field : type.fields->Fields()) {
        if (!IsRefKind(field.kind)) continue;
        void* address = field.address(component);
        auto remap = [&](void* slot) {
            auto* ref = static_cast<RefBase*>(slot);
            const auto it = map.find(ref->GetObject());
            if (it != map.end()) ref->Reset(it->second);
        };
        if (field.isList) {
            const size_t n = field.size(address);
            for (size_t i = 0; i < n; ++i) remap(field.element(address, i));
        } else {
            remap(address);
        }
    }
}

}  // namespace

// Copies first and remaps afterwards, because a component can refer to an object visited later. If
// child A refers to its sibling B, A's copy still points at the original B until the last loop
// moves it to the copied B.
GameObject* SceneLoader::CopyTree(const GameObject& original, Scene& staging) {
    CopyMap map;
    std::vector<std::pair<Component*, const ComponentType*>> copies;
    // A std::function, since the lambda has to call itself by name for the children.
    const std::function<GameObject*(const GameObject&, GameObject*)> copy =
        [&](const GameObject& from, GameObject* parent) -> GameObject* {
        auto owned = std::make_unique<GameObject>(GameObject::Key{}, m_runtime, from.name());
        GameObject* to = owned.get();
        to->m_activeSelf = from.m_activeSelf;
        to->m_rect = from.m_rect;
        if (parent) {
            to->m_parent = parent;
            parent->m_children.push_back(std::move(owned));
        } else {
            to->m_scene = &staging;
            staging.m_roots.push_back(std::move(owned));
        }
        map[&from] = to;
        for (const auto& c : from.components()) {
            // A component skipped here or below gets no map entry, so references to it are not
            // redirected.
            if (c->IsDestroyed()) continue;
            const ComponentType* type =
                c->m_registered ? c->m_registered : m_runtime.registry().Find(*c->m_type);
            if (!type) {
                Log::Warning("Instantiate: component '" + std::string(c->TypeName()) + "' of '" +
                             from.name() + "' is not registered and was not copied");
                continue;
            }
            auto created = type->create();
            Component* made = created.get();
            made->m_enabled = c->m_enabled;
            // Only registered fields are carried over; other state stays as create() made it.
            // References are copied as they are and point at the originals for now.
            for (const auto& field : type->fields->Fields()) field.copy(*made, *c);
            to->Attach(std::move(created), *c->m_type, type->phases, type);
            map[c.get()] = made;
            copies.emplace_back(made, type);
        }
        for (const auto& child : from.m_children) copy(*child, to);
        return to;
    };
    GameObject* root = copy(original, nullptr);
    for (auto& [component, type] : copies) RemapRefs(*component, *type, map);
    return root;
}

}  // namespace Vantor::Engine
