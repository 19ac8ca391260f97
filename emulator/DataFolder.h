#pragma once
// The data folder's guards: one server per folder at a time, and files only their owner reads
// (the database holds the token-signing key).

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace Vantor::Emulator {

// An exclusive lock on <folder>/backend.lock, held while the object lives. The system releases it
// when the process ends, however it ends.
class DataFolderLock {
  public:
    // The lock, or why it cannot be had (another server holds it, or the file cannot be opened).
    static std::variant<DataFolderLock, std::string> Acquire(const std::filesystem::path& folder);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

  private:
    explicit DataFolderLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// Creates the folder (mode 0700) when it is missing; false when it cannot.
bool CreatePrivateFolder(const std::filesystem::path& folder);
// Creates `file` empty with mode 0600 when it is missing, and sets an existing one to 0600.
bool MakePrivateFile(const std::filesystem::path& file);
// Replaces `file` with `text`, mode 0600 from its creation on.
bool WritePrivateFile(const std::filesystem::path& file, const std::string& text);

// What the last server on a data folder served its remote-config defaults from, kept in
// <folder>/served-from.json after it stops so the admin commands can show those defaults.
struct ServedFrom {
    std::filesystem::path contentDir;
    std::filesystem::path settingsFile;  // as given; empty: the content folder's own
};
void WriteServedFrom(const std::filesystem::path& folder, const std::filesystem::path& contentDir,
                     const std::filesystem::path& settingsFile);
// Nothing when no server ran on the folder yet (or the file is unreadable).
std::optional<ServedFrom> ReadServedFrom(const std::filesystem::path& folder);

}  // namespace Vantor::Emulator
