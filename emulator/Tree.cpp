/*
 * Stores a JSON tree addressed by lists of segments, and supplies the path and value checks that
 * go with it. Text becomes a Path through ParsePath, and Set and Reset pass each value through
 * NormaliseValue, so nulls and empty objects under object keys don't reach the tree. Set also
 * prunes parents that a removal leaves empty, which lets Find and Get treat an empty object as
 * absent. Set does not validate keys itself; IsStorableValue is the separate check for that.
 */
#include "emulator/Tree.h"

namespace Vantor::Emulator {

namespace {

bool IsValidSegment(std::string_view segment) {
    // The limit is 768 bytes, not characters. Bytes from 0x80 up pass, so UTF-8 names are
    // accepted.
    if (segment.empty() || segment == "." || segment == ".." || segment.size() > 768) return false;
    for (unsigned char c : segment) {
        if (c < 0x20 || c == 0x7f || c == '.' || c == '#' || c == '$' || c == '[' || c == ']' ||
            c == '/') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Drops nulls and empty objects, the way the tree never holds them.
nlohmann::json NormaliseValue(nlohmann::json value) {
    // Children are reduced before their parent is tested for emptiness, so {"a":{"b":null},"c":1}
    // becomes {"c":1} and {"a":{"b":null}} becomes null. Arrays are returned untouched, including
    // nulls inside them.
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto& [key, child] : value.items()) {
            auto normalised = NormaliseValue(std::move(child));
            if (!normalised.is_null()) out[key] = std::move(normalised);
        }
        return out.empty() ? nlohmann::json() : out;
    }
    return value;
}

void ForEachLeaf(const Path& base, const nlohmann::json& value,
                 const std::function<void(const Path&, const nlohmann::json&)>& leaf) {
    // An explicit stack replaces recursion and visits the last key first: base {"u"} with
    // {"a":1,"b":{"c":2}} reports u/b/c, then u/a. Arrays count as leaves. The stack points into
    // `value`, so the callback must not modify it.
    std::vector<std::pair<Path, const nlohmann::json*>> pending{{base, &value}};
    while (!pending.empty()) {
        auto [path, node] = std::move(pending.back());
        pending.pop_back();
        if (!node->is_object()) {
            if (!node->is_null()) leaf(path, *node);
            continue;
        }
        for (const auto& [key, child] : node->items()) {
            Path childPath = path;
            childPath.push_back(key);
            pending.emplace_back(std::move(childPath), &child);
        }
    }
}

std::optional<Path> ParsePath(std::string_view text) {
    Path path;
    if (text.size() > 4096) return std::nullopt;
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (text.empty()) return path;
    size_t start = 0;
    while (start <= text.size()) {
        // The last segment has no slash after it, so npos is clamped to the text's length. For
        // "a//b" the second round gives an empty segment, which rejects the whole path.
        const size_t end = std::min(text.find('/', start), text.size());
        const auto segment = text.substr(start, end - start);
        if (!IsValidSegment(segment)) return std::nullopt;
        path.emplace_back(segment);
        start = end + 1;
    }
    return path;
}

std::string JoinPath(const Path& path) {
    std::string out;
    for (const auto& segment : path) out += "/" + segment;
    return out.empty() ? "/" : out;
}

// Compares whole segments, so {"a"} is a prefix of {"a","b"} but not of {"ab"}. The empty root
// path is a prefix of every path.
bool IsPrefix(const Path& prefix, const Path& path) {
    if (prefix.size() > path.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (prefix[i] != path[i]) return false;
    }
    return true;
}

bool PathsOverlap(const Path& a, const Path& b) {
    return IsPrefix(a, b) || IsPrefix(b, a);
}

bool IsStorableValue(const nlohmann::json& value) {
    std::vector<const nlohmann::json*> pending{&value};
    while (!pending.empty()) {
        const auto* node = pending.back();
        pending.pop_back();
        if (node->is_object()) {
            for (const auto& [key, child] : node->items()) {
                if (!IsValidSegment(key)) return false;
                pending.push_back(&child);
            }
        } else if (node->is_array()) {
            // Arrays are searched as well, because objects inside them have keys to check.
            for (const auto& child : *node) pending.push_back(&child);
        } else if (node->is_binary() || node->is_discarded()) {
            return false;
        }
    }
    return true;
}

size_t JsonDepth(const nlohmann::json& value) {
    size_t deepest = 0;
    // Counting starts at 1 for the value itself, even a scalar: 5 gives 1, {} gives 1 and
    // {"a":[5]} gives 3.
    std::vector<std::pair<const nlohmann::json*, size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (node->is_structured()) {
            for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

void Tree::Reset(nlohmann::json root) {
    m_root = NormaliseValue(std::move(root));
    // The root must stay an object, as Set indexes it by key; a null, scalar or array becomes an
    // empty tree.
    if (!m_root.is_object()) m_root = nlohmann::json::object();
}

// The pointer refers into the tree, so a later Set or Reset can invalidate it. Arrays are not
// descended into.
const nlohmann::json* Tree::Find(const Path& path) const {
    const nlohmann::json* node = &m_root;
    for (const auto& segment : path) {
        if (!node->is_object()) return nullptr;
        const auto it = node->find(segment);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    // Only the root can be an empty object outside an array, so an empty database reads as absent.
    if (node->is_object() && node->empty()) return nullptr;
    return node;
}

nlohmann::json Tree::Get(const Path& path) const {
    const nlohmann::json* node = &m_root;
    for (const auto& segment : path) {
        // Here nullptr converts to a JSON null, so a missing path yields null rather than an
        // error.
        if (!node->is_object()) return nullptr;
        const auto it = node->find(segment);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    if (node->is_object() && node->empty()) return nullptr;
    return *node;
}

void Tree::Set(const Path& path, nlohmann::json value) {
    value = NormaliseValue(std::move(value));
    if (path.empty()) {
        m_root = value.is_object() ? std::move(value) : nlohmann::json::object();
        return;
    }
    if (value.is_null()) {
        // Walk down remembering the chain, erase the leaf, then prune parents left empty.
        std::vector<nlohmann::json*> chain{&m_root};
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            auto* node = chain.back();
            if (!node->is_object()) return;
            const auto it = node->find(path[i]);
            if (it == node->end()) return;
            chain.push_back(&*it);
        }
        if (!chain.back()->is_object()) return;
        chain.back()->erase(path.back());
        // chain[i] sits under key path[i - 1]. Removing a/b/c from {"a":{"b":{"c":1}},"d":2}
        // empties b, then a, and leaves {"d":2}. Stopping at i == 0 keeps the root.
        for (size_t i = chain.size() - 1; i > 0 && chain[i]->empty(); --i) {
            chain[i - 1]->erase(path[i - 1]);
        }
        return;
    }
    nlohmann::json* node = &m_root;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        auto& child = (*node)[path[i]];
        // Indexing creates a missing child as null, and a scalar or array in the way is
        // overwritten: setting a/b to 1 in {"a":5} gives {"a":{"b":1}}.
        if (!child.is_object()) child = nlohmann::json::object();
        node = &child;
    }
    (*node)[path.back()] = std::move(value);
}

}  // namespace Vantor::Emulator
