#pragma once
// A small key-value file shared by every app of one simulated device.
//
// Threading: safe from any thread and from several processes: changes take an exclusive lock on
// a lock file beside the store, re-read it, change it and replace it atomically. A store file
// that cannot be read is set aside (never overwritten in place) and the store starts empty.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace Vantor::Plugins {

class SharedStore {
  public:
    SharedStore(std::filesystem::path file, mode_t mode = 0600);

    std::optional<std::string> Get(const std::string& key) const;
    bool Set(const std::string& key, const std::string& value);
    // Runs `change` on the whole document (an object) under the lock; false when not saved.
    bool Update(const std::function<void(nlohmann::json&)>& change);
    nlohmann::json Read() const;

  private:
    std::filesystem::path m_file;
    mode_t m_mode;
};

}  // namespace Vantor::Plugins
