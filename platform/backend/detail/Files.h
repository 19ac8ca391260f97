#pragma once
// Small file helpers for the client's own state (user session, instance id).
//
// Writes go to a temporary file in the same folder, are flushed and then renamed over the old
// file, so a crash leaves either the old or the new content, never a mix. Folders are created
// owner-only; files get the mode asked for (0600 for secrets).

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Vantor::Backend::detail {

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view content, mode_t mode,
                     std::string* error);
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
// Keeps letters, digits, '-' and '_' so a name can be one folder name.
std::string SafeFolderName(std::string_view name);

}  // namespace Vantor::Backend::detail
