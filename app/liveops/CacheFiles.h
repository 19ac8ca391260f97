#pragma once
// The disk side of the post and image caches: whole-file reads, replace-by-rename writes and the
// last-access times that the clean-up judges files by. Internal to the library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/core/Expected.h"

namespace Vantor::Dadadez::Messaging::CacheFiles {

// The whole file; fails with "NOT_FOUND" when there is no such file, else "IO_ERROR".
Engine::Expected<std::string> Read(const std::string& path);
// Writes beside the file and renames over it, so a reader never sees half a file. Fails with
// "IO_ERROR".
Engine::Expected<void> Write(const std::string& path, std::string_view bytes);
// Sets the last-access time to now, leaving the modification time.
void Touch(const std::string& path);
// Unix seconds of the last access; nullopt when the file cannot be examined.
std::optional<int64_t> LastAccess(const std::string& path);
// Unix seconds now, by the device's clock.
int64_t LocalNow();
// "2024-01-02 03:04:05" (UTC) for log lines.
std::string FormatTime(int64_t unixSeconds);

}  // namespace Vantor::Dadadez::Messaging::CacheFiles
