/*
 * Keeps string values in a JSON object on disk, re-reading the file on every call so that changes
 * by other processes show up. Reads take no lock and rely on the atomic replace to see either the
 * old document or the new one. Writes all go through Update, which holds the lock from load to
 * replace so that two writers cannot lose each other's keys.
 */
#include "platform/plugins/SharedStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/engine/core/JsonText.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/Files.h"

namespace Vantor::Plugins {

namespace {

// Holds an exclusive lock on `<file>.lock` for its lifetime.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& file) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        const auto lockPath = file.string() + ".lock";
        // The lock sits on a separate file because replacing the store would leave a lock on the
        // old one. Each instance opens its own descriptor, so flock also excludes threads of one
        // process.
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~FileLock() {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

nlohmann::json Load(const std::filesystem::path& file, bool setAsideBad) {
    const auto text = Engine::Files::ReadWholeFile(file);
    if (!text) return nlohmann::json::object();
    auto json = Engine::ParseJsonText(*text);
    if (json.is_discarded() || !json.is_object()) {
        // Only Update, under the lock, moves a bad file; plain reads leave the disk untouched.
        if (setAsideBad) {
            Engine::Files::MoveAside(file, ".unreadable");
            Engine::Log::Warning("Plug-ins: " + file.filename().string() +
                                 " could not be read and was set aside");
        }
        return nlohmann::json::object();
    }
    return json;
}

}  // namespace

SharedStore::SharedStore(std::filesystem::path file, mode_t mode)
    : m_file(std::move(file)), m_mode(mode) {}

nlohmann::json SharedStore::Read() const {
    return Load(m_file, false);
}

std::optional<std::string> SharedStore::Get(const std::string& key) const {
    const auto json = Read();
    const auto it = json.find(key);
    // A value of another JSON type counts as absent.
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool SharedStore::Set(const std::string& key, const std::string& value) {
    return Update([&](nlohmann::json& json) { json[key] = value; });
}

bool SharedStore::Update(const std::function<void(nlohmann::json&)>& change) {
    const FileLock lock(m_file);
    if (!lock.Held()) return false;
    auto json = Load(m_file, true);
    // Calling Set or Update on the same file from `change` would wait forever on the lock held
    // here.
    change(json);
    const auto written = Engine::Files::WriteFileAtomic(m_file, json.dump(), {.mode = m_mode});
    if (!written) {
        Engine::Log::Warning("Plug-ins: " + written.error().message);
        return false;
    }
    return true;
}

}  // namespace Vantor::Plugins
