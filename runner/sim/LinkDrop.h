#pragma once
// Links handed to a running simulator from outside, as a person taps a link in another app:
// `vantor-hub open URL` leaves one file per link in the device folder's "links" folder, and the
// instance that runs on that device takes them in the order they came.
//
// Threading: one instance per running simulator, used from its main thread; Drop from any process.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/core/Expected.h"

namespace Vantor::Runner {

class LinkDrop {
  public:
    explicit LinkDrop(std::filesystem::path deviceDir);
    ~LinkDrop();
    LinkDrop(const LinkDrop&) = delete;
    LinkDrop& operator=(const LinkDrop&) = delete;

    // Marks the device as run by this process (until destroyed); "IO_ERROR" when the folder
    // cannot be written.
    Engine::Expected<void> Listen();
    // The links left since the last call, oldest first; each is taken once.
    std::vector<std::string> Take();

    // Hands `url` to the simulator running on the device. Fails with "NOT_RUNNING" when none runs
    // there, "INVALID_ARGUMENT" for a link that is not one line, "IO_ERROR" when it cannot be left.
    static Engine::Expected<void> Drop(const std::filesystem::path& deviceDir,
                                       const std::string& url);

  private:
    std::filesystem::path m_folder;
    bool m_listening = false;
};

}  // namespace Vantor::Runner
