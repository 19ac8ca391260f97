#pragma once
// The app on a simulated device against an in-process backend emulator, driven frame by frame.
//
// One TestWorld per test: it starts an emulator on an ephemeral loopback port with the repo's
// content (plus per-test file overrides), gives the simulated phone a fresh folder, a manual frame
// clock and a settable local date, bootstraps the app exactly as the runner does and loads scene 0
// (or a given scene file). Restart() runs the app again on the same phone and emulator.
//
// With `bare` set it is the smaller world of tests that build their scene by hand or load one
// scene file: no emulator and no bootstrap, but a runtime on test doubles (a fake device and OS,
// a data folder of its own, an empty localisation table and the fakes of Fakes.h, all reachable
// from the world) and the backend app the test gives.
// Threading: main thread only; the emulator and the web worker run their own threads.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host/AppHost.h"
#include "emulator/Server.h"
#include "platform/backend/App.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/FakeDevice.h"
#include "platform/engine/services/FakeOsActions.h"
#include "tests/app/support/Fakes.h"

namespace Vantor::Engine {
class SettingsStore;
class TemporaryFolder;
}  // namespace Vantor::Engine

namespace Vantor::Engine {
class Button;
}

namespace Vantor::Testing {

// A tap on a button as the user could make it: only while it is shown and interactable.
bool Click(Engine::Button* button);

struct TestWorldOptions {
    // Scene file to load instead of build index 0 (relative paths are under tests/data).
    std::filesystem::path sceneFile;
    // Files written over the repo's content for this test: relative path → text.
    std::map<std::string, std::string> contentOverrides;
    // The device's locale and platform, as the simulator reads them.
    std::string localeTag = "en-US";
    Engine::RuntimePlatform platform = Engine::RuntimePlatform::Android;
    std::chrono::year_month_day today{std::chrono::year{2026}, std::chrono::month{6},
                                      std::chrono::day{15}};
    Engine::ScreenState screen;
    // Localisation terms → texts replacing the content's table for this test; empty: the content's.
    std::map<std::string, std::string> translations;
    // Last word on the configured services before the scene loads (e.g. a dead address, another
    // country-lookup host).
    std::function<void(AppServices&)> adjustServices;
    // Last word on the dependencies the host provided to the runtime before the scene loads,
    // e.g. runtime.Provide<GameLinks>(fake) (see tests/app/support/Fakes.h).
    std::function<void(Engine::Runtime&)> provide;
    // Replaces some of the backend app's clients (all start as the real ones over HTTP to the
    // emulator), e.g. a dependency check that never answers or a remote config that is offline.
    std::function<void(Backend::App::Clients&)> replaceClients;
    bool startImmediately = true;
    // Where the app's backend clients send their requests; empty: this world's emulator (a
    // misbehaving server, for instance, while the emulator still serves the test's own calls).
    std::string backendUrl;
    // The emulator's clock (Unix milliseconds); empty: the wall clock. Set before the world is
    // made, e.g. to expire sign-in links without waiting.
    std::function<int64_t()> emulatorClock;
    // The address that launches the app (a deep link), read at every start; empty: none.
    std::string launchUrl;

    // No emulator and no bootstrap: a runtime on test doubles (see the top of this file).
    bool bare = false;
    // bare: the backend app the components find in the runtime; null: none.
    std::shared_ptr<Backend::App> backend;
};

class TestWorld {
  public:
    explicit TestWorld(TestWorldOptions options = {});
    ~TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    // Bootstraps the app and loads the scene; a no-op when already started.
    void Start();
    // Ends the app (the device folder and the emulator stay) and starts it again.
    void Restart();
    // Ends the app without starting it again.
    void Stop();
    // Stops the emulator and starts it again on the same address and data, as a backend restart
    // does; the app keeps running. False when it did not come back.
    bool RestartEmulator();

    // Ticks until `done` holds: at most `maxFrames` frames of `dt` seconds of the manual clock,
    // and at most `realSeconds` of wall time for network answers to arrive.
    bool TickUntil(const std::function<bool()>& done, int maxFrames = 20000,
                   double realSeconds = 10, double dt = 1.0 / 60);
    void TickFrames(int frames, double dt = 1.0 / 60);

    Engine::Runtime& runtime() { return *m_runtime; }
    Engine::ManualClock& clock() { return *m_clock; }
    Engine::CaptureSink& log() { return *m_log; }
    Engine::SettingsStore& settings();
    // The simulated device of the running app: back key, rotation, deep links.
    Engine::DesktopDevice& device() { return *m_host.device; }
    const AppHost& host() const { return m_host; }
    // The app's own folder on the phone (its settings file and data folder live here).
    std::filesystem::path AppFolder() const;
    Emulator::Server& emulator() { return m_server; }
    // The emulator's data folder, where its admin commands work.
    std::filesystem::path EmulatorDataDir() const;
    const std::filesystem::path& deviceDir() const { return m_deviceDir; }
    const std::filesystem::path& contentDir() const { return m_contentDir; }
    TestWorldOptions& options() { return m_options; }

    // The local date the device reports from now on.
    void SetToday(std::chrono::year_month_day date) { m_options.today = date; }
    // A remote-configuration value on the emulator (takes effect at the next fetch).
    void SetRemoteConfig(const std::string& key, const std::string& value);
    // Signs `email` in with a mailed sign-in link on this phone while the app is not running, as
    // an earlier run would have: the next start finds a signed-in user whose address is verified.
    // False (with the reason in `error`) when any step failed.
    bool SignInEarlier(const std::string& email, std::string* error = nullptr);
    // A backend app whose every request fails at once (nothing listens at its address); only
    // while the app runs.
    std::shared_ptr<Backend::App> OfflineApp() const;

    // bare worlds: the doubles the runtime runs on.
    AppFakes& fakes() { return m_fakes; }
    Engine::FakeDevice& fakeDevice() { return *m_fakeDevice; }
    Engine::FakeOsActions& fakeOs() { return *m_fakeOs; }
    Engine::Localization& localization() { return *m_localization; }
    // bare worlds: the persistent data folder (the hub's cache root).
    std::filesystem::path DataDir() const;

    template <class T>
    T* Find(bool includeInactive = true) const {
        return m_runtime ? m_runtime->FindObjectOfType<T>(includeInactive) : nullptr;
    }
    Engine::GameObject* FindObject(std::string_view nameOrPath) const;

    // What the emulator's analytics sink received, oldest first.
    std::vector<Emulator::AnalyticsRecord> Events(const std::string& name = {}) const;
    std::vector<Emulator::AnalyticsRecord> UserProperties(const std::string& name = {}) const;
    std::vector<Emulator::AnalyticsRecord> ScreenViews() const;
    // Waits (bounded) until the sink holds at least `count` records matching kind and name.
    bool WaitForAnalytics(const std::string& kind, const std::string& name, size_t count = 1);
    std::vector<Emulator::Mail> Mails(const std::string& email = {}) const;

    // The value of a received record's parameter, if present.
    static const Emulator::EventParam* Param(const Emulator::AnalyticsRecord& record,
                                             const std::string& name);

  private:
    void StartBare();
    void PrepareContent();
    std::filesystem::path WriteEmulatorSettings() const;
    std::shared_ptr<Backend::App> MixedBackend() const;
    std::string AppBackendUrl() const;
    void UseTranslations();
    std::vector<Emulator::AnalyticsRecord> Records(const std::string& kind,
                                                   const std::string& name) const;

    TestWorldOptions m_options;
    std::unique_ptr<Engine::TemporaryFolder> m_root;
    std::filesystem::path m_deviceDir;
    std::filesystem::path m_contentDir;
    std::shared_ptr<Engine::CaptureSink> m_log;
    std::unique_ptr<Engine::ScopedSink> m_logScope;
    Emulator::Server m_server;
    std::shared_ptr<Engine::ManualClock> m_clock;
    std::unique_ptr<Engine::Runtime> m_runtime;
    AppHost m_host;
    int m_runs = 0;
    // bare worlds
    AppFakes m_fakes;
    Emulator::Options m_serverOptions;
    std::shared_ptr<Engine::FakeDevice> m_fakeDevice = std::make_shared<Engine::FakeDevice>();
    std::shared_ptr<Engine::FakeOsActions> m_fakeOs = std::make_shared<Engine::FakeOsActions>();
    std::shared_ptr<Engine::Localization> m_localization = std::make_shared<Engine::Localization>();
    std::unique_ptr<Engine::ScopedDeviceKit> m_bareServices;
};

}  // namespace Vantor::Testing
