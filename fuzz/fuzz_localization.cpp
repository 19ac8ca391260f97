// A language table from the content folder.
#include "fuzz/FuzzSupport.h"
#include "platform/engine/services/Localization.h"

// Loads the input as a language table into a fresh Localization and, if that succeeds, looks up
// one key.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Vantor::Engine::Localization localization;
    if (localization.LoadLanguage(Vantor::Fuzz::AsText(data, size))) {
        (void)localization.GetTranslation("a");
    }
    return 0;
}
