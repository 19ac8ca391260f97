// The settings file on the device, which anything may have written.
#include "fuzz/FuzzSupport.h"
#include "platform/engine/services/SettingsStore.h"

// Writes the input to a settings file and reads one key through a store opened on it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Vantor::Fuzz::InputFile input("settings.json");
    const auto& file = input.Write(Vantor::Fuzz::AsText(data, size));
    Vantor::Engine::SettingsStore store(file);
    (void)store.GetString("a");
    std::error_code ec;
    // The folder outlives the run, so leftovers are removed before the next input.
    for (const auto& entry : std::filesystem::directory_iterator(input.Folder(), ec))
        if (entry.path() != file) std::filesystem::remove(entry.path(), ec);
    return 0;
}
