/*
 * Runs the app inside a test: a full world starts an emulator and an app runtime in a temporary
 * folder, while a bare world has only a runtime with fakes and a device kit. The constructor
 * prepares the content folder, then starts the server, then the app unless told to wait. Tests
 * drive frames through a manual clock and read back what the emulator recorded. Device folder and
 * server outlive each runtime, so Stop and Start act like closing and reopening the app. Frame
 * helpers and settings() need a running runtime.
 */
#include "tests/app/support/TestWorld.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "platform/backend/Auth.h"
#include "platform/backend/Functions.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/net/NetworkLibrary.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "platform/engine/ui/Button.h"
#include "platform/plugins/SimulatedDevice.h"
#include "tests/support/Pump.h"

namespace Vantor::Testing {

namespace fs = std::filesystem;

// Refuses what a player could not press: a null button, one hidden by an inactive parent, or one
// not interactable. The handlers run inside this call, so their direct effects are visible when it
// returns true.
bool Click(Engine::Button* button) {
    if (!button || !button->gameObject().activeInHierarchy() || !button->IsInteractable())
        return false;
    button->onClick.Invoke();
    return true;
}

namespace {

fs::path RepoContent() {
    return fs::path(VANTOR_TEST_WORLD_CONTENT_DIR);
}

}  // namespace

// m_deviceDir is computed from m_root, and members initialise in declaration order, so the class
// must keep m_root declared ahead of it.
TestWorld::TestWorld(TestWorldOptions options)
    : m_options(std::move(options)),
      m_root(std::make_unique<Engine::TemporaryFolder>("vantor-world")),
      m_deviceDir(m_root->Path() / "device"),
      m_log(std::make_shared<Engine::CaptureSink>()),
      m_logScope(std::make_unique<Engine::ScopedSink>(m_log)) {
    // The HTTP library opens on first use: open it before the clock runs, so that loading it does
    // not eat into the first world's frame limits (tests tick fast against real answers).
    Engine::LoadNetworkLibrary();
    // Must precede the server setup: both the emulator's contentDir and WriteEmulatorSettings read
    // m_contentDir, which is set here.
    PrepareContent();
    if (m_options.bare) {
        if (m_options.startImmediately) Start();
        return;
    }
    Emulator::Options server;
    server.dataDir = m_root->Path() / "emulator";
    server.contentDir = m_contentDir;
    server.settingsFile = WriteEmulatorSettings();
    server.clock = m_options.emulatorClock;
    fs::create_directories(server.dataDir);
    const auto started = m_server.Start(server);
    if (!started.ok) throw std::runtime_error("emulator did not start: " + started.error);
    m_serverOptions = server;
    // Keeps the port the server reported, so RestartEmulator comes back at the same place and the
    // base URL a running app was given stays valid.
    m_serverOptions.port = started.port;
    if (m_options.startImmediately) Start();
}

// Reuses the data folder and port of the first start and leaves the app running, so a test can
// watch it lose and regain its backend. Failure is returned here, whereas the constructor throws.
bool TestWorld::RestartEmulator() {
    m_server.Stop();
    return m_server.Start(m_serverOptions).ok;
}

TestWorld::~TestWorld() {
    // The phone's connection is the process's: the next test starts online.
    Engine::Network::Device()->SetDelay(std::chrono::milliseconds(0));
    Engine::Network::Device()->SetOnline(true);
    // The app goes down before the server it talks to.
    Stop();
    if (!m_options.bare) m_server.Stop();
}

void TestWorld::PrepareContent() {
    if (m_options.contentOverrides.empty()) {
        m_contentDir = RepoContent();
        return;
    }
    // A tree of links to the repo's files, with the overridden files written in place.
    m_contentDir = m_root->Path() / "content";
    fs::create_directories(m_contentDir);
    // Links store their target as given, and a relative target would be resolved from the link's
    // own folder. The canonical source makes every entry path absolute.
    const fs::path source = fs::canonical(RepoContent());
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        // For example, settings/backend.json under the source becomes settings/backend.json under
        // m_contentDir. A folder is visited before its contents, so it exists by the time links
        // are made in it.
        const fs::path target = m_contentDir / fs::relative(entry.path(), source);
        if (entry.is_directory())
            fs::create_directories(target);
        else
            fs::create_symlink(entry.path(), target);
    }
    for (const auto& [relative, text] : m_options.contentOverrides) {
        const fs::path file = m_contentDir / relative;
        fs::create_directories(file.parent_path());
        // Removes the link first. Opening it for writing would follow it and truncate the repo's
        // own file.
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << text;
    }
}

// The content's emulator settings, with idle connections closed at once so that stopping the
// emulator never waits for them.
fs::path TestWorld::WriteEmulatorSettings() const {
    std::ifstream in(m_contentDir / "settings" / "backend.json");
    // Parsing without exceptions turns a missing or malformed file into a discarded value, which
    // is not an object, so the settings then hold just the key set below.
    auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) doc = nlohmann::json::object();
    // The dots are part of one flat key; this does not create nested objects.
    doc["server.keepalive_timeout_seconds"] = 0;
    const fs::path file = m_root->Path() / "backend.json";
    std::ofstream(file) << doc.dump(2);
    return file;
}

// Adds the test's terms under whichever language is current, so it has to run once the runtime has
// its Localization, and before the scene loads.
void TestWorld::UseTranslations() {
    if (m_options.translations.empty()) return;
    auto* table = m_runtime->Find<Engine::Localization>();
    Engine::Localization::Language language{.code = table->CurrentLanguage()};
    for (const auto& [term, text] : m_options.translations) language.terms[term] = text;
    table->AddLanguage(std::move(language));
}

std::string TestWorld::AppBackendUrl() const {
    return m_options.backendUrl.empty() ? m_server.BaseUrl() : m_options.backendUrl;
}

// Builds a real app, lets the test swap some of its clients, and wraps the result in a second app.
// Needs m_runtime for the queue and a non-empty replaceClients.
std::shared_ptr<Backend::App> TestWorld::MixedBackend() const {
    const auto live = Backend::App::Create({.baseUrl = AppBackendUrl(),
                                            .dataDir = AppFolder() / "data",
                                            .mainQueue = m_runtime->queue()});
    // Aliasing pointers keep the real app (and its client thread) alive with each client.
    Backend::App::Clients clients{
        .auth = {live, &live->GetAuth()},
        .functions = {live, &live->GetFunctions()},
        .database = {live, &live->GetDatabase()},
        .remoteConfig = {live, &live->GetRemoteConfig()},
        .messaging = {live, &live->GetMessaging()},
        .analytics = {live, &live->GetAnalytics()},
        .crashReporter = {live, &live->GetCrashReporter()},
        .checkDependencies = [live] { return live->CheckAndFixDependenciesAsync(); }};
    // The hook receives a fully filled set, so any client it leaves alone still reaches the live
    // backend.
    m_options.replaceClients(clients);
    return std::make_shared<Backend::App>("default", std::move(clients));
}

// Points at a loopback port instead of the emulator and keeps its data in a separate folder, so it
// does not touch the app's stored state. The connect timeout is 500 ms to keep tests short. Needs
// a running runtime for the queue.
std::shared_ptr<Backend::App> TestWorld::OfflineApp() const {
    return Backend::App::Create({.baseUrl = "http://127.0.0.1:9",
                                 .dataDir = m_root->Path() / "offline",
                                 .mainQueue = m_runtime->queue(),
                                 .connectTimeout = std::chrono::milliseconds(500)});
}

fs::path TestWorld::EmulatorDataDir() const {
    return m_root->Path() / "emulator";
}

fs::path TestWorld::DataDir() const {
    return m_root->Path() / "data";
}

// The folder the simulated device assigns to the hub package. MixedBackend and SignInEarlier both
// keep backend data below it, which is how they share a session.
fs::path TestWorld::AppFolder() const {
    return Plugins::SimulatedDevice(m_deviceDir).AppDataDir(Plugins::SimulatedDevice::kHubPackage);
}

void TestWorld::StartBare() {
    m_clock = std::make_shared<Engine::ManualClock>();
    m_runtime = std::make_unique<Engine::Runtime>(
        m_clock, Engine::RuntimeOptions{.contentDir = m_contentDir});
    RegisterAppComponents(Engine::ComponentRegistry::Global());
    fs::create_directories(DataDir());
    const Engine::DeviceKit bare{.device = m_fakeDevice,
                                 .os = m_fakeOs,
                                 .dataFolder = std::make_shared<Engine::DataFolder>(DataDir()),
                                 .localization = m_localization};
    // Held in a member because the kit has to stay in force for the runtime's whole life; Stop
    // resets the runtime first.
    m_bareServices = std::make_unique<Engine::ScopedDeviceKit>(bare);
    Engine::ProvideDeviceKit(*m_runtime, bare);
    if (m_options.backend) m_runtime->Provide<Backend::App>(m_options.backend);
    m_fakes.services->backend = m_options.backend;
    // Reads the option at each call, so a changed date takes effect without a restart. It captures
    // this, so the world must stay at its address while the runtime lives.
    m_fakes.services->localDate = [this] { return m_options.today; };
    // m_fakes is not rebuilt per start: counts and lists recorded before a Restart carry on into
    // the next run.
    m_fakes.ProvideTo(*m_runtime);
    // Both hooks run before the scene loads, so its components already find the adjusted services.
    if (m_options.adjustServices) m_options.adjustServices(*m_fakes.services);
    if (m_options.provide) m_options.provide(*m_runtime);
    if (!m_options.sceneFile.empty()) {
        // An absolute path is used as it is; a relative one is looked up in the test data folder.
        const fs::path file = m_options.sceneFile.is_absolute()
                                  ? m_options.sceneFile
                                  : fs::path(VANTOR_TEST_WORLD_DATA_DIR) / m_options.sceneFile;
        m_runtime->LoadSceneFile(file, 0);
        m_runtime->Tick();
    }
}

// Does nothing while a runtime exists, and m_runs counts just the real starts. The runtime comes
// first because ConfigureApp and MixedBackend use it; translations and hooks follow, then the
// scene, then one frame.
void TestWorld::Start() {
    if (m_runtime) return;
    ++m_runs;
    if (m_options.bare) return StartBare();
    m_clock = std::make_shared<Engine::ManualClock>();
    m_runtime = std::make_unique<Engine::Runtime>(
        m_clock, Engine::RuntimeOptions{.contentDir = m_contentDir});
    RegisterAppComponents(Engine::ComponentRegistry::Global());

    AppBootstrapOptions boot;
    boot.contentDir = m_contentDir;
    boot.deviceDir = m_deviceDir;
    boot.backendUrl = AppBackendUrl();
    boot.device = {.platform = m_options.platform,
                   .localeTag = m_options.localeTag,
                   .screen = m_options.screen,
                   .launchUrl = m_options.launchUrl};
    boot.localDate = [this] { return m_options.today; };
    if (m_options.replaceClients) boot.backend = MixedBackend();
    m_host = ConfigureApp(*m_runtime, boot);
    UseTranslations();
    if (m_options.adjustServices) m_options.adjustServices(*m_host.services);
    if (m_options.provide) m_options.provide(*m_runtime);

    if (!m_options.sceneFile.empty()) {
        const fs::path file = m_options.sceneFile.is_absolute()
                                  ? m_options.sceneFile
                                  : fs::path(VANTOR_TEST_WORLD_DATA_DIR) / m_options.sceneFile;
        m_runtime->LoadSceneFile(file, 0);
    } else {
        m_runtime->LoadScene(0);
    }
    m_runtime->Tick();
}

void TestWorld::Stop() {
    if (!m_runtime) return;
    if (m_options.bare) {
        m_runtime.reset();
        m_bareServices.reset();
        return;
    }
    // Lets go of the host's references first, then shuts the app down while the runtime still
    // exists, and destroys the runtime last.
    m_host = AppHost{};
    ShutdownApp();
    m_runtime.reset();
}

// Gives a new runtime and a new clock over the same device folder and emulator, so saved state is
// there for the second run.
void TestWorld::Restart() {
    Stop();
    Start();
}

bool TestWorld::TickUntil(const std::function<bool()>& done, int maxFrames, double realSeconds,
                          double dt) {
    return PumpFrames(*m_runtime, *m_clock, done,
                      {.maxFrames = maxFrames, .realSeconds = realSeconds, .dt = dt});
}

void TestWorld::TickFrames(int frames, double dt) {
    RunFrames(*m_runtime, *m_clock, frames, dt);
}

Engine::SettingsStore& TestWorld::settings() {
    return *m_runtime->Find<Engine::SettingsStore>();
}

// Leaves a signed-in session in the app's data folder for the next Start to find. A temporary
// backend app asks for the link mail, the link is read from the emulator's mailbox, and the
// sign-in uses it. Call it before Start or after Stop; otherwise it returns false.
bool TestWorld::SignInEarlier(const std::string& email, std::string* error) {
    const auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (m_runtime) return fail("the app is running");
    // Applies to each of the two waits separately, so the call can block for about 20 seconds.
    constexpr std::chrono::seconds kBound{10};
    const auto queue = std::make_shared<Engine::MainThreadQueue>();
    // Uses the emulator even when backendUrl is set, because the mail is read back from m_server.
    const auto app = Backend::App::Create(
        {.baseUrl = m_server.BaseUrl(), .dataDir = AppFolder() / "data", .mainQueue = queue});
    const auto sent =
        app->GetFunctions().CallAsync("sendLinkEmail", nlohmann::json{{"email", email}});
    if (!sent.WaitFor(kBound) || !sent.IsCompletedSuccessfully())
        return fail("sendLinkEmail: " + sent.Error());
    const auto mail = m_server.LatestMail(email);
    if (!mail) return fail("no sign-in mail for " + email);
    const auto signedIn = app->GetAuth().SignInWithEmailLinkAsync(email, mail->link);
    if (!signedIn.WaitFor(kBound) || !signedIn.IsCompletedSuccessfully())
        return fail("sign-in: " + signedIn.Error());
    return true;
}

void TestWorld::SetRemoteConfig(const std::string& key, const std::string& value) {
    m_server.SetConfig(key, value);
}

// Also null when the app is not running, so it can be called between Stop and Start.
Engine::GameObject* TestWorld::FindObject(std::string_view nameOrPath) const {
    return m_runtime ? m_runtime->FindObject(nameOrPath) : nullptr;
}

std::vector<Emulator::AnalyticsRecord> TestWorld::Records(const std::string& kind,
                                                          const std::string& name) const {
    std::vector<Emulator::AnalyticsRecord> out;
    for (auto& record : m_server.Analytics(name))
        if (record.kind == kind) out.push_back(std::move(record));
    return out;
}

std::vector<Emulator::AnalyticsRecord> TestWorld::Events(const std::string& name) const {
    return Records("event", name);
}

std::vector<Emulator::AnalyticsRecord> TestWorld::UserProperties(const std::string& name) const {
    return Records("userProperty", name);
}

std::vector<Emulator::AnalyticsRecord> TestWorld::ScreenViews() const {
    return Records("screen", {});
}

// The count is a total, not an increase: with one matching record already present, waiting for
// another takes a count of 2, and a count of 1 is met at once.
bool TestWorld::WaitForAnalytics(const std::string& kind, const std::string& name, size_t count) {
    return TickUntil([&] { return Records(kind, name).size() >= count; });
}

std::vector<Emulator::Mail> TestWorld::Mails(const std::string& email) const {
    return m_server.Mails(email);
}

// Returns the first parameter with that name, or null. The pointer leads into the record, so keep
// the record alive: one taken from a temporary Events() result dangles after the statement.
const Emulator::EventParam* TestWorld::Param(const Emulator::AnalyticsRecord& record,
                                             const std::string& name) {
    for (const auto& p : record.params)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace Vantor::Testing
