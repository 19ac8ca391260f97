#pragma once
// The one place that writes a file so that a crash never leaves it half written, plus the
// helpers every store of app state shares: whole-file reads, setting an unreadable file aside,
// and names that are safe as one folder name.
//
// WriteFileAtomic writes to a temporary file beside the target, syncs it, renames it over the
// target and syncs the folder: after a crash the file holds either the old or the new content.
// A write whose data could not be synced is reported as failed and leaves the old file.
//
// Threading: plain functions; callers serialise writes of one file.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/core/Expected.h"

namespace Vantor::Engine::Files {

struct WriteOptions {
    mode_t mode = 0600;  // the file's exact mode: the app's data is its owner's alone
    // A missing folder is created with this mode; 0: as the umask gives.
    mode_t folderMode = 0700;
    // Where the content goes before it replaces the file; empty: a fresh name beside it.
    std::filesystem::path tempPath;
    // Tests: stop once the temporary file is written, as a crash there would.
    bool stopBeforeRename = false;
};

// Makes a file the app created readable and writable by its owner only (0600), whatever the
// umask gave it; a folder 0700. Failures are ignored: the file stays as it was.
void KeepPrivate(const std::filesystem::path& path);

// A failure ("IO_ERROR"; "STOPPED" for `stopBeforeRename`) says why, naming the file.
Expected<void> WriteFileAtomic(const std::filesystem::path& path, std::string_view content,
                               const WriteOptions& options = {});
// The whole file; "NOT_FOUND" when it is missing, "IO_ERROR" when it cannot be read whole.
Expected<std::string> ReadWholeFile(const std::filesystem::path& path);
// Moves an unreadable file out of the way, to the first free name of "<path><suffix>",
// "<path><suffix>.1", ...: kept for a person to look at rather than deleted. The new path, or
// nullopt when the file could not be moved.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& path,
                                               std::string_view suffix);
// Keeps letters, digits, '-' and '_' (others become '_') so a name can be one folder name;
// empty: "default".
std::string SafeFolderName(std::string_view name);

}  // namespace Vantor::Engine::Files
