#pragma once
// The realtime database's JSON tree: path parsing and the write operations, without locking.
//
// Threading: not thread-safe; the server guards one Tree with its own lock. Values are normalised
// as they are stored: nulls and empty objects vanish, so a removed leaf prunes empty parents.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Emulator {

using Path = std::vector<std::string>;

// Splits "/a/b/" into {"a","b"}; nullopt for an empty middle segment, ".", "..", or a segment
// holding any of . # $ [ ] or a control character. "/" and "" are the root.
std::optional<Path> ParsePath(std::string_view text);
std::string JoinPath(const Path& path);
// True when one path is the other or lies under it.
bool PathsOverlap(const Path& a, const Path& b);
bool IsPrefix(const Path& prefix, const Path& path);
// False when an object key inside the value is not a valid segment.
bool IsStorableValue(const nlohmann::json& value);
// Deepest nesting of arrays/objects, counted without recursion.
size_t JsonDepth(const nlohmann::json& value);
// The value as the tree stores it: nulls and empty objects dropped (null when nothing is left).
nlohmann::json NormaliseValue(nlohmann::json value);
// Calls `leaf` for every non-object value under `value` with its path below `base`.
void ForEachLeaf(const Path& base, const nlohmann::json& value,
                 const std::function<void(const Path&, const nlohmann::json&)>& leaf);

class Tree {
  public:
    const nlohmann::json& Root() const { return m_root; }
    void Reset(nlohmann::json root);
    nlohmann::json Get(const Path& path) const;
    // The node at path, or null when there is none (no copy).
    const nlohmann::json* Find(const Path& path) const;
    // Replaces the value at path; null removes it.
    void Set(const Path& path, nlohmann::json value);

  private:
    nlohmann::json m_root = nlohmann::json::object();
};

}  // namespace Vantor::Emulator
