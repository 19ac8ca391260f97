// What a returning user sees when the backend misbehaves at start-up, and what survives a device
// that cannot write. Each fault keeps the app responsive (no hang, no crash), keeps what was
// stored, and shows the screens the app promises: the hub with its try-again popup in the
// user's language when the catalogue cannot be had.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <csignal>
#include <fstream>
#include <vector>

#include "app/catalogue/hubScreen.h"
#include "app/core/mainMenu.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/signin/landingScreen.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/services/SettingsStore.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "platform/engine/ui/Button.h"
#include "tests/app/navigation/NavigationWorld.h"
#include "tests/support/LoopbackServer.h"

namespace Vantor::Testing {
namespace {

using Engine::SettingsStore;

struct BackendFault {
    const char* name;
    // How every request is answered; empty: nothing listens at the backend's address.
    LoopbackServer::Handler answer;
};

void Answer(HttpResponse& response, int status, std::string body) {
    response.status = status;
    response.SetContent(std::move(body), "application/json");
}

const BackendFault kBackendFaults[] = {
    {"Down", {}},
    {"ServerErrors",
     [](const HttpRequest&, HttpResponse& r) { Answer(r, 500, "Internal Server Error"); }},
    {"ErrorsOfTheWrongShape",
     [](const HttpRequest&, HttpResponse& r) {
         Answer(r, 400, R"({"error":{"code":5,"message":{}}})");
     }},
    {"TruncatedBodies",
     [](const HttpRequest&, HttpResponse& r) { Answer(r, 200, R"({"values":{"zuza_in)"); }},
    {"NulThenGarbage",
     [](const HttpRequest&, HttpResponse& r) {
         Answer(r, 200, std::string(R"({"values":{}})") + '\0' + "garbage");
     }},
};

class BackendFaultTest : public ::testing::TestWithParam<BackendFault> {};

// Where the app is, for a failure message.
std::string Where(TestWorld& world) {
    std::string out = InHub(world) ? "in the hub" : "in the sign-in scene";
    if (auto* menu = mainMenu::Instance()) {
        if (Shown(menu->LandingScreen())) out += ", landing shown";
        if (Shown(menu->loadingScreen.Get())) out += ", loading shown";
    }
    const auto lines = world.log().Lines();
    for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
        out += "\n  " + lines[i].text.substr(0, 160);
    return out;
}

std::string Tree(const std::filesystem::path& root) {
    std::string out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        out += "\n  " + std::filesystem::relative(entry.path(), root).string();
    return out;
}

bool TryAgainShown() {
    auto* hub = hubScreen::Instance();
    return hub && hub->tryAgainFetchPopup &&
           hub->tryAgainFetchPopup->gameObject().activeInHierarchy();
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A returning user whose backend misbehaves from the first request: the dependency check is
// local, so the stored session signs the user in and the hub opens (never a hang, never the
// landing screen); with no catalogue kept from an earlier run it offers the try-again popup in
// the user's language; the stored session is kept for the next run.
TEST_P(BackendFaultTest, ReturningUserKeepsTheSessionAndIsOfferedATryAgain) {
    TestWorld world(NavigationOptions({}));
    SeedDevice(world, {.signedInEarlier = true});
    std::filesystem::path session;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.deviceDir()))
        if (entry.path().filename() == "auth_session.json") session = entry.path();
    ASSERT_FALSE(session.empty()) << "the earlier sign-in left no session";
    const auto sessionBefore = ReadAll(session);
    // The app talks to the fault server instead; with no answer set, to an address where
    // nothing listens any more.
    LoopbackServer fault;
    if (GetParam().answer) {
        fault.Get("(.*)", GetParam().answer);
        fault.Post("(.*)", GetParam().answer);
    }
    fault.Start();
    world.options().backendUrl = fault.BaseUrl();
    if (!GetParam().answer) fault.Stop();

    world.Start();
    ASSERT_TRUE(world.TickUntil([&] { return InHub(world) && TryAgainShown(); }, 20000, 30))
        << Where(world);
    EXPECT_FALSE(Shown(mainMenu::Instance()->LandingScreen()));
    auto& popup = *hubScreen::Instance()->tryAgainFetchPopup;
    EXPECT_EQ(popup.titleText->PlainText(), "No connection");
    EXPECT_EQ(popup.okText->PlainText(), "Try again");
    EXPECT_FALSE(world.log().Contains("STRING_NOT_FOUND"));
    EXPECT_FALSE(world.log().Contains("Missing String"));

    // Trying again while the fault lasts brings the popup back rather than hanging.
    popup.OkAction();
    EXPECT_TRUE(world.TickUntil([&] { return TryAgainShown(); }, 20000, 30)) << Where(world);

    world.Stop();
    EXPECT_EQ(ReadAll(session), sessionBefore) << "the stored session must survive the fault";
    EXPECT_EQ(SettingsStore(world.AppFolder() / "settings.json").LastLoadState(),
              SettingsStore::LoadState::Loaded);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackendFaultTest, ::testing::ValuesIn(kBackendFaults),
                         [](const auto& param) { return std::string(param.param.name); });

// A full disk: writes past a small size fail (EFBIG, the signal ignored) as on a device with no
// space left. The store refuses the save and the last good file stays whole.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(DeviceFault, FullDiskRefusesTheSaveAndKeepsTheLastGoodSettings) {
    Engine::TemporaryFolder folder("fault-disk");
    const auto file = folder.Path() / "settings.json";
    {
        SettingsStore store(file);
        store.SetString("country", "FR");
        ASSERT_TRUE(store.Save());
    }
    SettingsStore store(file);
    store.SetString("country", std::string(64 * 1024, 'x'));
    {
        const FileSizeLimit full(4096);
        EXPECT_FALSE(store.Save());
    }
    EXPECT_EQ(SettingsStore(file).GetString("country"), "FR");
    EXPECT_TRUE(store.Save()) << "space again: the next save goes through";
}

TEST(DeviceFault, UnwritableCacheFoldersStillBuildTheHub) {
    TestWorld world(NavigationOptions({}));
    SeedDevice(world, {.signedInEarlier = true});
    const auto hubBuilt = [&] {
        return InHub(world) && hubScreen::Instance() && hubScreen::Instance()->GetInit();
    };
    world.Start();
    ASSERT_TRUE(world.TickUntil(hubBuilt, 20000, 30));
    world.Stop();
    // The media cache the first run filled becomes a plain file: nothing can be stored there,
    // so every picture and clip is fetched again and shown from memory.
    const auto cache = world.AppFolder() / "data" / "content";
    ASSERT_TRUE(std::filesystem::is_directory(cache)) << Tree(world.AppFolder());
    std::filesystem::remove_all(cache);
    std::ofstream(cache) << "not a folder";
    world.Start();
    ASSERT_TRUE(world.TickUntil(hubBuilt, 20000, 30));
    EXPECT_FALSE(TryAgainShown());
}

TEST(DeviceFault, CorruptSettingsAtLaunchAreKeptAsideAndTheAppStarts) {
    TestWorld world(NavigationOptions({}));
    std::filesystem::create_directories(world.AppFolder());
    std::ofstream(world.AppFolder() / "settings.json") << R"({"format":0,"values":{}})";
    world.Start();
    ASSERT_TRUE(world.TickUntil([&] { return Shown(mainMenu::Instance()->LandingScreen()); }));
    EXPECT_TRUE(std::filesystem::exists(world.AppFolder() / "settings.json.corrupt"));
}

}  // namespace
}  // namespace Vantor::Testing
