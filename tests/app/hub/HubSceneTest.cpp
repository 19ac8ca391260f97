// The real hub scene on a simulated device against the backend emulator, which serves the sample
// catalogue as the remote "vozedo_index": building from remote config, the try-again popup and its
// retry, deep links and push links, and the version check with its native alerts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/catalogue/CarouselContainer.h"
#include "app/catalogue/ProfileButton.h"
#include "app/catalogue/featureSetup.h"
#include "app/catalogue/hubScreen.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/GamePageComponents.h"
#include "app/gamepage/screenGame.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/engine/ui/Toggle.h"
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
    using Config = std::map<std::string, std::string>;
    using IndexEdit = std::function<std::string(const std::string&)>;
    // Options() holds the app back from starting, so remote config can be changed here before
    // world.Start() and the first fetch already sees it. The component types are registered before
    // Arrive loads the hub scene.
    explicit HubArrival(Config config = {}, const IndexEdit& editIndex = {}) : world(Options()) {
        // Read before any override, so this stays the untouched sample even when a test replaces
        // the index; MissingIndex serves it again later.
        servedIndex = world.emulator().Config()[hubScreen::kIndexKey];
        for (const auto& [key, value] : config) world.SetRemoteConfig(key, value);
        // Applied after the plain values, so an edited index wins over one given in config.
        if (editIndex) world.SetRemoteConfig(hubScreen::kIndexKey, editIndex(servedIndex));
        world.Start();
        RegisterCatalogueComponents();
        RegisterGamePageComponents();
        Engine::RegisterUiComponents();
        Engine::RegisterVideoComponents();
        // The desktop device and OS: the app's own, as its host provided them.
        device = std::dynamic_pointer_cast<Engine::DesktopDevice>(
            world.runtime().Share<Engine::Device>());
        os = std::dynamic_pointer_cast<Engine::DesktopOsActions>(
            world.runtime().Share<Engine::OsActions>());
    }

    // Static because the constructor calls it while initialising world. The translations give the
    // alerts fixed texts that the version tests compare with.
    static TestWorldOptions Options() {
        TestWorldOptions options;
        options.startImmediately = false;
        options.translations = {{"UPDATE_NEW_VERSION_TITLE", "Update available"},
                                {"UPDATE_NEW_VERSION_INFO", "A new version is out."},
                                {"UPDATE_NEW_VERSION_ACTION", "Update"},
                                {"VERSION_CHECK_ERROR_TITLE", "Version check failed"},
                                {"VERSION_CHECK_ERROR_INFO", "Versions do not compare."},
                                {"SHOW_ERROR_DIALOG_DEFAULT_ACTION", "Close"}};
        return options;
    }

    // Start-up settled (backend ready, remote config fetched); then the hub scene.
    bool Arrive() {
        // Waiting for remote config as well as for the system means the hub scene starts with the
        // values the test set.
        const bool settled = world.TickUntil([] {
            auto* system = zirivaDadoSystem::Instance();
            return system && system->IsInit() && system->m_remoteConfigCompleted;
        });
        if (!settled || !world.runtime().LoadScene(1)) return false;
        // Either outcome ends the wait, so a true result does not mean that the hub was built.
        // Tests that need the catalogue also assert Built().
        return world.TickUntil([this] { return Built() || PopupShown(); });
    }

    // Null until the hub scene is loaded. Built() and popup() allow for that.
    hubScreen* hub() const { return hubScreen::Instance(); }
    bool Built() const { return hub() && hub()->GetInit(); }
    popupInfoScreen* popup() const { return hub() ? hub()->tryAgainFetchPopup.Get() : nullptr; }
    bool PopupShown() const { return popup() && popup()->gameObject().activeInHierarchy(); }
    // Uses the hub without a null check, so call it after Arrive() has succeeded. There is one
    // page per orientation, and games of the same orientation reuse it.
    screenGame* Page(bool portrait) const {
        return portrait ? hub()->screenGameTemplatePortrait.Get()
                        : hub()->screenGameTemplateLandscape.Get();
    }
    // Searches everything logged since the last Clear(), so an older line can satisfy a later
    // check unless the log is cleared in between.
    bool Logged(const std::string& text) { return world.log().Contains(text); }
    std::string ContentBase() { return world.emulator().BaseUrl() + "/content"; }

    TestWorld world;
    // The sample index as the emulator serves it from content/catalogue.
    std::string servedIndex;
    // These casts give null if the host provides another implementation than the desktop one.
    std::shared_ptr<Engine::DesktopDevice> device;
    std::shared_ptr<Engine::DesktopOsActions> os;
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
    // The template object is itself the first item, so its parent is the strip holding the items.
    auto* strip = first->gameObject().parent();
    ASSERT_EQ(strip->childCount(), 4u);
    // Names count from 1 and indexes from 0, so the child at index 3 is called "4".
    EXPECT_EQ(strip->GetChild(3)->name(), "4");
    EXPECT_EQ(app.hub()->navigationDotObject->parent()->childCount(), 4u);
    EXPECT_EQ(first->GetGameId(), "skyfarm");

    // Media addresses name the emulator's own content address, and the icon arrives from it.
    auto* icon = first->icon.Get();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->url, app.ContentBase() + "/media/catalogue/icons/SkyFarm.png");
    auto* raw = icon->gameObject().GetComponent<Engine::RawImage>();
    ASSERT_NE(raw, nullptr);
    // The picture is fetched while frames run. The wait ends when the icon has its texture and the
    // image component shows that same one.
    EXPECT_TRUE(
        app.world.TickUntil([&] { return icon->texture() && raw->texture == icon->texture(); }));
    EXPECT_GT(raw->texture->width, 2);

    auto* rows = app.hub()->m_carouselContainer.Get();
    ASSERT_NE(rows, nullptr);
    EXPECT_GE(rows->m_carouselParent->childCount(), 4u)
        << "three released carousels, one coming soon";
    EXPECT_TRUE(app.hub()->hubPanel->activeSelf());
}

TEST(HubScene, FeatureItemsOpenTheirGameAndTheStripLightsTheDotOfTheItemShown) {
    HubArrival app;
    ASSERT_TRUE(app.Arrive());
    auto* first = app.hub()->featureObject.Get();
    ASSERT_NE(first, nullptr);
    auto* strip = first->gameObject().parent();
    auto* dots = app.hub()->navigationDotObject->parent();
    auto* snap = first->gameObject().GetComponentInParent<Engine::ScrollSnap>();
    ASSERT_NE(snap, nullptr);
    ASSERT_EQ(snap->toggles.size(), 4u) << "every dot, copies included, belongs to the strip";

    // The third item: its button opens its own game; its dot is the one lit.
    auto* third = strip->GetChild(2)->GetComponent<featureSetup>();
    ASSERT_NE(third, nullptr);
    // Panel indexes start at 0, so 2 is the third item.
    snap->GoToPanel(2, false);
    app.world.TickFrames(2);
    // Each dot is compared with i == 2, which checks that the third is lit and also that the
    // others are off.
    for (size_t i = 0; i < dots->childCount(); ++i)
        EXPECT_EQ(dots->GetChild(i)->GetComponent<Engine::Toggle>()->isOn(), i == 2) << i;

    third->gameObject().GetComponent<Engine::Button>()->onClick.Invoke();
    // The page depends on the game's orientation, so the game is looked up by the item's own id
    // instead of assuming portrait or landscape.
    const Game* game = app.hub()->GetIndex().FindGame(third->GetGameId());
    ASSERT_NE(game, nullptr);
    auto* page = app.Page(game->portrait);
    ASSERT_TRUE(app.world.TickUntil([&] { return page->gameObject().activeSelf(); }, 10));
    EXPECT_EQ(page->gameName, game->gameNameInternal.value_or(""));
}

// Stands in for the social screens' profile button.
class CountingProfileButton final : public Engine::Component, public ProfileButton {
  public:
    static void Describe(Engine::FieldSet<CountingProfileButton>&) {}
    // Keeps the flag of each call, so one comparison checks both how often the hub refreshed the
    // button and with what value.
    void SetActiveButton(bool force) override { calls.push_back(force); }
    std::vector<bool> calls;
};

TEST(HubScene, OpeningAGameAndUnpausingTheHubRefreshTheProfileButton) {
    HubArrival app;
    ASSERT_TRUE(app.Arrive());
    auto* object = app.world.runtime().CreateObject("hubProfileButton");
    auto* button = object->AddComponent<CountingProfileButton>();
    // The hub is given the object, not the component, and has to reach the button on it without
    // knowing this test's class.
    app.hub()->hubProfileButton = object;

    ASSERT_TRUE(app.hub()->OpenGame("skyfarm", false));
    // A single refresh, not forced.
    EXPECT_EQ(button->calls, std::vector<bool>{false});
    auto* system = zirivaDadoSystem::Instance();
    ASSERT_TRUE(system && system->unpauseGameInteraction);
    // Called directly, as the code that ends a pause would do. It must add a second refresh to the
    // one from opening the game.
    system->unpauseGameInteraction();
    EXPECT_EQ(button->calls, (std::vector<bool>{false, false}));
}

// The sample index with one portrait game stripped of its videos and screenshots.
std::string IndexWithoutMediaFor(const std::string& served, const std::string& id) {
    // parse() throws on malformed text, so the served index must be valid JSON. An id that matches
    // no game leaves the catalogue's content as it was.
    auto index = nlohmann::json::parse(served);
    for (auto& game : index["games"])
        if (game["id"] == id)
            for (auto& translation : game["gameTranslation"]) {
                // Done for each translation, so the game has no media whatever the language.
                // Erasing a key that is absent does nothing, while screenshotPaths stays present
                // as an empty list.
                translation.erase("videoSplashUrl");
                translation.erase("videoStreamUrl");
                translation["screenshotPaths"] = nlohmann::json::array();
            }
    return index.dump();
}

TEST(HubScene, AReusedPageKeepsNothingOfThePreviousGameWhenTheNextHasNoMedia) {
    HubArrival app(
        {}, [](const std::string& served) { return IndexWithoutMediaFor(served, "gemrush"); });
    ASSERT_TRUE(app.Arrive());
    // Both games used here are portrait, so they share this page, and that reuse is what the test
    // is about.
    auto* page = app.Page(true);
    ASSERT_TRUE(app.hub()->OpenGame("skyfarm", false));
    // Proof that the first game really filled the page; without it the empty checks further down
    // could pass for no reason.
    ASSERT_FALSE(page->screenshotClonList.empty());
    ASSERT_FALSE(page->topVideo->Url().empty());
    ASSERT_FALSE(page->videoScreenshots->Url().empty());
    auto* shot = page->screenshotObject.Get();
    auto* shelf = shot->parent();
    // Fills the viewer with the first game's media, so that there is something to be left over.
    page->OpenScreenshots(1);
    auto* viewer = app.hub()->screenGameScreenshotsTemplatePortrait.Get();
    ASSERT_NE(viewer, nullptr);
    ASSERT_FALSE(viewer->videoScreenshots->Url().empty());
    // Hidden directly rather than with backButtonAction, so the closing steps of the back button
    // do not run before the next game opens.
    viewer->gameObject().SetActive(false);

    ASSERT_TRUE(app.hub()->OpenGame("gemrush", false));
    app.world.TickFrames(2);
    EXPECT_EQ(page->gameName, "GemRush");
    EXPECT_TRUE(page->topVideo->Url().empty());
    EXPECT_TRUE(page->videoScreenshots->Url().empty());
    EXPECT_TRUE(page->screenshotClonList.empty());
    // The template is hidden and not destroyed, as a later game with screenshots needs it again.
    EXPECT_FALSE(shot->activeSelf()) << "no screenshot to show";
    // Destroyed clones can remain on the shelf for a while, so a child counts as shown when it is
    // active and not marked destroyed.
    size_t shown = 0;
    for (size_t i = 0; i < shelf->childCount(); ++i)
        shown += shelf->GetChild(i)->activeSelf() && !shelf->GetChild(i)->IsDestroyed() ? 1 : 0;
    EXPECT_EQ(shown, 0u);

    // Its screenshot viewer, last filled for the other game, shows nothing of it either.
    page->OpenScreenshots(1);
    EXPECT_TRUE(viewer->videoScreenshots->Url().empty());
    EXPECT_FALSE(viewer->screenshotZoomItem->activeSelf());
}

// The parameter is the raw index text that remote config serves, one the hub cannot build from.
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
    // The link is kept, not dropped: it opens its game at the end of this test.
    EXPECT_EQ(app.hub()->QueuedDeepLinks().size(), 1u);

    // A retry that still brings nothing shows the popup again.
    app.popup()->OkAction();
    // Checked before any frame runs, so the overlay has to go up within OkAction itself.
    EXPECT_TRUE(app.hub()->loadingScreen->activeSelf()) << "the overlay covers the fetch";
    // A failed retry builds nothing, so the overlay going away is the sign that the attempt has
    // ended.
    ASSERT_TRUE(app.world.TickUntil([&] { return !app.hub()->loadingScreen->activeSelf(); }));
    EXPECT_FALSE(app.Built());
    EXPECT_TRUE(app.PopupShown());

    // Changes what the emulator serves while the app is running. The next retry must fetch again
    // to see it, with no restart.
    app.world.SetRemoteConfig(hubScreen::kIndexKey, app.servedIndex);
    app.popup()->OkAction();
    ASSERT_TRUE(app.world.TickUntil([&] { return app.Built(); }));
    EXPECT_FALSE(app.PopupShown());
    EXPECT_FALSE(app.hub()->loadingScreen->activeSelf());
    // The waiting link opens its game once the hub is built.
    EXPECT_TRUE(app.world.TickUntil([&] { return app.Page(true)->gameObject().activeSelf(); }));
    // The link asked for "GemRush" while the catalogue's id is "gemrush": case is ignored for
    // waiting links too.
    EXPECT_EQ(app.Page(true)->gameName, "GemRush");
}

// Nothing at all, and JSON that breaks off inside the list. Both must end in the same popup.
INSTANTIATE_TEST_SUITE_P(Values, MissingIndex,
                         ::testing::Values(std::string(""), std::string("{\"games\": [ broken")));

struct LinkCase {
    std::string url;
    // Selects which result line is expected, "Processed DeepLink" or "Unprocessed DeepLink".
    bool processed;
    std::string logged;  // a further line the link leaves, empty when none
};

TEST(HubScene, DeepLinksAfterTheIndexAreProcessedByKind) {
    HubArrival app;
    ASSERT_TRUE(app.Arrive());
    ASSERT_TRUE(app.Built());
    // An FAQ opens from the app's scheme or from a faq parameter on a web link. An invitation
    // needs both the inviteFriend campaign and a non-empty utm_content. A game link needs an id
    // found in the index. The remaining links are reported as unprocessed, most with a line giving
    // the reason.
    const std::vector<LinkCase> cases = {
        // The support desk opens the article (see tests/app/feedback for what it shows).
        {"zirivadado://faq?id=321", true, "Processing pending DeepLink; showing pending FAQ..."},
        {"https://help.vantor.example/article?faq=55", true,
         "Processing pending DeepLink; showing pending FAQ..."},
        {"https://vantor.example/i?utm_campaign=inviteFriend&utm_content=u42", true, ""},
        {"https://vantor.example/i?utm_campaign=inviteFriend&utm_content=", false, ""},
        {"https://vantor.example/?utm_campaign=summer", false, ""},
        {"zirivadado://game", false, "Malformed deep link!"},
        {"zirivadado://game?id=", false, "Malformed deep link!"},
        {"zirivadado://faq", false, "Malformed deep link!"},
        {"zirivadado://game?id=nosuchgame", false, "Game not found!"},
        {"zirivadado://shop?id=1", false, "Unrecognized DeepLink action: shop"},
        {"ftp://vantor.example/file", false, "Unrecognized DeepLink scheme!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Several cases expect the same line, such as "Malformed deep link!", so a line left by an
        // earlier case would satisfy a later one.
        app.world.log().Clear();
        app.device->OpenDeepLink(c.url);
        // The search is case-sensitive, so "Processed" does not match inside "Unprocessed" and the
        // two results cannot be confused.
        const auto result =
            (c.processed ? "Processed DeepLink: {url=" : "Unprocessed DeepLink: {url=") + c.url +
            "}";
        ASSERT_TRUE(app.world.TickUntil([&] { return app.Logged(result); }, 30));
        if (!c.logged.empty()) {
            EXPECT_TRUE(app.world.TickUntil([&] { return app.Logged(c.logged); }, 30));
        }
        // None of these links may open a game, so both orientations are checked. This also makes
        // sure that the page opened after the loop comes from the last link.
        EXPECT_FALSE(app.Page(true)->gameObject().activeSelf() ||
                     app.Page(false)->gameObject().activeSelf());
    }
    // The invitation waits in the app system's queue for the social side.
    auto* system = zirivaDadoSystem::Instance();
    ASSERT_NE(system, nullptr);
    // Just u42: the invitation with an empty utm_content must not leave an empty entry.
    EXPECT_EQ(system->GetFriendRequestsQuery(), (std::vector<std::string>{"u42"}));

    // Scheme and host in any case, the id without regard to case: the landscape game opens.
    app.device->OpenDeepLink("ZIRIVADADO://Game?id=TINYKNIGHTS");
    ASSERT_TRUE(app.world.TickUntil([&] { return app.Page(false)->gameObject().activeSelf(); }));
    EXPECT_EQ(app.Page(false)->gameName, "TinyKnights");
    EXPECT_TRUE(app.Logged("Processing pending DeepLink; opening pending game..."));
}

TEST(HubScene, PushLinksOpenTheirGameOnlyWhenTheMessageWasOpened) {
    HubArrival app;
    ASSERT_TRUE(app.Arrive());
    ASSERT_TRUE(app.Built());
    const std::map<std::string, std::string> data = {{"DeepLink", "zirivadado://game?id=skyfarm"},
                                                     {"campaign", "spring"}};
    // The last argument tells whether the user opened the message. Both calls carry the same data,
    // so that flag alone decides the outcome.
    zirivaDadoSystem::PushMessageReceived.Invoke("m1", data, false);
    // Gives a wrongly accepted link a few frames to show itself before the checks that nothing
    // happened.
    app.world.TickFrames(5);
    EXPECT_FALSE(app.Page(true)->gameObject().activeSelf())
        << "received in the foreground: ignored";
    // The ignored link is not stored either, so it cannot open later.
    EXPECT_TRUE(app.hub()->QueuedDeepLinks().empty());

    zirivaDadoSystem::PushMessageReceived.Invoke("m2", data, true);
    ASSERT_TRUE(app.world.TickUntil([&] { return app.Page(true)->gameObject().activeSelf(); }));
    EXPECT_EQ(app.Page(true)->gameName, "SkyFarm");
}

TEST(HubScene, APushSentByTheEmulatorOpensItsLinkInTheHub) {
    HubArrival app;
    ASSERT_TRUE(app.Arrive());
    ASSERT_TRUE(app.Built());
    auto* system = zirivaDadoSystem::Instance();
    ASSERT_NE(system, nullptr);
    system->SetFcmHandlers();
    // The token arrives some frames after the handlers are set, and the push below is addressed by
    // it.
    ASSERT_TRUE(app.world.TickUntil([] { return zirivaDadoSystem::GetFcmToken().has_value(); }));
    Emulator::PushMessage push;
    push.token = *zirivaDadoSystem::GetFcmToken();
    push.title = "SkyFarm";
    push.body = "A new season has started";
    // The push names the link deep_link, while the event in the test above carries it as DeepLink.
    // Either key has to lead to the game.
    push.data = {{"deep_link", "zirivadado://game?id=skyfarm"}};
    ASSERT_TRUE(app.world.emulator().SendPush(push));
    ASSERT_TRUE(app.world.TickUntil([&] { return app.Page(true)->gameObject().activeSelf(); }));
    EXPECT_EQ(app.Page(true)->gameName, "SkyFarm");
}

TEST(HubScene, ALinkThatLaunchedTheAppOpensItsGameOnceTheHubIsBuilt) {
    HubArrival app;
    // Opened while the sign-in scene still runs: the hub finds it as the launch address.
    app.device->OpenDeepLink("zirivadado://game?id=nitrodrift");
    // The link must be opened before this call, which loads the hub scene. Afterwards it would be
    // an ordinary incoming link, as in the tests above.
    ASSERT_TRUE(app.Arrive());
    ASSERT_TRUE(app.Built());
    ASSERT_TRUE(app.world.TickUntil([&] { return app.Page(false)->gameObject().activeSelf(); }));
    EXPECT_EQ(app.Page(false)->gameName, "NitroDrift");
}

struct VersionCase {
    // The required version as remote config gives it; the cases are compared with store version
    // 1.4.2.
    std::string required;
    std::string title;  // the alert shown, empty for none
    // Empty when the case has no log line to check.
    std::string logged;
};

class VersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCheck, ComparesTheStoreVersionWithTheRequiredOne) {
    const auto& c = GetParam();
    HubArrival app({{"required_app_version", c.required}, {"app_store_update_url", kStoreUrl}});
    ASSERT_TRUE(app.Arrive());
    ASSERT_TRUE(app.Built());
    app.world.TickFrames(3);
    if (!c.logged.empty()) {
        EXPECT_TRUE(app.Logged(c.logged));
    }
    const auto alerts = app.os->PendingAlerts();
    // Cases without an alert end here, since what follows dismisses one.
    if (c.title.empty()) {
        EXPECT_TRUE(alerts.empty());
        return;
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].dialog.title, c.title);
    const bool update = c.title == "Update available";
    EXPECT_EQ(alerts[0].dialog.button, update ? "Update" : "Close");

    // Dismissing stands for pressing the alert's single button, so for an update it also triggers
    // the visit to the store.
    ASSERT_TRUE(app.os->DismissAlert(alerts[0].id));
    app.world.TickFrames(3);
    if (update) {
        EXPECT_EQ(app.os->OpenedUrls(), std::vector<std::string>{kStoreUrl});
        // An update is required, so opening the store does not get rid of the alert. The error
        // alert in the other branch closes for good and opens no address.
        EXPECT_EQ(app.os->PendingAlerts().size(), 1u) << "the update alert comes back";
    } else {
        EXPECT_TRUE(app.os->PendingAlerts().empty());
        EXPECT_TRUE(app.os->OpenedUrls().empty());
    }
}

// Against 1.4.2, "1.4" has too few parts to compare and shows the error alert. 1.5.0 asks for an
// update, and so does 1.10.0, because parts compare as numbers (10 > 4) where plain text order
// would put it before 1.4. A lower or equal version passes. "1.x.0" has a part that is no number,
// so the check stops without an alert.
INSTANTIATE_TEST_SUITE_P(Cases, VersionCheck,
                         ::testing::Values(VersionCase{"1.4", "Version check failed", ""},
                                           VersionCase{"1.5.0", "Update available", ""},
                                           VersionCase{"1.10.0", "Update available", ""},
                                           VersionCase{"1.4.1", "", "Version check passed"},
                                           VersionCase{"1.4.2", "", "Version check passed"},
                                           VersionCase{"1.x.0", "", "Version check abandoned"}));

TEST(HubScene, AnUpdateWithoutAStoreAddressWarnsAndKeepsTheAlert) {
    // No app_store_update_url is set here, and 9.0.0 is above the store's version, so the update
    // alert is certain to appear.
    HubArrival app(HubArrival::Config{{"required_app_version", "9.0.0"}});
    ASSERT_TRUE(app.Arrive());
    ASSERT_TRUE(app.world.TickUntil([&] { return app.os->PendingAlerts().size() == 1; }));
    ASSERT_TRUE(app.os->DismissAlert(app.os->PendingAlerts()[0].id));
    // The alert returns although there was no address to open, so a missing setting does not let
    // the user past a required update.
    ASSERT_TRUE(app.world.TickUntil([&] { return app.os->PendingAlerts().size() == 1; }));
    EXPECT_TRUE(app.Logged("App Store update URL is null or empty string"));
    EXPECT_TRUE(app.os->OpenedUrls().empty());
}

}  // namespace
}  // namespace Vantor
