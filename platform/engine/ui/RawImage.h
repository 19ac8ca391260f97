#pragma once
// A texture drawn as is (video frames, downloaded pictures), through a uv rectangle.

#include "platform/engine/media/Texture.h"
#include "platform/engine/ui/Graphic.h"

namespace Vantor::Engine {

class RawImage final : public Graphic {
  public:
    TexturePtr texture;
    Rect uvRect{0, 0, 1, 1};

    static void Describe(FieldSet<RawImage>& f) { DescribeGraphic(f); }
};

}  // namespace Vantor::Engine
