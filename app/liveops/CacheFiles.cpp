/*
 * Stateless file helpers over standard streams and POSIX calls. Read and Write report failures as
 * Expected errors. Touch and LastAccess use the file system's own access time as the record of
 * use, and LastAccess and LocalNow both count Unix seconds, so their values can be subtracted
 * directly.
 */
#include "app/liveops/CacheFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/services/Files.h"

namespace Vantor::Dadadez::Messaging::CacheFiles {

Engine::Expected<std::string> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Copied at once, since building the message below may change errno.
        const int reason = errno;
        return Engine::Fail(reason == ENOENT ? "NOT_FOUND" : "IO_ERROR",
                            std::string("cannot open: ") + std::strerror(reason));
    }
    std::ostringstream bytes;
    // An empty file sets the fail bit on bytes, not on in, so it is returned as an empty string.
    bytes << in.rdbuf();
    if (in.bad()) return Engine::Fail("IO_ERROR", "read failed");
    return bytes.str();
}

Engine::Expected<void> Write(const std::string& path, std::string_view bytes) {
    const std::string temp = path + ".tmp";
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return Engine::Fail("IO_ERROR", std::string("cannot create: ") + std::strerror(errno));
        Engine::Files::KeepPrivate(temp);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed here so that a full disk shows in the stream state before the rename can replace
        // the old file.
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return Engine::Fail("IO_ERROR", "write failed");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        // Taken first, because the remove below overwrites ec.
        const std::string reason = ec.message();
        std::filesystem::remove(temp, ec);
        return Engine::Fail("IO_ERROR", reason);
    }
    return {};
}

void Touch(const std::string& path) {
    // The first entry is the access time, the second the modification time.
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::optional<int64_t> LastAccess(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<int64_t>(info.st_atim.tv_sec);
}

int64_t LocalNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FormatTime(int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
    return buffer;
}

}  // namespace Vantor::Dadadez::Messaging::CacheFiles
