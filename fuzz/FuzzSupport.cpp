/*
 * Gives file-based fuzz targets a temporary folder, named by process id and target so that
 * parallel processes stay apart, and removes it on destruction.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <string>

namespace Vantor::Fuzz {

InputFile::InputFile(std::string_view name) {
    m_folder = std::filesystem::temp_directory_path() /
               ("vantor-fuzz-" + std::to_string(::getpid()) + "-" + std::string(name));
    std::filesystem::create_directories(m_folder);
    m_file = m_folder / name;
}

InputFile::~InputFile() {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

const std::filesystem::path& InputFile::Write(std::string_view bytes) {
    // Truncation drops the previous input; the stream closes before the caller gets the path.
    std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return m_file;
}

}  // namespace Vantor::Fuzz
