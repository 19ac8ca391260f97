#pragma once
// Small value types shared by the engine and the app.

#include <algorithm>
#include <cmath>

namespace Vantor::Engine {

struct Vector2 {
    float x = 0;
    float y = 0;
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator*(Vector2 o) const { return {x * o.x, y * o.y}; }
    constexpr bool operator==(const Vector2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

// A default colour is opaque white.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    constexpr bool operator==(const Color&) const = default;
};

// An axis-aligned rectangle, y up: (x, y) is the lower-left corner.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    constexpr bool Contains(Vector2 p) const {
        // All four edges count as inside, so a point on the border shared by two rectangles is in
        // both.
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    constexpr Vector2 Center() const { return {x + width / 2, y + height / 2}; }
    constexpr bool operator==(const Rect&) const = default;
};

// The overlap of two rectangles; empty (zero size) when they do not meet.
inline Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The smallest rectangle holding both.
inline Rect Union(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x);
    const float y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.width, b.x + b.width);
    const float y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

inline float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
// t is not clamped: Lerp(10, 20, 1.5) gives 25. Pass it through Clamp01 first where the result
// must stay between a and b.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

}  // namespace Vantor::Engine
