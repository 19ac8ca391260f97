/*
 * Turns relative text paths into file paths beneath a root folder and picks the default root for a
 * device. A path is checked as text, cut at its separators, and the accepted segments are appended
 * to the root one by one. DataFolder supplies its stored root to the Paths functions, whose
 * failures come back as Expected values; a constructor failure is only logged.
 */
#include "platform/engine/services/DataFolder.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/engine/core/Log.h"
#include "platform/engine/services/Files.h"

namespace Vantor::Engine {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The cast matters because std::isalpha is undefined for negative char values, which bytes of
// UTF-8 text can be.
bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    // Running one step past the end treats the end as a separator, so the last segment is kept;
    // empty ones are dropped: "a//b/" gives "a" and "b". The views point into `path` and must not
    // outlive it.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            if (i > start) segments.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return segments;
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        if (IsSeparator(c) || c == '\0') return false;
    }
    return true;
}

// An unset variable and an empty one both give an empty path, so callers test only empty().
std::filesystem::path EnvPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

namespace Paths {

Expected<std::filesystem::path> ResolveUnder(const std::filesystem::path& root,
                                             std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos)
        return Fail("INVALID_PATH", "path contains a NUL byte");
    if (!relative.empty() && IsSeparator(relative.front())) {
        return Fail("INVALID_PATH", "absolute path refused: " + std::string(relative));
    }
    if (HasDriveLetter(relative))
        return Fail("INVALID_PATH", "absolute path refused: " + std::string(relative));
    auto result = root;
    // "a/./b//c.json" becomes root/a/b/c.json, and an empty path gives the root itself. "a/../b"
    // is refused although it would stay inside, since no ".." is ever folded away.
    for (const auto segment : Segments(relative)) {
        if (segment == ".") continue;
        if (segment == "..")
            return Fail("INVALID_PATH", "parent segment refused: " + std::string(relative));
        result /= std::string(segment);
    }
    return result;
}

Expected<std::filesystem::path> ResolveRootRelative(const std::filesystem::path& root,
                                                    std::string_view pathUnderRoot) {
    // ResolveUnder refuses a leading separator, so all of them go first; "/../a" still fails
    // there.
    while (!pathUnderRoot.empty() && IsSeparator(pathUnderRoot.front())) {
        pathUnderRoot.remove_prefix(1);
    }
    return ResolveUnder(root, pathUnderRoot);
}

}  // namespace Paths

DataFolder::DataFolder(std::filesystem::path root) : m_root(std::move(root)) {
    std::error_code ec;
    std::filesystem::create_directories(m_root, ec);
    if (ec) Log::Error("Data folder " + m_root.string() + " cannot be created: " + ec.message());
    // Settings, sessions and caches: nobody but the owner looks inside.
    else
        Files::KeepPrivate(m_root);
}

std::string DataFolder::PersistentDataPath() const {
    // Stopping at one character keeps a root of "/" from becoming empty.
    auto text = m_root.string();
    while (text.size() > 1 && IsSeparator(text.back())) text.pop_back();
    return text;
}

Expected<std::filesystem::path> DataFolder::Resolve(std::string_view relative) const {
    return Paths::ResolveUnder(m_root, relative);
}

Expected<std::filesystem::path> DataFolder::ResolveRootRelative(
    std::string_view pathUnderRoot) const {
    return Paths::ResolveRootRelative(m_root, pathUnderRoot);
}

Expected<std::filesystem::path> DataFolder::EnsureFolder(std::string_view relative) const {
    auto result = Resolve(relative);
    if (!result) return result;
    std::error_code ec;
    // A folder that already exists is not an error, so repeated calls succeed.
    std::filesystem::create_directories(*result, ec);
    if (ec) return Fail("IO_ERROR", "cannot create " + result->string() + ": " + ec.message());
    return result;
}

std::filesystem::path DataFolder::DefaultDeviceFolder(std::string_view deviceName) {
    // The name becomes a single path component below, so separators, "." and ".." must not get
    // through.
    const std::string device = IsPlainName(deviceName) ? std::string(deviceName) : "default";
    if (auto explicitRoot = EnvPath("VANTOR_DATA_DIR"); !explicitRoot.empty()) {
        return explicitRoot / device;
    }
    if (auto xdg = EnvPath("XDG_DATA_HOME"); !xdg.empty()) return xdg / "vantor-hub" / device;
    if (auto home = EnvPath("HOME"); !home.empty()) {
        return home / ".local" / "share" / "vantor-hub" / device;
    }
    return std::filesystem::temp_directory_path() / "vantor-hub" / device;
}

}  // namespace Vantor::Engine
