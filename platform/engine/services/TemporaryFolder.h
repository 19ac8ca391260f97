#pragma once
// A uniquely named folder under the system's temporary directory, removed with its contents when
// this object goes away. For tests and benchmarks that need a private data folder.
//
// Threading: construct and destroy on one thread; Path() may be read from any thread.

#include <filesystem>
#include <string_view>

namespace Vantor::Engine {

class TemporaryFolder {
  public:
    explicit TemporaryFolder(std::string_view prefix = "vantor");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

}  // namespace Vantor::Engine
