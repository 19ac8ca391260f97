#pragma once
// Colours written as text: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" and a fixed set of colour
// names (red, green, blue, white, black, yellow, cyan, magenta, grey/gray, orange, purple, lime,
// ...), case-insensitive. Shared by rich-text markup and content readers.

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/core/Math.h"

namespace Vantor::Engine {

std::optional<Color> TryParseHtmlColor(std::string_view text);
// "#rrggbb" in lower case; alpha is dropped.
std::string ToHtmlRgb(Color color);
// "#rrggbbaa" in lower case.
std::string ToHtmlRgba(Color color);

}  // namespace Vantor::Engine
