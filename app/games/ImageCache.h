#pragma once
// Where an image control gets its pictures: a cache of decoded textures keyed by address, shared
// by every control that shows the same picture. The hub holds the app's one cache; it names the
// way to reach it when its components are registered.
//
// Threading: main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/media/Texture.h"

namespace Vantor {

// One image address in use: its texture once decoded, its holders and its pending disk read.
struct CacheTexture {
    Engine::TexturePtr texture;
    std::string url;
    std::shared_ptr<std::vector<uint8_t>> data;  // bytes read from disk, waiting to be decoded
    int references = 0;
    bool pendingLoad = false;
    // True while its download runs; an entry left without a texture and without a download
    // (it failed, e.g. offline) is fetched again when the connection returns.
    bool pendingDownload = false;
};

class ImageCache {
  public:
    virtual ~ImageCache() = default;
    // The entry for `url`, counted as one more holder; its texture arrives later.
    virtual std::shared_ptr<CacheTexture> DownloadAndCacheImage(const std::string& url) = 0;
    // One holder of `url` is done with it.
    virtual void FreeCacheImage(const std::string& url) = 0;
    // Expires when the cache goes, taking its entries along.
    virtual std::weak_ptr<void> CacheAlive() const = 0;

    // How a control finds the live cache (null when none); set by the cache's owner.
    using Finder = std::function<ImageCache*()>;
    static void SetFinder(Finder finder);
    static ImageCache* Find();
};

}  // namespace Vantor
