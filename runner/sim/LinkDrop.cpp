/*
 * Passes links from one process to another through files in a "links" folder under a device
 * directory. The receiver calls Listen once, which records its pid in the owner file and empties
 * the folder, then calls Take repeatedly to collect and delete what has arrived. A sender calls
 * the static Drop, which refuses unless the recorded pid is a live process. Both sides write under
 * a temporary name and rename, so a reader finds complete files.
 */
#include "runner/sim/LinkDrop.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

namespace Vantor::Runner {

namespace {

constexpr const char* kOwnerFile = "owner";
constexpr const char* kLinkExtension = ".link";
constexpr size_t kMaxLinkBytes = 64 * 1024;

std::filesystem::path FolderOf(const std::filesystem::path& deviceDir) {
    return deviceDir / "links";
}

// The process that listens on the folder, when it still runs.
bool OwnerRuns(const std::filesystem::path& folder) {
    std::ifstream in(folder / kOwnerFile);
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return false;
    // Signal 0 delivers nothing and only tests whether the pid can be signalled. A process this
    // user may not signal also counts as not running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Names sort in the order the links came: nanoseconds, then the sender's pid and a counter.
std::string NewName() {
    static std::atomic<unsigned> counter{0};
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::ostringstream name;
    name.fill('0');
    // The width applies to the next output only, so the time is zero-padded to 20 digits and
    // compares as text the way it does as a number.
    name.width(20);
    name << ns;
    name << "-" << ::getpid() << "-" << counter++;
    return name.str();
}

}  // namespace

LinkDrop::LinkDrop(std::filesystem::path deviceDir) : m_folder(FolderOf(deviceDir)) {}

LinkDrop::~LinkDrop() {
    // An object that never listened must leave the owner file alone, as it may belong to another
    // process.
    if (!m_listening) return;
    std::error_code ec;
    std::filesystem::remove(m_folder / kOwnerFile, ec);
}

Engine::Expected<void> LinkDrop::Listen() {
    std::error_code ec;
    // An error here is not checked, because the write below then fails and reports it.
    std::filesystem::create_directories(m_folder, ec);
    const auto owner = m_folder / kOwnerFile;
    const auto temporary = m_folder / (kOwnerFile + std::string(".tmp"));
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << ::getpid() << "\n";
        if (!out) return Engine::Fail("IO_ERROR", "cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, owner, ec);
    if (ec) return Engine::Fail("IO_ERROR", "cannot write " + owner.string() + ": " + ec.message());
    m_listening = true;
    // Links left for an earlier run are not this run's.
    (void)Take();
    return {};
}

std::vector<std::string> LinkDrop::Take() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == kLinkExtension) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> links;
    for (const auto& file : files) {
        std::string url;
        {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // A link of 65536 bytes arrives as 65537 with the newline Drop adds, and the cut
            // removes just that newline.
            url = text.str().substr(0, kMaxLinkBytes);
        }
        // Deleted even when the content is rejected below, so a bad file is not read again on the
        // next call.
        std::filesystem::remove(file, ec);
        while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
        if (!url.empty() && url.find('\n') == std::string::npos) links.push_back(std::move(url));
    }
    return links;
}

Engine::Expected<void> LinkDrop::Drop(const std::filesystem::path& deviceDir,
                                      const std::string& url) {
    const auto folder = FolderOf(deviceDir);
    if (url.empty() || url.size() > kMaxLinkBytes || url.find('\n') != std::string::npos)
        return Engine::Fail("INVALID_ARGUMENT", "the link must be one line of text");
    // Without a listener the link would only wait to be discarded by the next Listen.
    if (!OwnerRuns(folder))
        return Engine::Fail("NOT_RUNNING", "no vantor-hub runs on " + deviceDir.string() +
                                               " (start it, or launch one with --deep-link URL)");
    const std::string name = NewName();
    const auto temporary = folder / (name + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << url << "\n";
        if (!out) return Engine::Fail("IO_ERROR", "cannot write " + temporary.string());
    }
    std::error_code ec;
    // Whole or not at all: the instance never reads a link half-written.
    std::filesystem::rename(temporary, folder / (name + kLinkExtension), ec);
    if (ec) return Engine::Fail("IO_ERROR", "cannot leave the link: " + ec.message());
    return {};
}

}  // namespace Vantor::Runner
