#pragma once
// VideoDecoder: decodes the video stream of a local file, frame by frame, into RGBA textures.
//
// Threading: a decoder is used by one thread at a time (the player uses it on the main thread).
// Ordering: frames come out in presentation order; a frame's index is its presentation time times
// the frame rate, so CurrentFrame() stays right across seeks and skipped frames.
// Growing files: a file that is still being written ends early. DecodeNext() and SeekTo() then
// answer OutOfData, never Error; the decoder does not see bytes appended later, so Reopen() once
// the file has grown. Any other audio or data streams are ignored. Lifetime: owns the file and
// every libav object; movable, not copyable.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/core/Expected.h"
#include "platform/engine/media/Texture.h"

namespace Vantor::Engine {

struct VideoInfo {
    int width = 0;
    int height = 0;
    double frameRate = 0;     // frames per second
    int64_t frameCount = 0;   // from the stream header, else duration x frame rate; 0 if unknown
    int audioTrackCount = 0;  // audio streams in the file (not decoded)
};

enum class DecodeStatus {
    Ok,           // a new current frame
    OutOfData,    // the file ends before its index says it should: still being written (or cut)
    EndOfStream,  // every frame of the stream has been returned
    Error,        // see LastError()
};

// The video libraries open on first use. A program that wants its first frame drawn before they
// are mapped defers them: videos that play on awake then wait, a frame at a time, until
// EndVideoLibraryDeferral() (explicit Prepare or Play calls still open them at once).
void DeferVideoLibraries();
// Opens the libraries now (when they were not yet) and lets waiting videos start.
void EndVideoLibraryDeferral();
// True while videos that play on awake should wait.
bool VideoLibrariesDeferred();

class VideoDecoder {
  public:
    // Opens the file and decodes its first frame, so a file that cannot show anything yet (an index
    // without a key frame) fails here ("INCOMPLETE") rather than later. Other failures:
    // "NOT_FOUND", "IO_ERROR", "CORRUPT", "UNSUPPORTED" (no decoder), "UNAVAILABLE" (no video
    // libraries), "OUT_OF_MEMORY". With more than one thread the codec decodes several frames at
    // once: more frames a second, each a few frames later, and the same pixels.
    static Expected<VideoDecoder> Open(const std::filesystem::path& path, int threads = 1);

    VideoDecoder(VideoDecoder&&) noexcept;
    VideoDecoder& operator=(VideoDecoder&&) noexcept;
    ~VideoDecoder();

    const VideoInfo& Info() const;
    const std::filesystem::path& Path() const;

    // Index of the current frame; -1 when there is none (after a seek that found no data).
    int64_t CurrentFrame() const;

    DecodeStatus DecodeNext();

    // Makes `frame` current: decodes forward when no key frame lies between here and there,
    // otherwise seeks to the key frame before it and decodes forward. A frame past the end leaves
    // the last frame current (EndOfStream); missing data leaves the last frame reached (OutOfData).
    DecodeStatus SeekTo(int64_t frame);

    // Opens the same path again, to see what was appended, and makes `frame` current.
    DecodeStatus Reopen(int64_t frame);

    // Converts the current frame into `target`, resizing it to the frame; false without a frame.
    bool WriteFrame(Texture& target);

    const std::string& LastError() const;

  private:
    struct Impl;
    explicit VideoDecoder(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vantor::Engine
