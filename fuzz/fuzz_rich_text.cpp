// Rich-text markup, as post bodies and localised texts carry it.
#include "fuzz/FuzzSupport.h"
#include "platform/engine/ui/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)Vantor::Engine::ParseRichText(Vantor::Fuzz::AsText(data, size), {});
    return 0;
}
