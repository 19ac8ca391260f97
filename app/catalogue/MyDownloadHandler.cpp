/*
 * Appends a response body to a partial file, so that a download can resume, and writes a marker
 * once the size on disk matches the expected total. Create opens the file, the receive calls
 * update the totals and write blocks, and CompleteContent closes it and decides the outcome.
 * Progress and errors go through the shared InfoDownloader, whose offset counts the bytes held
 * before this response.
 */
#include "app/catalogue/MyDownloadHandler.h"

#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>

#include "app/catalogue/hubScreen.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/net/WebRequest.h"
#include "platform/engine/services/Files.h"

namespace Vantor {

using Engine::Log::Debug;
using Engine::Log::Warning;

namespace {

// The "complete" marker beside a finished download: its length in bytes.
void WriteMarker(const std::filesystem::path& marker, int64_t length) {
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    Engine::Files::KeepPrivate(marker);
    out << length;
}
int64_t UnsatisfiedRangeTotal(const std::string& contentRange);
}  // namespace

Engine::Expected<std::shared_ptr<MyDownloadHandler>> MyDownloadHandler::Create(
    std::shared_ptr<InfoDownloader> info, const Engine::WebRequest& request,
    std::filesystem::path file) {
    std::error_code ec;
    // The error code is not examined here: if the directory is missing, the open below fails and
    // reports it.
    std::filesystem::create_directories(file.parent_path(), ec);
    // Append mode keeps the bytes of an earlier attempt and creates the file when there is none.
    std::FILE* stream = std::fopen(file.c_str(), "ab");
    if (!stream) return Engine::Fail("IO_ERROR", "cannot open " + file.string() + " for appending");
    Engine::Files::KeepPrivate(file);
    info->init = true;
    return std::make_shared<MyDownloadHandler>(std::move(info), request, std::move(file), stream);
}

MyDownloadHandler::MyDownloadHandler(std::shared_ptr<InfoDownloader> info,
                                     const Engine::WebRequest& request, std::filesystem::path file,
                                     std::FILE* stream)
    : m_info(std::move(info)), m_request(request), m_file(std::move(file)), m_stream(stream) {}

MyDownloadHandler::~MyDownloadHandler() {
    Dispose();
}

void MyDownloadHandler::Dispose() {
    // Runs from both CompleteContent and the destructor; the null stream makes the second call do
    // nothing.
    if (m_stream) std::fclose(m_stream);
    m_stream = nullptr;
}

std::filesystem::path MyDownloadHandler::MarkerFor(const std::filesystem::path& file) {
    auto marker = file;
    // Adds to the whole name instead of replacing the extension: "a.zip" gives "a.zip.tmp".
    marker += ".tmp";
    return marker;
}

bool MyDownloadHandler::StatusWritable() const {
    const long code = m_request.ResponseCode();
    return code == 200 || code == 206;
}

// A server that ignores "Range" sends the whole file with 200; appending it would corrupt the
// partial file, so start the file again.
void MyDownloadHandler::RestartIfWholeFile() {
    if (m_checkedRestart) return;
    // Checked once per response, since truncating again later would drop blocks already written.
    m_checkedRestart = true;
    if (m_request.ResponseCode() != 200 || m_info->offset == 0 || !m_stream) return;
    Warning("LoggingDownloadHandler :: whole file sent for a resumed request; restarting " +
            m_file.string());
    std::fclose(m_stream);
    // If reopening fails, the stream is null and the next ReceiveData reports the error.
    m_stream = std::fopen(m_file.c_str(), "wb");
    // Takes back the offset added by ReceiveContentLength: with offset 400 and a whole file of
    // 1000, 1400 becomes 1000. An unknown total stays as it is.
    if (m_info->totalBytes > 0) m_info->totalBytes -= m_info->offset;
    m_info->offset = 0;
}

void MyDownloadHandler::ReceiveContentLength(uint64_t length) {
    // A resumed response announces only the remainder: offset 400 plus length 600 gives 1000. This
    // must precede the restart check, which corrects the sum for a 200.
    m_info->totalBytes = m_info->offset + static_cast<int64_t>(length);
    Debug("LoggingDownloadHandler :: ReceiveContentLength - length " + std::to_string(length));
    RestartIfWholeFile();
}

bool MyDownloadHandler::ReceiveData(std::span<const uint8_t> data) {
    if (data.empty()) {
        Debug("LoggingDownloadHandler :: ReceiveData - received a null/empty buffer");
        return false;
    }
    // Needed here too, for a response that announced no length.
    RestartIfWholeFile();
    if (!StatusWritable()) {
        // The body of any other status stays out of the file. The flag also withholds the marker,
        // unless CompletedBefore accepts a 416.
        m_info->error = true;
        return true;
    }
    Debug("LoggingDownloadHandler :: ReceiveData - received " + std::to_string(data.size()) +
          " bytes");
    // Flushing each block makes a failed write show up here, before the bytes are counted.
    if (!m_stream || std::fwrite(data.data(), 1, data.size(), m_stream) != data.size() ||
        std::fflush(m_stream) != 0) {
        m_info->error = true;
        Warning("LoggingDownloadHandler :: cannot write " + m_file.string());
        return false;
    }
    m_info->bytesReceived += static_cast<int64_t>(data.size());
    return true;
}

namespace {
// "bytes */12345" (the answer to an unsatisfiable range): the total; -1 when not of that form.
int64_t UnsatisfiedRangeTotal(const std::string& contentRange) {
    constexpr std::string_view prefix = "bytes */";
    if (!contentRange.starts_with(prefix)) return -1;
    const std::string_view digits = std::string_view(contentRange).substr(prefix.size());
    int64_t total = -1;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), total);
    return ec == std::errc{} && end == digits.data() + digits.size() ? total : -1;
}
}  // namespace

// The file was already whole (the app stopped after its last block, before the marker): the
// resumed request starts at its end and the server answers 416 with the total length.
bool MyDownloadHandler::CompletedBefore() const {
    if (m_request.ResponseCode() != 416 || m_info->offset <= 0) return false;
    const int64_t total = UnsatisfiedRangeTotal(m_request.ResponseHeader("Content-Range"));
    std::error_code ec;
    const auto size = std::filesystem::file_size(m_file, ec);
    // Offset, server total and size on disk must all agree.
    return !ec && total == m_info->offset && static_cast<int64_t>(size) == total;
}

void MyDownloadHandler::CompleteContent() {
    Debug("LoggingDownloadHandler :: CompleteContent - DOWNLOAD COMPLETE!");
    Dispose();
    // Comes before the error test, because a 416 with a body has already set the flag in
    // ReceiveData.
    if (CompletedBefore()) {
        m_info->error = false;
        m_info->totalBytes = m_info->offset;
        WriteMarker(MarkerFor(m_file), m_info->totalBytes);
        return;
    }
    if (m_info->error || !StatusWritable()) {
        Warning("LoggingDownloadHandler :: no complete marker for " + m_file.string() +
                " (status " + std::to_string(m_request.ResponseCode()) + ")");
        return;
    }
    const int64_t written = m_info->offset + m_info->bytesReceived;
    // Without an announced length, the bytes held before plus those received become the total.
    if (m_info->totalBytes <= 0) m_info->totalBytes = written;
    std::error_code ec;
    const auto size = std::filesystem::file_size(m_file, ec);
    // With a total of 1000 and 990 bytes on disk, the download fails and gets no marker.
    if (ec || static_cast<int64_t>(size) != m_info->totalBytes) {
        Warning("LoggingDownloadHandler :: " + m_file.string() + " is not the expected size");
        m_info->error = true;
        return;
    }
    WriteMarker(MarkerFor(m_file), m_info->totalBytes);
}

}  // namespace Vantor
