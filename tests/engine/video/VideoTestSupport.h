#pragma once
// Sample clips, temporary files that grow, and frame fingerprints shared by the video tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/media/Texture.h"
#include "platform/engine/video/VideoDecoder.h"

namespace Vantor::Engine::Testing {

inline std::filesystem::path SamplePath(std::string_view name) {
    return std::filesystem::path(VANTOR_CONTENT_DIR) / "media/video" / name;
}
inline std::filesystem::path Portrait() {
    return SamplePath("portrait-540x960.mp4");
}
inline std::filesystem::path Landscape() {
    return SamplePath("landscape-960x540.mp4");
}

// A file that cannot be opened yields an empty vector, because both iterators are then at the end.
inline std::vector<char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mode is added to binary: trunc replaces the content, app keeps it and writes at the end.
inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes,
                       std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(path, std::ios::binary | mode);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Offset of the media data payload: everything before it is the header and index.
inline size_t MediaDataOffset(const std::vector<char>& bytes) {
    // The first "mdat" counts, so the clip must contain that tag. Found at offset 1000, it gives
    // 1004, the byte after its four letters.
    const std::string_view view(bytes.data(), bytes.size());
    return view.find("mdat") + 4;
}

// Covers the pixel bytes but not the width or height. std::hash need not give the same value in
// another run, so compare these within one process and don't store them.
inline uint64_t Fingerprint(const Texture& texture) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(texture.rgba.data()), texture.rgba.size()));
}

// A fresh folder per test, removed afterwards; unique, so two runs of the suite never share one.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/vantor-video-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
        m_path = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// A copy of a sample that receives its bytes in parts, as a download writes it.
class GrowingFile {
  public:
    GrowingFile(const std::filesystem::path& source, std::filesystem::path target)
        : m_bytes(ReadBytes(source)), m_path(std::move(target)) {
        // The target exists, empty, before the first bytes arrive.
        WriteBytes(m_path, {});
    }
    // Takes the total size, not the increase: GrowTo(100) and then GrowTo(250) appends 150 bytes.
    // Sizes past the end are cut to the full clip, and a size must not be below the one before it,
    // since the difference is unsigned.
    void GrowTo(size_t size) {
        size = std::min(size, m_bytes.size());
        WriteBytes(m_path, std::string_view(m_bytes.data() + m_written, size - m_written),
                   std::ios::app);
        m_written = size;
    }
    void Complete() { GrowTo(m_bytes.size()); }
    size_t size() const { return m_bytes.size(); }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::vector<char> m_bytes;
    std::filesystem::path m_path;
    size_t m_written = 0;
};

// Fingerprints of every frame of a clip, decoded in order (computed once per clip).
inline const std::vector<uint64_t>& ReferenceFrames(const std::filesystem::path& clip) {
    static std::map<std::filesystem::path, std::vector<uint64_t>> cache;
    auto [it, inserted] = cache.try_emplace(clip);
    if (!inserted) return it->second;
    auto opened = VideoDecoder::Open(clip);
    EXPECT_TRUE(opened) << opened.error().message;
    if (!opened) return it->second;
    VideoDecoder decoder = std::move(opened).value();
    Texture texture;
    do {
        EXPECT_EQ(decoder.CurrentFrame(), static_cast<int64_t>(it->second.size()));
        decoder.WriteFrame(texture);
        it->second.push_back(Fingerprint(texture));
    } while (decoder.DecodeNext() == DecodeStatus::Ok);
    return it->second;
}

}  // namespace Vantor::Engine::Testing
