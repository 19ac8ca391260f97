/*
 * Guards a data folder with plain POSIX calls: an advisory lock from flock, modes narrowed to the
 * owner, and file replacement by way of a temporary. The lock lasts as long as its open
 * descriptor, which a DataFolderLock owns and passes on when moved. The served-from record is
 * written through the same replacement and read back leniently, so a missing or malformed one
 * counts as no record.
 */
#include "emulator/DataFolder.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace Vantor::Emulator {

namespace {

// A write may take only part of the text, so the loop goes on from where the last one ended. An
// interrupted call is repeated; no progress counts as failure instead of looping forever.
bool WriteAll(int fd, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Reads at most 63 bytes from the start, without moving the descriptor's position; empty when the
// file is empty or unreadable.
std::string ReadSmall(int fd) {
    char buffer[64] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::variant<DataFolderLock, std::string> DataFolderLock::Acquire(
    const std::filesystem::path& folder) {
    const auto file = folder / "backend.lock";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot open " + file.string() + ": " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::string holder = ReadSmall(fd);
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\0'))
            holder.pop_back();
        ::close(fd);
        return "the data folder " + folder.string() + " is in use by another vantor-backend" +
               (holder.empty() ? std::string() : " (process " + holder + ")") +
               "; stop that server or choose another --data folder";
    }
    ::fchmod(fd, 0600);
    // Emptied only once the lock is held, so a refused server leaves the holder's number readable
    // for its message.
    if (::ftruncate(fd, 0) == 0) WriteAll(fd, std::to_string(::getpid()) + "\n");
    return DataFolderLock(fd);
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is released before the other one is taken over.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    // Closing the descriptor releases the lock; the file stays (removing it would race a
    // server that is opening it).
    if (m_fd >= 0) ::close(m_fd);
}

bool CreatePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return true;
    // An existing folder keeps its mode; only one made here is set to 0700.
    if (!std::filesystem::create_directories(folder, error) || error) return false;
    ::chmod(folder.c_str(), 0700);
    return true;
}

bool MakePrivateFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open counts only for a new file, so an existing one is narrowed here.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

bool WritePrivateFile(const std::filesystem::path& file, const std::string& text) {
    const auto temporary = file.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Synced before the rename, so that the final name does not come to stand for text that is not
    // on disk yet.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

namespace {

std::string AbsoluteText(const std::filesystem::path& path) {
    if (path.empty()) return {};
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal().string();
}

}  // namespace

void WriteServedFrom(const std::filesystem::path& folder, const std::filesystem::path& contentDir,
                     const std::filesystem::path& settingsFile) {
    const nlohmann::json record = {{"content", AbsoluteText(contentDir)},
                                   {"settings", AbsoluteText(settingsFile)}};
    WritePrivateFile(folder / "served-from.json", record.dump() + "\n");
}

std::optional<ServedFrom> ReadServedFrom(const std::filesystem::path& folder) {
    std::ifstream in(folder / "served-from.json");
    if (!in) return std::nullopt;
    const auto record = nlohmann::json::parse(in, nullptr, false);
    if (!record.is_object()) return std::nullopt;
    // A missing or non-string entry reads as an empty path.
    const auto text = [&record](const char* key) {
        const auto it = record.find(key);
        return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    return ServedFrom{text("content"), text("settings")};
}

}  // namespace Vantor::Emulator
