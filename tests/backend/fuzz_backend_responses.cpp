// What the backend clients make of an answer: the first line is the status, the rest the body.
#include <charconv>

#include "fuzz/FuzzSupport.h"
#include "platform/backend/detail/Core.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantor::Backend;
    const auto text = Vantor::Fuzz::AsText(data, size);
    const auto newline = text.find('\n');
    const auto head = text.substr(0, newline);
    detail::HttpResponse response;
    std::from_chars(head.data(), head.data() + head.size(), response.status);
    response.body = newline == std::string_view::npos ? "" : std::string(text.substr(newline + 1));
    (void)detail::Core::Interpret(response, std::chrono::milliseconds(1000));
    response.timedOut = true;
    response.error = "timed out";
    (void)detail::Core::Interpret(response, std::chrono::milliseconds(1000));
    return 0;
}
