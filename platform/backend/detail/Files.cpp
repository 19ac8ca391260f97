/*
 * Replaces a file by way of a temporary neighbour, reads a file whole, and turns a free-form name
 * into a folder name. The functions are independent and share no state. File errors come back
 * through the return value, with a text for failed writes.
 */
#include "platform/backend/detail/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace Vantor::Backend::detail {

// `error` may be null; it is written only on failure.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view content, mode_t mode,
                     std::string* error) {
    std::error_code ec;
    const auto folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
        ::chmod(folder.c_str(), 0700);
    }
    std::random_device rd;
    // The temporary file sits beside the target because rename cannot cross file systems. The
    // random suffix keeps concurrent writers from sharing one temporary file.
    const auto tmp = path.string() + ".tmp" + std::to_string(rd());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        if (error) *error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    // The umask may have widened nothing but can narrow; make the mode exact.
    ::fchmod(fd, mode);
    size_t written = 0;
    // write may take only part of the data. If 4096 of 10000 bytes go out, the next call starts at
    // offset 4096 with 5904 left. EINTR means nothing was written, so the same piece is tried
    // again.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = "cannot write " + tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot replace " + path.string() + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // The input stream is checked, not `out`: inserting an empty file sets the fail bit on `out`,
    // yet the right result is an empty string, not nullopt.
    if (in.bad()) return std::nullopt;
    return out.str();
}

// Works byte by byte, so "my app.1" becomes "my_app_1", ".." becomes "__", and a two-byte UTF-8
// letter becomes two underscores. Different names can give the same result.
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

}  // namespace Vantor::Backend::detail
