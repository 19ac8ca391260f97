#pragma once
// The hub scene of these tests (the content's carousel, tile, page and viewer prefabs under a
// small hub) over a manual clock, a temporary data folder, a remote config held in memory and a
// recording analytics service. Optionally with the app system, for the reports that need it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/GamePageComponents.h"
#include "platform/backend/App.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/FakeOsActions.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/UiComponents.h"
#include "platform/engine/video/VideoPlayer.h"
#include "tests/app/catalogue/HubBackendFakes.h"
#include "tests/app/support/Fakes.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor::Testing {

inline void RegisterHubSceneComponents() {
    Engine::RegisterUiComponents();
    Engine::RegisterVideoComponents();
    RegisterCatalogueComponents();
    RegisterGamePageComponents();
}

// A bare TestWorld (no emulator) with the hub scene of these tests.
class HubSceneWorld {
  public:
    explicit HubSceneWorld(bool withAppSystem = true)
        : world(TestWorldOptions{.bare = true,
                                 .backend = MakeHubBackend("hubscene", config, analytics)}) {
        if (withAppSystem)
            system = runtime->CreateObject("System")->AddComponent<zirivaDadoSystem>();
        AnalyticsManager::Instance()->OnBackendInitialize();
    }

    // Loads the scene with this index document and runs the frames the hub needs to build.
    hubScreen* Load(const std::string& index) {
        config->values[hubScreen::kIndexKey] = index;
        runtime->LoadSceneFile(VANTOR_HUB_TEST_SCENE, 1);
        runtime->TickFrames(2);
        hub = hubScreen::Instance();
        return hub;
    }

    // Puts a complete video file into the cache, as an earlier download would have left it.
    void CacheCompleteVideo(const std::string& localPath, const std::filesystem::path& source) {
        const auto file = data.Path() / localPath.substr(1);
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
        std::ofstream(file.string() + ".tmp") << std::filesystem::file_size(file);
    }

    Engine::EventSystem& input() { return Engine::EventSystem::For(*runtime); }
    // A finger: press, move in steps, release; one frame per step.
    void Drag(Engine::Vector2 from, Engine::Vector2 to, int steps = 6) {
        input().PointerDown(from);
        Step();
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            input().PointerMove(from + (to - from) * t);
            Step();
        }
        input().PointerUp(to);
        Step();
    }
    void Step() {
        clock->Advance(1.0 / 60);
        runtime->Tick();
    }
    void Tap(Engine::Vector2 at) { Drag(at, at, 0); }

    // Ticks with the manual clock until `done`, at most `frames` frames and `realSeconds` of wall
    // time (downloads run on the web worker).
    bool TickUntil(const std::function<bool()>& done, int frames = 2000, double realSeconds = 10) {
        return world.TickUntil(done, frames, realSeconds);
    }

    // The world's data folder, as the tests name it.
    struct Folder {
        std::filesystem::path path;
        const std::filesystem::path& Path() const { return path; }
    };

    std::shared_ptr<MemoryRemoteConfig> config = std::make_shared<MemoryRemoteConfig>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    TestWorld world;
    Folder data{world.DataDir()};
    Engine::ManualClock* clock = &world.clock();
    Engine::Runtime* runtime = &world.runtime();
    Engine::CaptureSink* log = &world.log();
    Engine::FakeOsActions* os = &world.fakeOs();
    AppFakes& fakes = world.fakes();
    zirivaDadoSystem* system = nullptr;
    hubScreen* hub = nullptr;
    std::vector<std::string>& opened = os->openedUrls;
};

}  // namespace Vantor::Testing
