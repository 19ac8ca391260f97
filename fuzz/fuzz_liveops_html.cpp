// Post bodies: HTML cut into blocks and converted to label markup.
#include "app/liveops/PostBlocks.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Vantor::Dadadez::Messaging;
    const auto blocks = ParseHtml(Vantor::Fuzz::AsText(data, size), "en", "fuzz", nullptr, true);
    for (const auto& block : blocks)
        if (block->Type() == IRichInboxPostBlock::BlockType::RichText)
            (void)static_cast<const RichTextBlock&>(*block).RichLabelText();
    return 0;
}
