#pragma once
// Shared helpers for simulator tests: reading pixels back and placing objects.

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Runtime.h"
#include "runner/sim/Display.h"
#include "runner/sim/Renderer.h"

namespace Vantor::Runner::Testing {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// The display's pixels read once, addressed y up like the engine.
struct FrameCapture {
    explicit FrameCapture(const Display& display) { pixels = display.ReadPixels(width, height); }
    Rgba At(int x, int yUp) const {
        if (x < 0 || yUp < 0 || x >= width || yUp >= height) return {-1, -1, -1, -1};
        const size_t i = (static_cast<size_t>(height - 1 - yUp) * static_cast<size_t>(width) +
                          static_cast<size_t>(x)) *
                         4;
        if (pixels.size() < i + 4) return {-1, -1, -1, -1};
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
};

inline Rgba PixelAt(const Display& display, int x, int yUp) {
    return FrameCapture(display).At(x, yUp);
}

// Places `object` with its lower-left corner at (x, y) of its parent, sized w by h.
inline void PlaceAt(Engine::GameObject& object, float x, float y, float w, float h) {
    auto& r = object.rect();
    r.anchorMin = r.anchorMax = {0, 0};
    r.pivot = {0, 0};
    r.anchoredPosition = {x, y};
    r.sizeDelta = {w, h};
}

}  // namespace Vantor::Runner::Testing
