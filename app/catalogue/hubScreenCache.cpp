// The hub's media caches: textures by address backed by files, progressive video files, and the
// main-thread action queue.

#include <algorithm>
#include <fstream>
#include <system_error>

#include "app/catalogue/AsyncFileReader.h"
#include "app/catalogue/MyDownloadHandler.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/AppServices.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/net/WebRequest.h"
#include "platform/engine/services/DataFolder.h"
#include "platform/engine/services/Files.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

using Engine::Log::Debug;
using Engine::Log::Error;
using Engine::Log::Warning;

namespace {

// Used purely as a tag on video keys: createLocalhostUrlVideo puts it in front and ParseVideoKey
// strips it. The download itself goes to the address carried after "?url=".
constexpr std::string_view kVideoKeyPrefix = "http://localhost:8080";

// Truncates any earlier copy. The privacy call follows the open, when the file exists, and
// precedes the first byte of content.
bool WriteFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    Engine::Files::KeepPrivate(file);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The decoded path of an address, refused when it would leave the cache root.
Engine::Expected<std::filesystem::path> ResolveLocalPath(const std::string& root,
                                                         std::string_view localPath) {
    // With no cache root nothing resolves: images are still downloaded but not stored, and
    // SetupVideoPlayer returns without giving the player a file.
    if (root.empty()) return Engine::Fail("NO_CACHE", "no cache root");
    return Engine::Paths::ResolveRootRelative(root, localPath);
}

}  // namespace

// --- main-thread action queue

void hubScreen::RunOnMainThread(Action action) {
    std::lock_guard lock(m_backlogLock);
    _backlog.push_back(std::move(action));
    // The flag is set under the same lock that DrainActions holds while clearing it, so an action
    // pushed just after a swap leaves the flag raised and is picked up by the next drain.
    _queued.store(true, std::memory_order_release);
}

void hubScreen::DrainActions() {
    // A drain with nothing queued ends here without taking the lock.
    if (!_queued.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(m_backlogLock);
        // The swap hands over the whole batch, so the actions run without the lock and may call
        // RunOnMainThread themselves. What they add lands in _backlog and waits for the next
        // drain, leaving the vector being iterated untouched. _actions has to be empty here, which
        // the clear at the end ensures.
        std::swap(_backlog, _actions);
        _queued.store(false, std::memory_order_relaxed);
    }
    for (auto& action : _actions) action();
    _actions.clear();
}

// --- textures

std::filesystem::path hubScreen::CacheFileFor(const std::string& url) const {
    Engine::Url::Parts parts;
    if (!Engine::Url::Split(url, parts)) return {};
    // Decoding comes before the root check, so that the check sees the real path: an encoded
    // "%2e%2e" is judged as "..".
    const auto decoded = Engine::Url::PercentDecode(parts.path);
    if (!decoded || decoded->empty()) return {};
    auto resolved = ResolveLocalPath(m_pathCache, *decoded);
    if (!resolved) {
        Warning("Not caching " + url + ": " + resolved.error().message);
        return {};
    }
    return *resolved;
}

// Returns at once, usually before the texture is there; callers watch the entry's texture. Each
// successful call takes one reference, to be given back with FreeCacheImage. A second call for the
// same address shares the entry and any load still running. Null comes back for an empty address
// only.
std::shared_ptr<CacheTexture> hubScreen::DownloadAndCacheImage(const std::string& url) {
    if (url.empty()) return nullptr;
    if (const auto it = m_cache.find(url); it != m_cache.end()) {
        ++it->second->references;
        return it->second;
    }
    auto entry = std::make_shared<CacheTexture>();
    entry->url = url;
    // If the caller frees the image while it loads, the count goes from 2 to 1 and the entry
    // survives until the load ends and drops the last one. A new request in between raises it to 2
    // again and joins the same load.
    entry->references = 2;  // the caller, and the load starting now
    m_cache.emplace(url, entry);
    const auto file = CacheFileFor(url);
    std::error_code ec;
    if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
        StartDiskLoad(entry, file);
    } else {
        if (!file.empty()) std::filesystem::create_directories(file.parent_path(), ec);
        entry->pendingDownload = true;
        if (!StartRoutine(DownloadImage(entry, file)).Valid()) {
            entry->pendingDownload = false;
            // No routine will run to give back the load's reference, so it is dropped here. The
            // caller's remains, and the empty entry stays in the map where RetryMissingImages can
            // find it.
            DropReference(entry);
        }
    }
    return entry;
}

void hubScreen::RetryMissingImages() {
    // The candidates are gathered first because starting a load or dropping a reference can change
    // m_cache, which would upset a loop over the map.
    std::vector<std::shared_ptr<CacheTexture>> missing;
    for (const auto& [url, entry] : m_cache)
        if (!entry->texture && !entry->pendingDownload && !entry->pendingLoad && !entry->data)
            missing.push_back(entry);
    for (const auto& entry : missing) {
        ++entry->references;  // the load starting now
        entry->pendingDownload = true;
        if (!StartRoutine(DownloadImage(entry, CacheFileFor(entry->url))).Valid()) {
            entry->pendingDownload = false;
            DropReference(entry);
        }
    }
    if (!missing.empty()) Debug("Fetching " + std::to_string(missing.size()) + " images again");
}

void hubScreen::FreeCacheImage(const std::string& url) {
    if (url.empty()) return;
    const auto it = m_cache.find(url);
    if (it == m_cache.end()) return;
    DropReference(it->second);
}

// At zero the texture is released even if someone still holds the entry pointer. The identity test
// keeps an entry that has left the map from erasing a newer one stored under the same address.
void hubScreen::DropReference(const std::shared_ptr<CacheTexture>& entry) {
    if (--entry->references > 0) return;
    entry->texture.reset();
    if (const auto it = m_cache.find(entry->url); it != m_cache.end() && it->second == entry)
        m_cache.erase(it);
}

Engine::Routine hubScreen::DownloadImage(std::shared_ptr<CacheTexture> entry,
                                         std::filesystem::path file) {
    auto request = Engine::WebRequest::GetTexture(entry->url);
    auto task = request.Send();
    co_await task;
    // A failed download leaves the texture null; the entry stays cached while others hold
    // references. A failed file write costs just the disk copy, since the texture is already in
    // place.
    if (request.Result() == Engine::WebResult::Success && request.Texture()) {
        entry->texture = request.Texture();
        if (!file.empty() && !WriteFile(file, request.Bytes()))
            Warning("Cannot write " + file.string());
    } else {
        Warning(request.Error());
    }
    entry->pendingDownload = false;
    DropReference(entry);
}

void hubScreen::StartDiskLoad(const std::shared_ptr<CacheTexture>& entry,
                              const std::filesystem::path& file) {
    // The list keeps the entry alive during the read and pendingLoad holds DecodePendingLoads
    // back. The callback merely delivers bytes; decoding and dropping the load's reference happen
    // in DecodePendingLoads.
    pendingLoads.push_back(entry);
    entry->pendingLoad = true;
    // A weak pointer lets a read that finishes after the entry is gone end without effect.
    const std::weak_ptr<CacheTexture> weak = entry;
    m_reader->Read(file, [weak](Engine::Expected<AsyncFileReader::Bytes> bytes) {
        const auto loaded = weak.lock();
        if (!loaded) return;
        if (!bytes) Warning("Cannot read the cached image of " + loaded->url);
        // Nothing to decode: the load finds the image damaged and fetches it again.
        loaded->data = std::move(bytes).value_or(nullptr);
        loaded->pendingLoad = false;
    });
}

void hubScreen::DecodePendingLoads() {
    // Walking backwards keeps the remaining indexes valid when an element is erased. The local
    // copy of the pointer keeps the entry alive after that erase.
    for (size_t i = pendingLoads.size(); i-- > 0;) {
        auto entry = pendingLoads[i];
        if (entry->pendingLoad) continue;
        pendingLoads.erase(pendingLoads.begin() + static_cast<std::ptrdiff_t>(i));
        const auto data = std::move(entry->data);
        auto texture = Engine::MakeTexture(entry->url);
        if (!data || !Engine::LoadImage(*texture, *data)) {
            RefetchDamagedImage(entry);
            continue;
        }
        Debug("texture " + std::to_string(texture->width) + " " + std::to_string(texture->height));
        entry->texture = std::move(texture);
        DropReference(entry);
    }
}

// A cached file that cannot be read or decoded (cut short, overwritten) would be a blank tile on
// every launch: it goes, and the image is fetched again; the load's reference passes on.
void hubScreen::RefetchDamagedImage(const std::shared_ptr<CacheTexture>& entry) {
    const auto file = CacheFileFor(entry->url);
    Warning("The cached image of " + entry->url + " is damaged; fetching it again");
    std::error_code ec;
    // Removed before the new download starts, so that if it fails, the next request finds no file
    // and downloads instead of reading the damaged one again.
    if (!file.empty()) std::filesystem::remove(file, ec);
    if (!StartRoutine(DownloadImage(entry, file)).Valid()) DropReference(entry);
}

// --- videos

std::string hubScreen::createLocalhostUrlVideo(const std::string& url) {
    Engine::Url::Parts parts;
    if (!Engine::Url::Split(url, parts) || parts.host.empty()) return {};
    const auto path = parts.path.empty() ? std::string("/") : parts.path;
    return std::string(kVideoKeyPrefix) + path + "?url=" + url;
}

// Undoes createLocalhostUrlVideo. After the prefix, "/v/a%20b.mp4?url=X" gives the local path
// "/v/a b.mp4" and the address X, which is kept undecoded. A key without a path or an address is
// refused, as is the empty key made from an address with no host.
bool hubScreen::ParseVideoKey(const std::string& key, VideoKey& out) {
    if (key.rfind(kVideoKeyPrefix, 0) != 0) return false;
    const auto rest = std::string_view(key).substr(kVideoKeyPrefix.size());
    const auto q = rest.find("?url=");
    if (q == std::string_view::npos || q == 0 || rest.front() != '/') return false;
    auto local = Engine::Url::PercentDecode(rest.substr(0, q));
    if (!local) return false;
    out.localPath = std::move(*local);
    out.url = std::string(rest.substr(q + 5));
    return !out.url.empty();
}

void hubScreen::SetupVideoPlayer(Engine::VideoPlayer& player, const std::string& key) {
    VideoKey parsed;
    if (!ParseVideoKey(key, parsed)) {
        Warning("Not a video key: " + key);
        return;
    }
    const auto file = ResolveLocalPath(m_pathCache, parsed.localPath);
    if (!file) {
        // A file that may not be stored can never be played from the cache.
        Warning("Not caching video " + parsed.url + ": " + file.error().message);
        return;
    }
    std::error_code ec;
    // The marker, not the video file, tells that a download is complete; a partial file has none
    // and is resumed.
    if (!std::filesystem::exists(MyDownloadHandler::MarkerFor(*file), ec)) {
        auto info = std::make_shared<InfoDownloader>();
        info->fileName = parsed.localPath;
        info->url = parsed.url;
        bool added = false;
        {
            std::lock_guard lock(m_downloaderLock);
            // One record per file name, so two players of the same video share one download. A
            // failed download stays listed too, so asking again does not start another; its
            // restart comes from GetBytesReceived.
            const bool listed =
                std::any_of(_downloaderList.begin(), _downloaderList.end(),
                            [&](const auto& d) { return d->fileName == info->fileName; });
            if (!listed) {
                _downloaderList.push_back(info);
                added = true;
            }
        }
        if (added) RunOnMainThread([this, info] { StartDownload(info); });
    }
    // Set even while the download has yet to begin, as the file is played while it grows.
    // GetBytesReceived recognises a file by this same concatenation, so both must build it alike.
    player.SetUrl(m_pathCache + parsed.localPath);
}

void hubScreen::StartDownload(const std::shared_ptr<InfoDownloader>& info) {
    StartRoutine(GetAssetBundle(info));
}

size_t hubScreen::PendingDownloadCount() {
    std::lock_guard lock(m_downloaderLock);
    return _downloaderList.size();
}

void hubScreen::RemovePendingRequest(const std::shared_ptr<Engine::WebRequest>& request) {
    std::lock_guard lock(m_requestsLock);
    std::erase(m_pendingRequests, request);
}

// Runs one attempt. Success takes the record off the list; failure leaves it there, marked for
// retry, and a later attempt runs this routine again with the same record.
Engine::Routine hubScreen::GetAssetBundle(std::shared_ptr<InfoDownloader> info) {
    auto request = std::make_shared<Engine::WebRequest>(Engine::WebRequest::Get(info->url));
    {
        std::lock_guard lock(m_requestsLock);
        m_pendingRequests.push_back(request);
    }
    info->bytesReceived = 0;
    info->error = false;
    info->offset = 0;
    const auto file =
        ResolveLocalPath(m_pathCache, info->fileName).value_or(std::filesystem::path());
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
        const auto length = static_cast<int64_t>(std::filesystem::file_size(file, ec));
        if (!ec && length > 0) {
            // Resumes after the bytes already on disk: with 1000 stored, the header asks for
            // "bytes=1000-" and offset becomes 1000, so that progress counts from the start of the
            // file.
            request->SetRequestHeader("Range", "bytes=" + std::to_string(length) + "-");
            info->offset = length;
        }
    }
    std::shared_ptr<MyDownloadHandler> handler;
    for (;;) {
        auto created = MyDownloadHandler::Create(info, *request, file);
        if (created) {
            handler = std::move(*created);
            break;
        }
        Error(created.error().message);
        // A handler that cannot be created is tried again every second, without counting as a
        // failed attempt; the request is not sent until one exists.
        co_await Engine::WaitForSecondsRealtime(1);
    }
    request->SetReceiver(handler);
    auto task = request->Send();
    co_await task;

    // A 416 completes a file that was whole already (the handler then wrote its marker).
    const bool ok = (request->Result() == Engine::WebResult::Success && !info->error) ||
                    (request->ResponseCode() == 416 &&
                     std::filesystem::exists(MyDownloadHandler::MarkerFor(file), ec));
    if (!m_destroyObject) {
        RemovePendingRequest(request);
        if (ok) {
            std::lock_guard lock(m_downloaderLock);
            std::erase(_downloaderList, info);
        }
    }
    if (!ok) {
        handler->Dispose();
        const auto error = request->Error();
        Warning(error.empty() ? "Video download of " + info->url + " ended with status " +
                                    std::to_string(request->ResponseCode())
                              : error);
        request.reset();
        // Needs no reset: success discards the record, and a later download of the file begins
        // with a new one.
        ++info->failures;
        info->retryAt = Engine::Time::unscaledTime() + RetryDelaySeconds(info->failures);
        info->pendingRetry = true;
    }
}

double hubScreen::RetryDelaySeconds(int failures) {
    // 1, 2, 4 ... seconds, at most a minute: a server that is down is not asked every frame.
    const int doublings = std::clamp(failures - 1, 0, 6);
    return std::min(60.0, static_cast<double>(1 << doublings));
}

// Gives -1 for a file not on the list, 0 for one listed but not yet initialised, else the bytes
// from the start of the file: offset 1000 with 500 received gives 1500. Polling also drives
// retries, as a failed download restarts from here alone.
int64_t hubScreen::GetBytesReceived(const std::string& path) {
    std::shared_ptr<InfoDownloader> restart;
    int64_t result = -1;
    // Without a connection a restart would fail at once, every frame: it waits for the network.
    const bool online = AppServices::IsOnline(*this);
    {
        std::lock_guard lock(m_downloaderLock);
        for (const auto& info : _downloaderList) {
            if (m_pathCache + info->fileName != path) continue;
            result = info->init ? info->offset + info->bytesReceived : 0;
            if (info->pendingRetry && online && Engine::Time::unscaledTime() >= info->retryAt) {
                // Cleared under the lock, so further polls before the restart runs do not queue a
                // second one.
                info->pendingRetry = false;
                restart = info;
            }
            break;
        }
    }
    // Queued after the list lock is released, so that it is not held while the queue's own lock is
    // taken.
    if (restart) RunOnMainThread([this, restart] { StartDownload(restart); });
    return result;
}

}  // namespace Vantor
