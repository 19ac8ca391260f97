#pragma once
// The shared picture downloader of post bodies: one download per address, later requests for the
// same address wait for it, and pictures stay in a disk cache named by the MD5 of the address.
//
// Threading: main thread. Callbacks run on the main thread. Lifetime: one instance per data
// folder; downloads in flight are dropped when it is destroyed.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/media/Texture.h"
#include "platform/engine/net/WebRequest.h"
#include "platform/engine/ui/Image.h"

namespace Vantor::Dadadez::Messaging {

class ImageDownloader {
  public:
    using PathCallback = std::function<void(const std::string& filePath)>;
    using TextureCallback = std::function<void(Engine::TexturePtr texture)>;
    using SpriteCallback = std::function<void(Engine::Sprite sprite)>;

    explicit ImageDownloader(std::string persistentDataPath);
    ~ImageDownloader();

    // The instance for the data folder of the device kit, made on first use.
    static ImageDownloader& Instance();

    // The persistent data folder + "/LiveopsMessaging/Images/".
    const std::string& CacheDirectory() const { return m_cacheDirectory; }
    void Download(const std::string& url, TextureCallback onCompleted);
    void Download(const std::string& url, SpriteCallback onCompleted);
    // The file-path form: the callback gets the cache file once the picture is on disk.
    void DownloadFile(const std::string& url, PathCallback onCompleted);
    static Engine::Sprite ConvertToSprite(Engine::TexturePtr texture);
    // 32 upper-case hexadecimal digits.
    static std::string ConvertMD5(const std::string& input);
    static Engine::TexturePtr LoadAsTexture(const std::string& filepath);

    size_t DownloadsInFlight() const { return m_downloadingImages.size(); }

  private:
    void Finish(const std::string& url, const std::string& path, Engine::WebRequest& request);

    std::string m_cacheDirectory;
    std::set<std::string> m_downloadingImages;
    std::map<std::string, std::vector<PathCallback>> m_waitingCallbacks;
    std::map<std::string, Engine::WebRequest> m_requests;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace Vantor::Dadadez::Messaging
