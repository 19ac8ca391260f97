#pragma once
// Log texts with numbered holes ("id={0} group={1}"), filled from numbers, booleans and texts.
// Internal to the library.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace Vantor::Dadadez::Messaging::Text {

inline std::string ToText(std::string_view s) {
    return std::string(s);
}
inline std::string ToText(const char* s) {
    return s ? std::string(s) : std::string();
}
inline std::string ToText(const std::string& s) {
    return s;
}
inline std::string ToText(bool b) {
    return b ? "true" : "false";
}
template <class T>
requires std::is_integral_v<T> std::string ToText(T n) {
    return std::to_string(n);
}
template <class T>
requires std::is_floating_point_v<T> std::string ToText(T n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(n));
    return buffer;
}

// Replaces each "{n}" with the n-th argument; other braces stay as written.
template <class... Args>
std::string Fill(std::string_view pattern, const Args&... args) {
    const std::array<std::string, sizeof...(Args)> values{ToText(args)...};
    std::string out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
            pattern[i + 1] >= '0' && pattern[i + 1] <= '9' &&
            static_cast<size_t>(pattern[i + 1] - '0') < values.size()) {
            out += values[static_cast<size_t>(pattern[i + 1] - '0')];
            i += 2;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace Vantor::Dadadez::Messaging::Text
