#pragma once
// The persistent data folder of one (simulated) device, and safe path resolution under a root.
//
// Threading: a DataFolder is immutable after construction; every method may be called from any
// thread. Resolution is purely lexical: it refuses absolute paths, parent ("..") segments and NUL
// bytes, so text from outside (URLs, documents) can never name a file outside the root. Symbolic
// links inside the root are trusted, since only this program writes there.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/core/Expected.h"

namespace Vantor::Engine {

// Resolution fails with "INVALID_PATH" for a path that would leave the root; making a folder
// with "IO_ERROR".
namespace Paths {

// `relative` must be relative: "a/b.json", "./a". Both '/' and '\\' count as separators.
Expected<std::filesystem::path> ResolveUnder(const std::filesystem::path& root,
                                             std::string_view relative);

// Like ResolveUnder, but leading separators mean "at the root" ("/content/a.png" names
// root/content/a.png), for callers that append URL paths to a cache root.
Expected<std::filesystem::path> ResolveRootRelative(const std::filesystem::path& root,
                                                    std::string_view pathUnderRoot);

}  // namespace Paths

class DataFolder {
  public:
    // The root is created when missing (a failure is logged; later writes then fail and report).
    explicit DataFolder(std::filesystem::path root);

    const std::filesystem::path& Root() const { return m_root; }
    // The root as text without a trailing separator, as app code joins paths onto it.
    std::string PersistentDataPath() const;

    Expected<std::filesystem::path> Resolve(std::string_view relative) const;
    Expected<std::filesystem::path> ResolveRootRelative(std::string_view pathUnderRoot) const;
    // Resolves `relative` and creates that folder (and its parents) when missing.
    Expected<std::filesystem::path> EnsureFolder(std::string_view relative) const;

    // The folder of one simulated device (its data folder and settings live inside):
    // $VANTOR_DATA_DIR/<device>, else $XDG_DATA_HOME/vantor-hub/<device>, else
    // ~/.local/share/vantor-hub/<device>; a device name that is not a plain name becomes "default".
    static std::filesystem::path DefaultDeviceFolder(std::string_view deviceName = "default");

  private:
    std::filesystem::path m_root;
};

}  // namespace Vantor::Engine
