/*
 * Turns a picture address into a cache file, a texture or a sprite, using the network when the
 * file is not on disk yet. The sprite form wraps the texture form, which wraps DownloadFile, so
 * caching and queueing happen in one place. A new download goes from DownloadFile through a
 * main-thread continuation to Finish, which writes the file and then answers the callbacks listed
 * for the address. The set of running addresses, the callback lists and the request objects share
 * the address as key and have to stay in step. Failures are logged and reach no callback.
 */
#include "app/liveops/ImageDownloader.h"

#include <openssl/evp.h>

#include <filesystem>

#include "app/liveops/CacheFiles.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/net/Url.h"
#include "platform/engine/services/DeviceKit.h"

namespace Vantor::Dadadez::Messaging {

namespace Log = Engine::Log;

ImageDownloader::ImageDownloader(std::string persistentDataPath)
    : m_cacheDirectory(std::move(persistentDataPath) + "/LiveopsMessaging/Images/") {}

ImageDownloader::~ImageDownloader() = default;

ImageDownloader& ImageDownloader::Instance() {
    // Replacing the instance destroys the old downloader, so a reference kept from an earlier call
    // dangles after a folder change. Call Instance() again for each use.
    static std::unique_ptr<ImageDownloader> instance;
    const auto* folder = Engine::Runtime::FindProvided<Engine::DataFolder>();
    const std::string path = folder ? folder->PersistentDataPath() : std::string(".");
    // A new data folder (another simulated device, another test) gets a downloader of its own.
    if (!instance || instance->m_cacheDirectory != path + "/LiveopsMessaging/Images/")
        instance = std::make_unique<ImageDownloader>(path);
    return *instance;
}

std::string ImageDownloader::ConvertMD5(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The high half of each byte comes first, so byte 0x4F becomes "4F" and the 16 bytes of an MD5
    // become 32 digits.
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

Engine::Sprite ImageDownloader::ConvertToSprite(Engine::TexturePtr texture) {
    Engine::Sprite sprite = Engine::Sprite::FromTexture(std::move(texture));
    sprite.pivot = {0.5f, 0.5f};
    return sprite;
}

Engine::TexturePtr ImageDownloader::LoadAsTexture(const std::string& filepath) {
    const auto bytes = CacheFiles::Read(filepath);
    if (!bytes) {
        Log::Error("[ZAD+] Error while loading the image file: " + filepath + " - " +
                   bytes.error().message);
        return nullptr;
    }
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes->data()),
                                        bytes->size());
    auto texture = Engine::MakeTexture(filepath);
    if (!Engine::LoadImage(*texture, data)) {
        Log::Error("[ZAD+] Error while loading the image file: " + filepath +
                   " - not a PNG or JPEG picture");
        return nullptr;
    }
    return texture;
}

void ImageDownloader::Download(const std::string& url, TextureCallback onCompleted) {
    DownloadFile(url, [onCompleted = std::move(onCompleted)](const std::string& path) {
        // A file that cannot be read or decoded gives null here, and the caller's callback is then
        // not run.
        if (auto texture = LoadAsTexture(path); texture && onCompleted) onCompleted(texture);
    });
}

void ImageDownloader::Download(const std::string& url, SpriteCallback onCompleted) {
    Download(url,
             TextureCallback([onCompleted = std::move(onCompleted)](Engine::TexturePtr texture) {
                 if (onCompleted) onCompleted(ConvertToSprite(std::move(texture)));
             }));
}

void ImageDownloader::DownloadFile(const std::string& url, PathCallback onCompleted) {
    Engine::Url::Parts parts;
    if (!Engine::Url::Split(url, parts) || parts.host.empty()) {
        Log::Warning("[ZAD+] Image URL is not valid: " + url + " - not an absolute address");
        return;
    }
    const std::string path = m_cacheDirectory + ConvertMD5(url);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        CacheFiles::Touch(path);
        Log::Debug("[ZAD+] Using the cached image file: " + url);
        if (onCompleted) onCompleted(path);
        // The list leaves the map before any callback runs, so a callback that asks for the same
        // address again cannot change the list being walked.
        auto waiting = std::move(m_waitingCallbacks[url]);
        m_waitingCallbacks.erase(url);
        for (auto& callback : waiting)
            if (callback) callback(path);
        return;
    }
    if (m_downloadingImages.contains(url)) {
        Log::Debug("[ZAD+] Image already downloading: " + url);
        m_waitingCallbacks[url].push_back(std::move(onCompleted));
        return;
    }
    Log::Debug("[ZAD+] Starting to download: " + url);
    m_downloadingImages.insert(url);
    std::filesystem::create_directories(m_cacheDirectory, ec);
    // The caller's callback goes first in the list; waiting ones follow in arrival order.
    m_waitingCallbacks[url].insert(m_waitingCallbacks[url].begin(), std::move(onCompleted));
    auto request = Engine::WebRequest::Get(url);
    request.SetTimeout(30);
    auto task = request.Send();
    // The map keeps the request alive while it runs. It is filled before the continuation is
    // attached, because the continuation looks the request up there.
    m_requests[url] = std::move(request);
    const std::weak_ptr<const int> alive = m_alive;
    task.ContinueOnMainThread([this, alive, url, path](const Engine::Task<Engine::WebResponse>&) {
        // The weak pointer expires together with the downloader, so this test has to come before
        // any use of a member.
        if (alive.expired()) return;
        const auto it = m_requests.find(url);
        if (it == m_requests.end()) return;
        // Moved out and erased before Finish, so callbacks run from there find no stale entry
        // under this address.
        Engine::WebRequest finished = std::move(it->second);
        m_requests.erase(it);
        Finish(url, path, finished);
    });
}

void ImageDownloader::Finish(const std::string& url, const std::string& path,
                             Engine::WebRequest& request) {
    // Cleared before the result is examined: after a failure the address would otherwise count as
    // running for good, and later requests would only queue.
    m_downloadingImages.erase(url);
    if (request.Result() != Engine::WebResult::Success) {
        std::string error = request.Error();
        if (error.empty()) error = "HTTP " + std::to_string(request.ResponseCode());
        Log::Error("[ZAD+] Image download error: " + error);
        // The callbacks stay listed; the next successful download of this address serves them.
        return;
    }
    const auto bytes = request.Bytes();
    const auto written = CacheFiles::Write(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!written) {
        Log::Error("[ZAD+] Error while downloading the image : " + written.error().message);
        return;
    }
    auto waiting = std::move(m_waitingCallbacks[url]);
    m_waitingCallbacks.erase(url);
    for (auto& callback : waiting)
        if (callback) callback(path);
}

}  // namespace Vantor::Dadadez::Messaging
