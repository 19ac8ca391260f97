// Scene and prefab documents from the content folder; the scene may include prefabs that are
// copies of itself, so cycles and deep trees are reached.
#include "fuzz/FuzzSupport.h"
#include "platform/engine/core/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Vantor::Fuzz::InputFile input("scene.json");
    const auto& file = input.Write(Vantor::Fuzz::AsText(data, size));
    Vantor::Engine::Runtime runtime{std::make_shared<Vantor::Engine::ManualClock>(),
                                    Vantor::Engine::RuntimeOptions{.contentDir = input.Folder()}};
    if (runtime.LoadSceneFile(file)) runtime.Tick();
    (void)runtime.LoadPrefab("scene.json");
    return 0;
}
