/*
 * Makes a folder with mkdtemp on construction and deletes it on destruction; if creation fails,
 * the path stays empty and nothing is removed.
 */
#include "platform/engine/services/TemporaryFolder.h"

#include <cstdlib>
#include <string>

#include "platform/engine/core/Log.h"

namespace Vantor::Engine {

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
    auto pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        Log::Error("Cannot create a temporary folder from " + pattern);
        return;
    }
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    if (m_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace Vantor::Engine
