#pragma once
// The outcome of one web request, as app code sees it on the main thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/media/Texture.h"

namespace Vantor::Engine {

enum class WebResult {
    InProgress,
    Success,
    ConnectionError,      // no answer: unreachable, time-out, abort, TLS failure, bad URL
    ProtocolError,        // the server answered with a status of 400 or more
    DataProcessingError,  // the answer arrived but could not be used (undecodable image, receiver
                          // stop)
};

std::string_view ToString(WebResult result);

// Response header names are kept lower-cased; look-ups ignore case.
using WebHeaders = std::map<std::string, std::string, std::less<>>;

struct WebResponse {
    WebResult result = WebResult::InProgress;
    long responseCode = 0;
    std::string error;
    WebHeaders headers;
    std::vector<uint8_t> body;  // empty when a streaming receiver took the data
    TexturePtr texture;         // texture requests only; null unless decoded

    bool Succeeded() const { return result == WebResult::Success; }
    std::string Text() const { return std::string(body.begin(), body.end()); }
    // The value of a response header, or empty when absent.
    std::string Header(std::string_view name) const;
};

}  // namespace Vantor::Engine
