// The LiveOps documents: the inbox index, posts (and their cache files) and placements. A post
// that reads must write and read back to the same text.
#include <cstdlib>

#include "app/liveops/DocumentReaders.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantor::Dadadez::Messaging;
    const auto text = Vantor::Fuzz::AsText(data, size);
    (void)ReadIndex(text);
    (void)ReadPlacements(text);
    (void)ReadPlacementInstance(text);
    if (const auto post = ReadPost(text); post) {
        const std::string written = WritePost(*post);
        const auto again = ReadPost(written);
        if (!again || WritePost(*again) != written) std::abort();
    }
    return 0;
}
