#pragma once
// An image control that shows the picture at `url` through the app's texture cache, in the raw
// image on its object. The texture that raw image holds when the control wakes is its placeholder,
// shown until the picture has arrived and again when the control is disabled. With no texture at
// all the raw image shows a muted tile instead of its tint as a plain (often white) square. It is
// updated only while a picture is on its way.

#include <memory>
#include <string>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/media/Texture.h"

namespace Vantor {

class ImageCache;
struct CacheTexture;

class InternetImage : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<InternetImage>& f);

    // Set it through SetUrl once the control is live; the scene sets it before.
    std::string url;
    void SetUrl(std::string address);

    // What the control shows now.
    const Engine::TexturePtr& texture() const { return m_texture; }
    void SetPlaceholder(Engine::TexturePtr placeholder);

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

  private:
    void Take(const std::string& address);
    void Release();
    void Show(Engine::TexturePtr texture);

    Engine::TexturePtr m_placeholder;
    Engine::TexturePtr m_texture;
    Engine::Color m_pictureTint;  // the raw image's colour when it wakes, for pictures
    std::shared_ptr<CacheTexture> m_entry;
    std::string m_shownUrl;
    ImageCache* m_cache = nullptr;  // the cache that holds the shown image, while m_cacheAlive
    std::weak_ptr<void> m_cacheAlive;
    bool m_pendingTexture = false;
};

}  // namespace Vantor
