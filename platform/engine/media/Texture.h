#pragma once
// Textures: RGBA8 pixel buffers shared by image widgets, caches, video targets and the renderer.
//
// Threading: a texture is plain data; it is written on the main thread (decode results and video
// frames are applied there), and the renderer reads it on the main thread. `version` increases on
// every change so that a renderer can re-upload only what changed.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Vantor::Engine {

struct Texture {
    int width = 2;
    int height = 2;
    std::vector<uint8_t> rgba = std::vector<uint8_t>(2 * 2 * 4, 0xff);
    std::string name;
    uint64_t version = 0;

    void Resize(int w, int h) {
        width = w;
        height = h;
        rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
        ++version;
    }
};

using TexturePtr = std::shared_ptr<Texture>;

inline TexturePtr MakeTexture(std::string name = {}) {
    auto t = std::make_shared<Texture>();
    t->name = std::move(name);
    return t;
}

// Decodes PNG or JPEG bytes into `texture`. On failure the texture is left as it was (a fresh
// texture stays the 2x2 placeholder) and false is returned, as game engines do.
bool LoadImage(Texture& texture, std::span<const uint8_t> bytes);

}  // namespace Vantor::Engine
