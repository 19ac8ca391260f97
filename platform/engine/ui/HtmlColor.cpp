/*
 * Converts between colour text and float channels. Text starting with '#' goes to the hex parser;
 * anything else is lowercased and looked up among the names. The whole string must match, so
 * surrounding spaces, an unknown name or a wrong digit count give nullopt. Writing clamps each
 * channel and rounds it to a byte.
 */
#include "platform/engine/ui/HtmlColor.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

namespace Vantor::Engine {

namespace {

// Keys are lower case because the lookup lowercases its input first. The array size is fixed, so a
// new entry needs the count raised too.
constexpr std::array<std::pair<std::string_view, uint32_t>, 24> kNamed{{
    {"red", 0xff0000},     {"green", 0x008000},  {"blue", 0x0000ff},    {"white", 0xffffff},
    {"black", 0x000000},   {"yellow", 0xffff00}, {"cyan", 0x00ffff},    {"magenta", 0xff00ff},
    {"grey", 0x808080},    {"gray", 0x808080},   {"orange", 0xffa500},  {"purple", 0x800080},
    {"lime", 0x00ff00},    {"fuchsia", 0xff00ff}, {"aqua", 0x00ffff},   {"silver", 0xc0c0c0},
    {"brown", 0xa52a2a},   {"maroon", 0x800000}, {"olive", 0x808000},   {"navy", 0x000080},
    {"teal", 0x008080},    {"darkblue", 0x0000a0}, {"lightblue", 0xadd8e6},
    {"transparent", 0x000000},
}};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Three or four digits are one per channel, six or eight two per channel; without alpha digits
// that channel keeps its initial 1.
std::optional<Color> ParseHex(std::string_view digits) {
    const size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    const bool shortForm = n <= 4;
    std::array<float, 4> channels{1, 1, 1, 1};
    const size_t count = shortForm ? n : n / 2;
    for (size_t i = 0; i < count; ++i) {
        int value = 0;
        if (shortForm) {
            const int d = HexDigit(digits[i]);
            if (d < 0) return std::nullopt;
            // Times 17 repeats the digit: 8 becomes 0x88, 136, and f becomes 0xff, 255.
            value = d * 17;
        } else {
            const int hi = HexDigit(digits[2 * i]);
            const int lo = HexDigit(digits[2 * i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            value = hi * 16 + lo;
        }
        channels[i] = static_cast<float>(value) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

std::string Hex2(float channel) {
    constexpr char digits[] = "0123456789abcdef";
    // Clamping keeps v within 0 to 255, so both digit indexes stay below 16; 0.5 rounds from 127.5
    // to 128, giving 80.
    const int v = static_cast<int>(std::lround(Clamp01(channel) * 255.0f));
    return {digits[v / 16], digits[v % 16]};
}

}  // namespace

std::optional<Color> TryParseHtmlColor(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '#') return ParseHex(text.substr(1));
    std::string lower;
    for (const char c : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const auto& [name, rgb] : kNamed) {
        if (name != lower) continue;
        // The table holds no alpha, so black and transparent differ only here.
        const float alpha = name == "transparent" ? 0.0f : 1.0f;
        return Color{static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                     static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
                     static_cast<float>(rgb & 0xff) / 255.0f, alpha};
    }
    return std::nullopt;
}

std::string ToHtmlRgb(Color color) {
    return "#" + Hex2(color.r) + Hex2(color.g) + Hex2(color.b);
}

std::string ToHtmlRgba(Color color) {
    return ToHtmlRgb(color) + Hex2(color.a);
}

}  // namespace Vantor::Engine
