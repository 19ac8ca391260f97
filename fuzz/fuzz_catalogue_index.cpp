// The catalogue index as the content server sends it.
#include "app/catalogue/IndexParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Vantor::Index index;
    const auto first = Vantor::ParseIndex(Vantor::Fuzz::AsText(data, size), index);
    if (first) {
        // A second read over a filled index takes the "present key replaces" paths.
        (void)Vantor::ParseIndex(Vantor::Fuzz::AsText(data, size), index);
    }
    return 0;
}
