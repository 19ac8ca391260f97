// The backend's event stream as it arrives, cut into chunks wherever the input says.
#include "fuzz/FuzzSupport.h"
#include "platform/backend/SseParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Vantor::Backend::SseParser parser([](const std::string&, const std::string&) {}, 4096);
    auto text = Vantor::Fuzz::AsText(data, size);
    // The first byte chooses the chunk length, so splits fall inside lines and line ends.
    const std::size_t step = size > 0 ? 1 + data[0] % 17 : 1;
    while (!text.empty()) {
        const auto chunk = text.substr(0, step);
        text.remove_prefix(chunk.size());
        if (!parser.Feed(chunk)) break;
    }
    return 0;
}
