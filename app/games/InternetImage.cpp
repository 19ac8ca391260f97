#include "app/games/InternetImage.h"

#include "app/games/ImageCache.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/RawImage.h"

namespace Vantor {
namespace {

// What a picture not (yet) fetched looks like: the inbox cards' muted tile.
constexpr Engine::Color kMissingPicture{0x2a / 255.0f, 0x3b / 255.0f, 0x70 / 255.0f, 1};

}  // namespace

void InternetImage::Describe(Engine::FieldSet<InternetImage>& f) {
    f.Field("url", &InternetImage::url);
}

void InternetImage::SetPlaceholder(Engine::TexturePtr placeholder) {
    if (m_texture == m_placeholder) Show(placeholder);
    m_placeholder = std::move(placeholder);
}

void InternetImage::Awake() {
    // The scene's texture on the raw image is the placeholder.
    auto* image = gameObject().GetComponent<Engine::RawImage>();
    if (!image) return;
    m_pictureTint = image->color;
    if (!m_placeholder) m_placeholder = image->texture;
    Show(m_placeholder);
}

void InternetImage::Show(Engine::TexturePtr texture) {
    m_texture = std::move(texture);
    if (auto* image = gameObject().GetComponent<Engine::RawImage>()) {
        image->texture = m_texture;
        image->color = m_texture ? m_pictureTint : kMissingPicture;
    }
}

void InternetImage::SetUrl(std::string address) {
    url = std::move(address);
    if (url != m_shownUrl) SetUpdating(true);
}

void InternetImage::Take(const std::string& address) {
    m_shownUrl = address;
    m_pendingTexture = true;
    m_cache = ImageCache::Find();
    m_cacheAlive = m_cache ? m_cache->CacheAlive() : std::weak_ptr<void>{};
    m_entry = m_cache ? m_cache->DownloadAndCacheImage(address) : nullptr;
    SetUpdating(true);
}

void InternetImage::OnEnable() {
    Take(url);
}

void InternetImage::Update() {
    if (m_pendingTexture) {
        if (m_entry && m_entry->texture) {
            Show(m_entry->texture);
            m_pendingTexture = false;
        }
        return;
    }
    if (url != m_shownUrl) {
        Release();
        Take(url);
        return;
    }
    SetUpdating(false);  // until SetUrl
}

void InternetImage::OnDisable() {
    Show(m_placeholder);
    m_entry.reset();
    m_pendingTexture = false;
    Release();
    m_shownUrl.clear();
}

// The image goes back to the cache that gave it; a cache already gone took its entries along, so
// nothing is looked up again (a scene unload would otherwise search the scene once per image).
void InternetImage::Release() {
    if (m_cache && !m_cacheAlive.expired()) m_cache->FreeCacheImage(m_shownUrl);
    m_cache = nullptr;
    m_cacheAlive.reset();
}

}  // namespace Vantor
