/*
 * File helpers that report failure through return values. Writing goes to a temporary file that is
 * synced and then renamed over the target, so a reader finds the old content or the new, not a
 * mixture. The others read files, restrict access, move files out of the way and make names fit
 * for folders.
 */
#include "platform/engine/services/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace Vantor::Engine::Files {

namespace {

std::string ErrnoText() {
    return std::strerror(errno);
}

Unexpected<Failure> Failed(std::string error) {
    return Fail("IO_ERROR", std::move(error));
}

// write() may take only part of the data, so the loop continues from what was accepted: 10 bytes
// with 4 taken leaves 6 from offset 4. An interrupted call is retried. Empty data succeeds without
// a write.
bool WriteAll(int fd, std::string_view data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// The name extends the target's own, which keeps the file in the same folder; rename() cannot
// cross file systems.
std::filesystem::path FreshTempPath(const std::filesystem::path& path) {
    std::random_device random;
    auto temp = path;
    temp += ".tmp" + std::to_string(random());
    return temp;
}

// Makes the rename itself durable; failing here weakens durability, not consistency.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

Expected<void> EnsureFolder(const std::filesystem::path& folder, mode_t mode) {
    std::error_code ec;
    if (std::filesystem::exists(folder, ec)) return {};
    std::filesystem::create_directories(folder, ec);
    if (ec) return Failed("cannot create " + folder.string() + ": " + ec.message());
    // Reached only for a folder just created, so an existing one keeps its mode. Parents created
    // along the way are not changed, and 0 means leave the default.
    if (mode != 0) ::chmod(folder.c_str(), mode);
    return {};
}

}  // namespace

Expected<void> WriteFileAtomic(const std::filesystem::path& path, std::string_view content,
                               const WriteOptions& options) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (auto made = EnsureFolder(folder, options.folderMode); !made) return made;
    const auto temp = options.tempPath.empty() ? FreshTempPath(path) : options.tempPath;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, options.mode);
    if (fd < 0) return Failed("cannot create " + temp.string() + ": " + ErrnoText());
    // The umask can only narrow the mode; make it exact.
    ::fchmod(fd, options.mode);
    // Data that never reached the disk must not replace the old file.
    const bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    // Taken before close(), which may overwrite errno.
    const std::string writeError = written ? std::string() : ErrnoText();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temp.c_str());
        return Failed("cannot write " + temp.string() + ": " +
                      (written ? ErrnoText() : writeError));
    }
    // Leaves the finished temporary file in place and the target untouched.
    if (options.stopBeforeRename)
        return Fail("STOPPED", "stopped before replacing " + path.string());
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const auto error = ErrnoText();
        ::unlink(temp.c_str());
        return Failed("cannot replace " + path.string() + ": " + error);
    }
    SyncFolder(folder);
    return {};
}

void KeepPrivate(const std::filesystem::path& path) {
    std::error_code ec;
    // Folders also need the execute bit, without which their owner could not enter them.
    const bool folder = std::filesystem::is_directory(path, ec);
    ::chmod(path.c_str(), folder ? 0700 : 0600);
}

Expected<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Saved first, because building the message may change errno.
        const int reason = errno;
        return Fail(reason == ENOENT ? "NOT_FOUND" : "IO_ERROR",
                    "cannot read " + path.string() + ": " + std::strerror(reason));
    }
    std::ostringstream out;
    out << in.rdbuf();
    // Only `in` is checked: an empty file sets the fail bit on `out`, as nothing was inserted, yet
    // is a valid empty result.
    if (in.bad()) return Failed("cannot read " + path.string() + ": " + ErrnoText());
    return out.str();
}

// With suffix ".bad", "a.json" becomes "a.json.bad", then "a.json.bad.1" and so on up to ".999"
// while names are taken. Returns the new path, or nothing when the rename fails or no name is
// free.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& path,
                                               std::string_view suffix) {
    constexpr int kAttempts = 1000;
    std::error_code ec;
    for (int n = 0; n < kAttempts; ++n) {
        auto aside = path;
        aside += std::string(suffix) + (n == 0 ? std::string() : "." + std::to_string(n));
        if (std::filesystem::exists(aside, ec)) continue;
        std::filesystem::rename(path, aside, ec);
        if (ec) return std::nullopt;
        return aside;
    }
    return std::nullopt;
}

// Works byte by byte, so a two-byte UTF-8 letter becomes two underscores. Dots and slashes are
// replaced too: ".." turns into "__" and cannot lead to a parent folder.
std::string SafeFolderName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        out.push_back(ok ? c : '_');
    }
    if (out.empty()) out = "default";
    return out;
}

}  // namespace Vantor::Engine::Files
