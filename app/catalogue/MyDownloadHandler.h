#pragma once
// The streaming receiver of one video request: appends each block to the cache file while the
// player reads it, and writes the ".tmp" marker (the expected size) once the file is complete.
//
// A resumed request answered with the whole file (200) restarts the file; a response with any
// other status than 200 or 206 writes nothing and never leaves a marker.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/engine/core/Expected.h"
#include "platform/engine/net/DownloadReceiver.h"

namespace Vantor::Engine {
class WebRequest;
}

namespace Vantor {

struct InfoDownloader;

class MyDownloadHandler final : public Engine::DownloadReceiver {
  public:
    // "IO_ERROR" when the file cannot be opened for appending.
    static Engine::Expected<std::shared_ptr<MyDownloadHandler>> Create(
        std::shared_ptr<InfoDownloader> info, const Engine::WebRequest& request,
        std::filesystem::path file);
    MyDownloadHandler(std::shared_ptr<InfoDownloader> info, const Engine::WebRequest& request,
                      std::filesystem::path file, std::FILE* stream);
    ~MyDownloadHandler() override;
    MyDownloadHandler(const MyDownloadHandler&) = delete;
    MyDownloadHandler& operator=(const MyDownloadHandler&) = delete;

    void ReceiveContentLength(uint64_t length) override;
    bool ReceiveData(std::span<const uint8_t> data) override;
    void CompleteContent() override;
    // Closes the file if still open.
    void Dispose();

    static std::filesystem::path MarkerFor(const std::filesystem::path& file);

  private:
    bool StatusWritable() const;
    bool CompletedBefore() const;
    void RestartIfWholeFile();

    std::shared_ptr<InfoDownloader> m_info;
    const Engine::WebRequest& m_request;
    std::filesystem::path m_file;
    std::FILE* m_stream = nullptr;
    bool m_checkedRestart = false;
};

}  // namespace Vantor
