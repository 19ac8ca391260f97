#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace Vantor::Engine {

// The one way outside JSON text is read. nlohmann's reader takes a NUL byte for the end of
// the input, so "{}\0garbage" would be accepted as "{}"; a raw NUL is never valid JSON text,
// so its presence refuses the document. Returns a discarded value when the text is not JSON.
inline nlohmann::json ParseJsonText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace Vantor::Engine
