/*
 * Keeps a texture in step with an address. Enabling asks the hub for the image, each update polls
 * the shared cache entry until its texture appears, and disabling goes back to the placeholder and
 * frees the cached image. While a request is pending, a changed address waits.
 */
#include "app/catalogue/InternetImage.h"

#include "app/catalogue/featureSetup.h"
#include "app/catalogue/hubScreen.h"

namespace Vantor {

void InternetImage::Describe(Engine::FieldSet<InternetImage>& f) {
    f.Field("url", &InternetImage::url);
}

void InternetImage::SetPlaceholder(Engine::TexturePtr placeholder) {
    // Compare before replacing the placeholder: a downloaded texture differs from it and stays.
    if (m_texture == m_placeholder) m_texture = placeholder;
    m_placeholder = std::move(placeholder);
}

void InternetImage::Take(const std::string& address) {
    m_shownUrl = address;
    m_pendingTexture = true;
    auto* hub = hubScreen::Instance();
    m_entry = hub ? hub->DownloadAndCacheImage(address) : nullptr;
}

void InternetImage::OnEnable() {
    Take(url);
}

void InternetImage::Update() {
    if (m_pendingTexture) {
        if (m_entry && m_entry->texture) {
            m_texture = m_entry->texture;
            m_pendingTexture = false;
        }
        return;
    }
    if (url != m_shownUrl) {
        // Free the old address first, as Take overwrites m_shownUrl.
        if (auto* hub = hubScreen::Instance()) hub->FreeCacheImage(m_shownUrl);
        Take(url);
    }
}

void InternetImage::OnDisable() {
    m_texture = m_placeholder;
    m_entry.reset();
    m_pendingTexture = false;
    if (auto* hub = hubScreen::Instance()) hub->FreeCacheImage(m_shownUrl);
    m_shownUrl.clear();
}

void featureSetup::OpenGamePage() {
    if (auto* hub = hubScreen::Instance()) hub->OpenGame(m_gameId, false);
}

}  // namespace Vantor
