// The real hub scene on a simulated device against the backend emulator, which serves the sample
// catalogue as the remote "vozedo_index": building from remote config, the try-again popup and its
// retry, deep links and push links, and the version check with its native alerts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/catalogue/CarouselContainer.h"
#include "app/catalogue/HubServices.h"
#include "app/catalogue/featureSetup.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/GamePageComponents.h"
#include "app/gamepage/screenGame.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/services/Services.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/UiComponents.h"
#include "platform/engine/video/VideoPlayer.h"
#include "tests/app/support/TestWorld.h"

namespace Vantor {
namespace {

using Testing::TestWorld;
using Testing::TestWorldOptions;

constexpr const char* kStoreVersion = "1.4.2";  // content/settings/app.json
constexpr const char* kStoreUrl = "https://store.vantor.example/hub";

// The app started on scene 0, then taken to the hub scene once start-up has settled.
class HubArrival {
  public:
    explicit HubArrival(std::map<std::string, std::string> config = {}) : world(Options()) {
        servedIndex = world.emulator().Config()[hubScreen::kIndexKey];
        for (const auto& [key, value] : config) world.SetRemoteConfig(key, value);
        world.Start();
        RegisterCatalogueComponents();
        RegisterGamePageComponents();
        Engine::RegisterUiComponents();
        Engine::RegisterVideoComponents();
        // The desktop device and OS: the app's own when its bootstrap installed them.
        if (!Engine::Services::Current().device) {
            desktop = Engine::Services::CreateDesktop({.deviceFolder = world.deviceDir() / "hub"});
            services.emplace(desktop->services);
        }
        device =
            std::dynamic_pointer_cast<Engine::DesktopDevice>(Engine::Services::Current().device);
        os = std::dynamic_pointer_cast<Engine::DesktopOsServices>(Engine::Services::Current().os);
    }

    static TestWorldOptions Options() {
        TestWorldOptions options;
        options.startImmediately = false;
        return options;
    }

    // Start-up settled (backend ready, remote config fetched); then the hub scene.
    bool Arrive() {
        const bool settled = world.TickUntil([] {
            auto* system = zirivaDadoSystem::Instance();
            return system && system->IsInit() && system->m_remoteConfigCompleted;
        });
        if (!settled || !world.runtime().LoadScene(1)) return false;
        return world.TickUntil([this] { return Built() || PopupShown(); });
    }

    hubScreen* hub() const { return hubScreen::Instance(); }
    bool Built() const { return hub() && hub()->GetInit(); }
    popupInfoScreen* popup() const { return hub() ? hub()->tryAgainFetchPopup.Get() : nullptr; }
    bool PopupShown() const { return popup() && popup()->gameObject().activeInHierarchy(); }
    screenGame* Page(bool portrait) const {
        return portrait ? hub()->screenGameTemplatePortrait.Get()
                        : hub()->screenGameTemplateLandscape.Get();
    }
    bool Logged(const std::string& text) { return world.log().Contains(text); }
    std::string ContentBase() { return world.emulator().BaseUrl() + "/content"; }

    TestWorld world;
    // The sample index as the emulator serves it from content/catalogue.
    std::string servedIndex;
    std::optional<Engine::Services::Desktop> desktop;
    std::optional<Engine::ScopedServices> services;
    std::shared_ptr<Engine::DesktopDevice> device;
    std::shared_ptr<Engine::DesktopOsServices> os;
};

TEST(HubScene, BuildsFromTheServedIndexWithFourFeatureItemsAndItsCarousels) {
    HubArrival app;
    ASSERT_TRUE(app.Arrive());
    ASSERT_TRUE(app.Built());
    EXPECT_TRUE(app.Logged("ok : 1"));
    EXPECT_FALSE(app.PopupShown());

    // Five featurings in the sample index: four items and a dot per item.
    auto* first = app.hub()->featureObject.Get();
    ASSERT_NE(first, nullptr);
    auto* strip = first->gameObject().parent();
    ASSERT_EQ(strip->childCount(), 4u);
    EXPECT_EQ(strip->GetChild(3)->name(), "4");
    EXPECT_EQ(app.hub()->navigationDotObject->parent()->childCount(), 4u);
    EXPECT_EQ(first->GetGameId(), "skyfarm");

    // Media addresses name the emulator's own content address, and the icon arrives from it.
    auto* icon = first->icon.Get();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->url, app.ContentBase() + "/media/catalogue/icons/SkyFarm.png");
    auto* raw = icon->gameObject().GetComponent<Engine::RawImage>();
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(
        app.world.TickUntil([&] { return icon->texture() && raw->texture == icon->texture(); }));
    EXPECT_GT(raw->texture->width, 2);

    auto* rows = app.hub()->m_carouselContainer.Get();
    ASSERT_NE(rows, nullptr);
    EXPECT_GE(rows->m_carouselParent->childCount(), 4u)
        << "three released carousels, one coming soon";
    EXPECT_TRUE(app.hub()->hubPanel->activeSelf());
}

class MissingIndex : public ::testing::TestWithParam<std::string> {};

TEST_P(MissingIndex, ShowsTheTryAgainPopupAndARetryBuildsOnceTheIndexIsServed) {
    HubArrival app({{hubScreen::kIndexKey, GetParam()}});
    ASSERT_TRUE(app.Arrive());
    EXPECT_FALSE(app.Built());
    ASSERT_TRUE(app.PopupShown());

    // A deep link to a game waits for the index.
    app.device->OpenDeepLink("zirivadado://game?id=GemRush");
    ASSERT_TRUE(
        app.world.TickUntil([&] { return app.Logged("Cannot process DeepLink right now!"); }));
    EXPECT_EQ(app.hub()->QueuedDeepLinks().size(), 1u);

    // A retry that still brings nothing shows the popup again.
    app.popup()->OkAction();
    EXPECT_TRUE(app.hub()->loadingScreen->activeSelf()) << "the overlay covers the fetch";
    ASSERT_TRUE(app.world.TickUntil([&] { return !app.hub()->loadingScreen->activeSelf(); }));
    EXPECT_FALSE(app.Built());
    EXPECT_TRUE(app.PopupShown());

    app.world.SetRemoteConfig(hubScreen::kIndexKey, app.servedIndex);
    app.popup()->OkAction();
    ASSERT_TRUE(app.world.TickUntil([&] { return app.Built(); }));
    EXPECT_FALSE(app.PopupShown());
    EXPECT_FALSE(app.hub()->loadingScreen->activeSelf());
    // The waiting link opens its game once the hub is built.
    EXPECT_TRUE(app.world.TickUntil([&] { return app.Page(true)->gameObject().activeSelf(); }));
    EXPECT_EQ(app.Page(true)->gameName, "GemRush");
}

INSTANTIATE_TEST_SUITE_P(Values, MissingIndex,
                         ::testing::Values(std::string(""), std::string("{\"games\": [ broken")));

}  // namespace
}  // namespace Vantor
