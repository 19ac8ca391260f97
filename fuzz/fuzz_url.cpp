// Addresses from deep links, push messages and content documents.
#include "fuzz/FuzzSupport.h"
#include "platform/engine/net/Url.h"

// Splits the input as an address and, if that works, queries and decodes its parts; the whole
// input is percent-decoded either way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantor::Engine;
    const auto text = Vantor::Fuzz::AsText(data, size);
    Url::Parts parts;
    if (Url::Split(text, parts)) {
        (void)Url::QueryValue(parts.query, "link");
        (void)Url::QueryValue(parts.query, "oobCode");
        (void)Url::PercentDecode(parts.path);
    }
    (void)Url::PercentDecode(text, true);
    return 0;
}
