#pragma once
// Shared pieces of the fuzz targets.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace Vantor::Fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// For parsers that read files: the input written to a private folder made once per process.
class InputFile {
  public:
    explicit InputFile(std::string_view name);
    ~InputFile();
    const std::filesystem::path& Write(std::string_view bytes);
    const std::filesystem::path& Folder() const { return m_folder; }

  private:
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

}  // namespace Vantor::Fuzz
