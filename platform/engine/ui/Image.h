#pragma once
// Images: a sprite (part of a texture) tinted by the colour. A sprite comes either from code (a
// decoded or downloaded texture) or from the scene as a content path that the renderer loads.

#include <string>

#include "platform/engine/media/Texture.h"
#include "platform/engine/ui/Graphic.h"

namespace Vantor::Engine {

struct Sprite {
    TexturePtr texture;
    std::string path;        // content-relative image file, when there is no texture
    Rect textureRect;        // pixels; empty: the whole texture
    Vector2 pivot{0.5f, 0.5f};

    static Sprite FromTexture(TexturePtr texture) {
        Sprite s;
        if (texture)
            s.textureRect = {0, 0, static_cast<float>(texture->width),
                             static_cast<float>(texture->height)};
        s.texture = std::move(texture);
        return s;
    }
    bool IsEmpty() const { return !texture && path.empty(); }
};

class Image final : public Graphic {
  public:
    std::string spritePath;  // scene-set; copied into sprite.path when the image wakes
    Sprite sprite;
    bool preserveAspect = false;

    static void Describe(FieldSet<Image>& f) {
        DescribeGraphic(f);
        f.Field("sprite", &Image::spritePath).Field("preserveAspect", &Image::preserveAspect);
    }

    void Awake() override {
        if (sprite.IsEmpty()) sprite.path = spritePath;
    }
};

}  // namespace Vantor::Engine
