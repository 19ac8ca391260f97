// The cross-promotion interstitial in the simulator: the placement page is fetched from the
// emulator and rendered with a real HTML engine, and its "open" and "close" links reach the
// library as the web view's messages.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/liveops/LiveopsMessaging.h"
#include "emulator/Server.h"
#include "platform/engine/core/Clock.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DesktopOsActions.h"
#include "platform/engine/services/SettingsStore.h"
#include "platform/engine/services/TemporaryFolder.h"
#include "runner/sim/Display.h"
#include "runner/sim/HtmlWebView.h"
#include "runner/sim/Simulator.h"

namespace Vantor::Runner::Testing {
namespace {

using namespace Vantor::Dadadez::Messaging;

// An empty component, there only to give LiveopsMessaging a host attached to an object in the
// runtime.
class Host final : public Engine::Component {};

// A whole app around one web view: an emulator serving the pages, a headless simulator showing
// them and the messaging library asking for them. Each test builds its own, so no request counts
// or clicks carry over.
struct InterstitialWorld {
    explicit InterstitialWorld(int width = 540, int height = 960)
        : runtime{engineClock,
                  {.contentDir = VANTOR_CONTENT_DIR,
                   .screenSize = {static_cast<float>(width), static_cast<float>(height)}}} {
        // The emulator starts first because placement pages are fetched from it. Failures here use
        // EXPECT, since gtest's fatal assertions can't be used in a constructor.
        Emulator::Options emulatorOptions;
        emulatorOptions.dataDir = folder.Path() / "emulator";
        emulatorOptions.contentDir = VANTOR_CONTENT_DIR;
        const auto started = server.Start(emulatorOptions);
        EXPECT_TRUE(started.ok) << started.error;

        SimulatorOptions options;
        options.headless = true;
        options.paceFrames = false;
        options.width = width;
        options.height = height;
        options.screenshotDir = std::filesystem::path(VANTOR_SCREENSHOT_DIR);
        SimulatorHost simHost;
        // The simulator and the messaging environment share this one object. A web view the
        // library creates through env.os is thereby the one the simulator draws and sends taps to.
        simHost.webViews = os;
        simulator = std::make_unique<Simulator>(options, simHost);
        EXPECT_TRUE(simulator->Attach(runtime)) << simulator->error();

        MessagingEnvironment env;
        env.clock = clock;
        env.settings = std::make_shared<Engine::SettingsStore>(folder.Path() / "settings.json");
        env.persistentDataPath = (folder.Path() / "data").string();
        env.os = os;
        env.isAppInstalled = [](const std::string&) { return false; };
        // The library's time is set by hand, so results don't depend on the day the test runs. The
        // environment holds the same shared clock and sees this value.
        clock->utcNow = 1'750'000'000;
        host = runtime.CreateObject("NetworkEffects")->AddComponent<Host>();
        messaging = std::make_unique<LiveopsMessaging>(host, env);
        auto standing = std::make_shared<RichInboxFetchOptions>(30.0f);
        standing->SetGetVendorId([] { return std::string("vendor-1"); });
        // Each click is flattened to "campaign game placement", which lets a test compare the
        // whole list at once. The callback writes to this world's clicks, so it must not be called
        // after that vector is gone.
        standing->SetSendCrossPromoClickAnalytic(
            [this](const std::string& campaign, const std::string& game, const std::string&,
                   const std::string& placement,
                   int) { clicks.push_back(campaign + " " + game + " " + placement); });
        messaging->SetOptions(standing);
    }
    // The order matters. Messaging goes first, while the simulator, the runtime and the clicks its
    // callback writes to still exist; left to member order, clicks would be destroyed before it.
    // The server stops before its data folder is destroyed.
    ~InterstitialWorld() {
        messaging.reset();
        simulator.reset();
        server.Stop();
    }

    std::string Placements() const { return server.Config().at("zad_placements"); }

    // Presses and releases at the centre of the first argument's element, as a finger would. If
    // nothing matches, the ASSERT leaves only this helper: the test itself carries on with the
    // failure recorded.
    void Tap(const std::string& selector) {
        const auto at = simulator->webView()->CenterOf(selector);
        ASSERT_TRUE(at) << selector;
        simulator->webView()->PointerDown(at->first, at->second);
        simulator->webView()->PointerUp(at->first, at->second);
        simulator->Frame();  // the message reaches the app on the next frame
        simulator->Frame();
    }

    // Declared first so that it is destroyed last, after everything that keeps files in it.
    Engine::TemporaryFolder folder{"vantor-webview"};
    Emulator::Server server;
    // Must stay above runtime: members are initialised in declaration order, and the runtime's
    // initialiser uses this clock.
    std::shared_ptr<Engine::ManualClock> engineClock = std::make_shared<Engine::ManualClock>();
    Engine::Runtime runtime{engineClock,
                            {.contentDir = VANTOR_CONTENT_DIR, .screenSize = {540, 960}}};
    std::shared_ptr<Engine::DesktopOsActions> os = std::make_shared<Engine::DesktopOsActions>();
    std::shared_ptr<ManualMessagingClock> clock = std::make_shared<ManualMessagingClock>();
    std::unique_ptr<Simulator> simulator;
    Host* host = nullptr;
    std::unique_ptr<LiveopsMessaging> messaging;
    std::vector<std::string> clicks;
};

// Counts pixels with red, green or blue below 200; alpha is ignored. Near-white such as
// (210,210,210) is not counted, while (255,255,190) is.
int CountNonWhite(const Display& display) {
    int w = 0, h = 0;
    const auto pixels = display.ReadPixels(w, h);
    int count = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i] < 200 || pixels[i + 1] < 200 || pixels[i + 2] < 200) ++count;
    return count;
}

TEST(InterstitialInSimulator, RendersThePlacementPageAndItsLinksAreMessages) {
    InterstitialWorld world;
    ASSERT_TRUE(world.messaging->ShowPlacement("hub_open", [&] { return world.Placements(); }));
    // The flag is already set when ShowPlacement returns, before a frame has drawn the page.
    EXPECT_TRUE(world.messaging->m_isAdShowing);
    ASSERT_TRUE(world.simulator->Frame());
    ASSERT_TRUE(world.simulator->Frame());

    auto* page = world.simulator->webView();
    ASSERT_TRUE(page->IsShowing());
    // Only the start is compared, which leaves the value of param open.
    EXPECT_TRUE(page->PageUrl().starts_with(world.server.BaseUrl() +
                                            "/content/liveops/pages/skyfarm.html?param="))
        << page->PageUrl();
    EXPECT_EQ(page->PageTitle(), "SkyFarm");
    EXPECT_TRUE(page->IsTextDrawn("clouds."));
    EXPECT_TRUE(page->IsTextDrawn("Play"));
    // The dark page covers the screen: most pixels are not white.
    const int width = world.simulator->display()->width();
    const int height = world.simulator->display()->height();
    // For the default 540x960 screen more than 259,200 pixels must be dark or coloured, which a
    // blank white page would fail.
    EXPECT_GT(CountNonWhite(*world.simulator->display()), width * height / 2);
    std::string error;
    ASSERT_TRUE(world.simulator->display()->SavePng(std::filesystem::path(VANTOR_SCREENSHOT_DIR) /
                                                    "liveops-placement-skyfarm.png"))
        << world.simulator->display()->error();

    world.Tap(".play");
    // The campaign and the placement are both "hub_open" here, so the name appears on either side
    // of the game.
    EXPECT_EQ(world.clicks, std::vector<std::string>{"hub_open skyfarm hub_open"});
    const auto opened = world.os->OpenedUrls();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("gamePromoted=skyfarm"), std::string::npos);
    EXPECT_NE(opened[0].find("vendorId=vendor-1"), std::string::npos);
    EXPECT_TRUE(world.messaging->m_isAdShowing);  // the page stays after "open"

    // The other link closes the page. The library's flag drops within Tap's own frames; the view
    // is checked after one more, and must then be gone from the OS object's list, not merely
    // hidden.
    world.Tap(".later");
    EXPECT_FALSE(world.messaging->m_isAdShowing);
    world.simulator->Frame();
    EXPECT_FALSE(page->IsShowing());
    EXPECT_TRUE(world.os->WebViews().empty());
}

TEST(InterstitialInSimulator, EveryPageFitsPhonesAndTabletsInBothOrientations) {
    struct Screen {
        const char* name;
        int width;
        int height;
    };
    const Screen screens[] = {{"phone", 540, 960},
                              {"phone-landscape", 960, 540},
                              {"tablet", 768, 1024},
                              {"tablet-landscape", 1024, 768}};
    for (const auto& screen : screens) {
        for (const char* placement : {"hub_open", "game_page_exit"}) {
            // A new world for each of the eight pairs, so the request count behind game_page_exit
            // starts from zero every time.
            InterstitialWorld world(screen.width, screen.height);
            // game_page_exit shows on every third request.
            bool shown = false;
            // Stops at the first success: game_page_exit needs the third try, i = 2, and a
            // placement that shows at once uses one.
            for (int i = 0; i < 3 && !shown; ++i)
                shown =
                    world.messaging->ShowPlacement(placement, [&] { return world.Placements(); });
            ASSERT_TRUE(shown) << placement;
            world.simulator->Frame();
            world.simulator->Frame();
            auto* page = world.simulator->webView();
            ASSERT_TRUE(page->IsShowing()) << placement << " " << screen.name;
            // Both ways to close and the play link must have their centres strictly inside the
            // screen, or a user could be stuck on the page.
            for (const char* selector : {".close a", ".play", ".later"}) {
                const auto at = page->CenterOf(selector);
                ASSERT_TRUE(at) << selector;
                EXPECT_GT(at->first, 0) << placement << " " << screen.name << " " << selector;
                EXPECT_LT(at->first, screen.width)
                    << placement << " " << screen.name << " " << selector;
                EXPECT_GT(at->second, 0) << placement << " " << screen.name << " " << selector;
                EXPECT_LT(at->second, screen.height)
                    << placement << " " << screen.name << " " << selector;
            }
            world.simulator->display()->SavePng(
                std::filesystem::path(VANTOR_SCREENSHOT_DIR) /
                (std::string("liveops-") + placement + "-" + screen.name + ".png"));
        }
    }
}

TEST(InterstitialInSimulator, APageThatDoesNotLoadIsReportedAndClosed) {
    InterstitialWorld world;
    std::vector<std::string> errors;
    auto options = std::make_shared<RichInboxFetchOptions>(30.0f);
    // Errors are collected as "placement: error", so the check below can tie the message to "gone"
    // without fixing its wording.
    options->SetSendCrossPromoErrorAnalytic(
        [&](const std::string& error, const std::string&, const std::string&, const std::string&,
            const std::string& placement, int) { errors.push_back(placement + ": " + error); });
    world.messaging->SetOptions(options);
    // A hand-written configuration with no conditions, so nothing holds the placement back. The
    // server's address is joined in at run time, and the page it names does not exist.
    const std::string missing =
        R"({"version": 1, "placements": [{"id": "gone", "conditions": [],
        "content": [{"url": ")" +
        world.server.BaseUrl() +
        R"(/content/liveops/pages/missing.html", "click_url": "", "type": "interstitial"}]}]})";
    // Still true: the request is accepted, and the load failure is only checked after the frames
    // that follow.
    ASSERT_TRUE(world.messaging->ShowPlacement("gone", [&] { return missing; }));
    world.simulator->Frame();
    world.simulator->Frame();
    world.simulator->Frame();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("gone: ")) << errors[0];
    // A failed load must clear the flag too, or the library would go on believing an ad is on
    // screen.
    EXPECT_FALSE(world.messaging->m_isAdShowing);
}

TEST(InterstitialInSimulator, AHugePageIsRefusedNotDrawn) {
    // The text is small, 12 + 6000 * 5 = 30,012 characters, but the unclosed tags nest 6,000
    // levels deep. It is the depth of the tree that makes this page huge.
    std::string deep = "<html><body>";
    for (int i = 0; i < 6000; ++i) deep += "<div>";
    auto os = std::make_shared<Engine::DesktopOsActions>();
    // The view gets its page from this callback rather than the network: it ignores the address,
    // fills in the body and returns true for success. The failure must therefore come from the
    // page itself.
    HtmlWebView view(os, {}, [&](const std::string&, std::string& body, std::string&) {
        body = deep;
        return true;
    });
    auto created = os->CreateWebView({});
    std::vector<std::string> failures;
    const auto watching =
        created->LoadFailed.Add([&](const std::string& e) { failures.push_back(e); });
    created->Load("http://h/deep.html");
    created->Show();
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>()};
    HeadlessDisplay display(200, 300);
    // Draw reports the refusal by returning false; the app learns of it through LoadFailed, which
    // is checked after a Tick.
    EXPECT_FALSE(view.Draw(display.renderer(), 200, 300));
    runtime.Tick();
    EXPECT_EQ(failures, std::vector<std::string>{"the page is too large to show"});
}

TEST(HtmlWebViewUrls, RelativeLinksJoinThePagesAddress) {
    // The base has a port, three folders and a query, so each case below shows which of these
    // parts survive.
    const std::string base = "http://h:1/content/liveops/pages/skyfarm.html?param=5";
    // The file name and the query are both replaced; the folder stays.
    EXPECT_EQ(HtmlWebView::ResolveUrl(base, "promo.css"),
              "http://h:1/content/liveops/pages/promo.css");
    EXPECT_EQ(HtmlWebView::ResolveUrl(base, "../images/a.png"),
              "http://h:1/content/liveops/images/a.png");
    // A leading slash keeps only the scheme, host and port.
    EXPECT_EQ(HtmlWebView::ResolveUrl(base, "/x?y=1"), "http://h:1/x?y=1");
    // An address with its own scheme is returned unchanged, which lets the page's message links
    // through intact.
    EXPECT_EQ(HtmlWebView::ResolveUrl(base, "vantorweb://close"), "vantorweb://close");
    // Five steps up from three folders stop at the root; the extra ones are dropped.
    EXPECT_EQ(HtmlWebView::ResolveUrl(base, "../../../../../etc"), "http://h:1/etc");
    // Two slashes name a new host, so only the scheme is taken from the base and port 1 is not
    // carried over.
    EXPECT_EQ(HtmlWebView::ResolveUrl(base, "//other/p"), "http://other/p");
}

}  // namespace
}  // namespace Vantor::Runner::Testing
