// The hub screen built in code: index reading and retry, feature strip, game pages, deep links,
// push-message links, covering and the app-version check.

#include <gtest/gtest.h>

#include "app/catalogue/CarouselContainer.h"
#include "app/catalogue/FixScrollRect.h"
#include "app/catalogue/featureSetup.h"
#include "app/core/zirivaDadoSystem.h"
#include "app/gamepage/GamePageComponents.h"
#include "app/gamepage/screenGame.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/gamepage/videoStream.h"
#include "app/signin/popupInfoScreen.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/UiComponents.h"
#include "tests/app/catalogue/HubFixture.h"

namespace Vantor::Testing {
namespace {

using Engine::GameObject;

// Builds a hub screen as a tree of objects, feeds it an index such as this one through the remote
// config, and checks what it shows and asks for. The fixture wires the tree while its root is
// inactive; Start then stores the index and activates the root, which wakes the hub. Tests go on
// by raising links, pressing the popup, hiding the hub or ticking frames, and read labels, pending
// requests, the log and the fakes. What the first build must see, such as the device language or a
// launch link, is set before Start.
const char* kIndex = R"({
  "indexVersion": 5,
  "games": [
    {"id": "Alpha", "displayName": "Alpha Quest", "rating": "plus_12", "appSize": "120",
     "appDeveloper": "Studio", "portrait": false, "gameNameInternal": "alpha",
     "dynamicLink": "https://link.example/alpha", "iconPath": "https://cdn.example/i/alpha.png",
     "gameCategory": {"categoryName": "puzzle"},
     "gameAvailableLanguages": [{"id": "fr", "name": "Francais"}, {"id": "xx", "name": "Other"}],
     "gameTranslation": [
       {"languageCode": "fr", "description": "FR", "videoSplashUrl": "https://cdn.example/v/fr-splash.mp4",
        "videoStreamUrl": "https://cdn.example/v/fr.mp4"},
       {"languageCode": "en", "description": "EN", "videoSplashUrl": "https://cdn.example/v/splash.mp4",
        "videoStreamUrl": "https://cdn.example/v/stream.mp4",
        "screenshotPaths": ["https://cdn.example/s/1.png", "https://cdn.example/s/2.png", "https://cdn.example/s/3.png"]}]},
    {"id": "BetaGame", "displayName": "Beta", "portrait": true, "gameCategory": {"categoryName": "action"}}
  ],
  "carousels": [{"id": "c", "games": ["Alpha", "BetaGame"]}],
  "featurings": [
    {"gameId": "Alpha", "videoUrl": "https://cdn.example/v/f1.mp4", "iconUrl": "https://cdn.example/i/f1.png"},
    {"gameId": "BetaGame", "videoUrl": "https://cdn.example/v/f2.mp4"},
    {"gameId": "Alpha"}, {"gameId": "Missing"}, {"gameId": "Alpha"}
  ]
})";

// Objects start active unless told otherwise; the hub panel, pages, viewer, popup and overlay pass
// false, so a test can see them being switched on.
GameObject* Child(Engine::Runtime& rt, const char* name, GameObject* parent, bool active = true) {
    auto* object = rt.CreateObject(name, parent);
    object->SetActive(active);
    return object;
}

// Makes a child that carries one component of type T, whatever T is: images and video players use
// it as well as labels.
template <class T>
T* LabelChild(Engine::Runtime& rt, const char* name, GameObject* parent) {
    return Child(rt, name, parent)->AddComponent<T>();
}

screenGame* MakePage(Engine::Runtime& rt, const char* name, GameObject* parent) {
    auto* object = Child(rt, name, parent, false);
    auto* page = object->AddComponent<screenGame>();
    page->nameGame = LabelChild<Engine::Label>(rt, "name", object);
    page->rating = LabelChild<Engine::Label>(rt, "rating", object);
    page->topRating = LabelChild<Engine::Label>(rt, "topRating", object);
    page->appSize = LabelChild<Engine::Label>(rt, "size", object);
    page->developerName = LabelChild<Engine::Label>(rt, "developer", object);
    page->languageList = LabelChild<Engine::Label>(rt, "languages", object);
    page->nameInfoCategory = LabelChild<Engine::Label>(rt, "category", object);
    page->gameDescription = LabelChild<Engine::Label>(rt, "description", object);
    page->icon = LabelChild<InternetImage>(rt, "icon", object);
    page->topVideo = LabelChild<Engine::VideoPlayer>(rt, "top", object);
    page->videoScreenshots = LabelChild<Engine::VideoPlayer>(rt, "body", object);
    auto* strip = Child(rt, "shots", object);
    auto* shot = Child(rt, "shot", strip);
    shot->AddComponent<InternetImage>();
    shot->AddComponent<FixScrollRect>();
    page->screenshotObject = shot;
    return page;
}

class HubScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCatalogueComponents();
        RegisterGamePageComponents();
        Engine::RegisterUiComponents();
        Engine::RegisterVideoComponents();
        auto& rt = *world.runtime;
        // No term exists for the category action or the language Other, so tests can tell a
        // localised text from its fallback.
        world.localization->AddLanguage({.code = "en",
                                         .terms = {{"Language_names/French", "French"},
                                                   {"game_info_screen_page/puzzle", "Puzzle"},
                                                   {"UPDATE_TITLE", "Update"},
                                                   {"OK_TEXT", "Okay"}}});
        SetAppVersion("2.0.5");

        root = rt.CreateObject("Hub");
        // An inactive root keeps the hub from waking when it is added, so its fields can be wired
        // and the config filled first.
        root->SetActive(false);
        auto* panel = Child(rt, "hubPanel", root, false);
        auto* strip = Child(rt, "strip", panel);
        // One item and, below, one dot are enough: the hub copies them and names the copies by
        // position, starting from 2.
        auto* item = Child(rt, "feature", strip);
        feature = item->AddComponent<featureSetup>();
        item->AddComponent<videoStream>();
        feature->nameGame = LabelChild<Engine::Label>(rt, "name", item);
        feature->nameCategory = LabelChild<Engine::Label>(rt, "category", item);
        feature->icon = LabelChild<InternetImage>(rt, "icon", item);
        feature->featureVideo = LabelChild<Engine::VideoPlayer>(rt, "video", item);
        auto* dots = Child(rt, "dots", panel);
        Child(rt, "dot", dots);
        carousels = Child(rt, "carousels", panel)->AddComponent<CarouselContainer>();
        landscape = MakePage(rt, "pageLandscape", root);
        portrait = MakePage(rt, "pagePortrait", root);
        viewer = Child(rt, "viewer", root, false)->AddComponent<screenGameScreenshots>();
        viewer->parentScreen = &landscape->gameObject();
        popup = Child(rt, "tryAgain", root, false)->AddComponent<popupInfoScreen>();
        loading = Child(rt, "loading", root, false);

        hub = root->AddComponent<hubScreen>();
        hub->hubPanel = panel;
        hub->featureObject = feature;
        hub->navigationDotObject = dots->GetChild(0);
        hub->m_carouselContainer = carousels;
        hub->screenGameTemplateLandscape = landscape;
        hub->screenGameTemplatePortrait = portrait;
        hub->screenGameScreenshotsTemplateLandscape = viewer;
        hub->tryAgainFetchPopup = popup;
        hub->loadingScreen = loading;
        // These are localisation terms, not texts: with the table above they read Update and Okay.
        hub->UPDATE_NEW_VERSION_TITLE = {"UPDATE_TITLE"};
        hub->SHOW_ERROR_DIALOG_DEFAULT_ACTION = {"OK_TEXT"};
    }

    void AddAppSystem() {
        system = world.runtime->CreateObject("System")->AddComponent<zirivaDadoSystem>();
    }
    // The index goes into the config before the activation that makes the hub read it, and two
    // frames then let the hub build. Passing an empty string starts the hub without a usable
    // index.
    void Start(const std::string& index = kIndex) {
        world.config->values[hubScreen::kIndexKey] = index;
        root->SetActive(true);
        world.runtime->TickFrames(2);
    }
    std::vector<std::string> Names(GameObject* parent) {
        std::vector<std::string> names;
        for (size_t i = 0; i < parent->childCount(); ++i)
            names.push_back(parent->GetChild(i)->name());
        return names;
    }

    // Declared first because the references further down bind to its fakes while the fixture is
    // constructed, and members are initialised in declaration order.
    HubWorld world;
    GameObject* root = nullptr;
    hubScreen* hub = nullptr;
    featureSetup* feature = nullptr;
    CarouselContainer* carousels = nullptr;
    screenGame* landscape = nullptr;
    screenGame* portrait = nullptr;
    screenGameScreenshots* viewer = nullptr;
    popupInfoScreen* popup = nullptr;
    GameObject* loading = nullptr;
    zirivaDadoSystem* system = nullptr;
    // What the hub asked of the OS and the app's other parts.
    std::vector<Engine::AlertDialog>& alerts = world.os->shownAlerts;
    std::vector<std::string>& opened = world.os->openedUrls;
    std::vector<std::string>& faqs = world.fakes.support->articles;
    std::vector<std::string>& invites = world.fakes.invites->requested;
    // Presses the button of the oldest alert still shown.
    void dismiss() { world.os->DismissAlert(); }
    // Empties the history as well as the waiting alerts: dismissed alerts stay in shownAlerts, so
    // counts would otherwise carry over between cases.
    void ClearAlerts() {
        world.os->alerts.clear();
        world.os->shownAlerts.clear();
    }
    void SetAppVersion(std::string version) {
        world.fakes.services->appSettings.appStoreVersion = std::move(version);
    }
};

TEST_F(HubScreenTest, BuildsTheFeatureStripFromTheIndex) {
    Start();
    ASSERT_TRUE(hub->GetInit());
    EXPECT_TRUE(world.log->Contains("ok : 5"));
    EXPECT_EQ(world.runtime->targetFrameRate(), 60);
    auto* strip = feature->gameObject().parent();
    // Five featurings yield four items, so the fifth is left out. The first featuring reuses the
    // original object instead of a copy.
    EXPECT_EQ(Names(strip), (std::vector<std::string>{"feature", "2", "3", "4"}));
    EXPECT_EQ(Names(hub->navigationDotObject->parent()),
              (std::vector<std::string>{"dot", "2", "3", "4"}));
    EXPECT_EQ(feature->nameGame->text, "Alpha Quest");
    EXPECT_EQ(feature->nameCategory->text, "Puzzle");
    auto* second = strip->GetChild(1)->GetComponent<featureSetup>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetGameId(), "BetaGame");
    EXPECT_EQ(second->nameCategory->text, "action") << "no localised entry: the key itself";
    EXPECT_NE(second->videoTexture, feature->videoTexture);
    // Copies start with the first item's texts; an unknown game's item must not show them.
    auto* unknown = strip->GetChild(3)->GetComponent<featureSetup>();
    EXPECT_EQ(unknown->GetGameId(), "Missing");
    EXPECT_EQ(unknown->nameGame->text, "");
    EXPECT_EQ(unknown->nameCategory->text, "");
    EXPECT_EQ(strip->GetChild(2)->GetComponent<featureSetup>()->nameGame->text, "Alpha Quest");
    // The player gets a path under the data folder: the host is dropped and /v/f1.mp4 is kept.
    EXPECT_EQ(feature->featureVideo->Url(), world.Root() + "/v/f1.mp4");
    ASSERT_EQ(hub->Videos().size(), 4u);
    EXPECT_TRUE(hub->Videos()[0]->playOnAwake);
    EXPECT_FALSE(hub->Videos()[1]->playOnAwake);
}

TEST_F(HubScreenTest, AMissingOrBrokenIndexShowsTheTryAgainPopupUntilARetryBringsOne) {
    AddAppSystem();
    Start("{\"games\": [ broken");
    EXPECT_FALSE(hub->GetInit());
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Error, "Catalogue index refused"));
    ASSERT_TRUE(popup->gameObject().activeSelf());

    // An engaged but empty map replaces the stored values, so the broken index disappears; leaving
    // staged unset would keep it.
    world.config->staged.emplace();  // the first retry brings nothing
    popup->OkAction();
    EXPECT_FALSE(popup->gameObject().activeSelf() && hub->GetInit());
    world.runtime->TickFrames(3);
    // One fetch in total: Start reads the stored values without fetching, and the popup's press
    // makes the first request.
    EXPECT_EQ(world.config->fetches, 1);
    EXPECT_FALSE(hub->GetInit());
    EXPECT_TRUE(popup->gameObject().activeSelf()) << "still nothing: the popup again";
    EXPECT_FALSE(loading->activeSelf());

    world.config->staged = std::map<std::string, std::string>{{hubScreen::kIndexKey, kIndex}};
    popup->OkAction();
    // No frame has run since the press, so the result is not taken up yet, although the fake's
    // fetch completes at once.
    EXPECT_TRUE(loading->activeSelf()) << "the overlay shows while the fetch runs";
    world.runtime->TickFrames(3);
    EXPECT_TRUE(hub->GetInit());
    EXPECT_FALSE(loading->activeSelf());
    EXPECT_FALSE(popup->gameObject().activeSelf());
}

TEST_F(HubScreenTest, OpenGameFillsThePageWithEnglishMediaWhenTheDeviceLanguageLacksThem) {
    world.device->locale.language = "fr";
    Start();
    ASSERT_TRUE(hub->OpenGame("Alpha", false));
    EXPECT_TRUE(landscape->gameObject().activeSelf());
    EXPECT_EQ(landscape->GameData(), hub->GetIndex().FindGame("Alpha"));
    EXPECT_EQ(landscape->rating->text, "12+");
    EXPECT_EQ(landscape->topRating->text, "12+");
    EXPECT_EQ(landscape->appSize->text, "120mb");
    // The entry fr reads as the localised French, not as its own name Francais; xx has no term and
    // keeps its name. Each entry ends with a line break, the last included.
    EXPECT_EQ(landscape->languageList->text, "French\nOther\n");
    EXPECT_EQ(landscape->nameInfoCategory->text, "Puzzle");
    EXPECT_EQ(landscape->gameDescription->text, "FR") << "the text follows the device language";
    EXPECT_EQ(landscape->gameName, "alpha");
    EXPECT_EQ(landscape->icon->url, "https://cdn.example/i/alpha.png");
    // The French entry has both video addresses but lacks screenshots, and the page then takes
    // videos and screenshots alike from the English entry.
    EXPECT_EQ(landscape->topVideo->Url(), world.Root() + "/v/splash.mp4");
    EXPECT_EQ(landscape->videoScreenshots->Url(), world.Root() + "/v/stream.mp4");
    // Paths 2 and 3 become copies; path 1 gets none. Names and screenshotIndex count from 1, so
    // element 1 of this list is shot_3.
    ASSERT_EQ(landscape->screenshotClonList.size(), 2u);
    EXPECT_EQ(landscape->screenshotClonList[1]->name(), "shot_3");
    auto* third = landscape->screenshotClonList[1]->GetComponent<FixScrollRect>();
    EXPECT_EQ(third->screenshotIndex, 3);
    third->OnPointerClick();
    EXPECT_EQ(landscape->lastOpenedScreenshot, 3);
    EXPECT_EQ(landscape->screenshotClonList[0]->GetComponent<InternetImage>()->url,
              "https://cdn.example/s/2.png");

    // A direct call needs Alpha exactly, while a link may say ALPHA or betagame and still find its
    // game.
    EXPECT_FALSE(hub->OpenGame("alpha", false)) << "page opening matches ids exactly";
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Error, "unknown game alpha"));
}

TEST_F(HubScreenTest, AGameLinkBeforeTheIndexWaitsAndOpensOnceTheHubIsBuilt) {
    AddAppSystem();
    world.device->launchUrl = "zirivadado://game?id=ALPHA";
    // An empty index leaves the hub unbuilt, so the link is put back into the queue word for word.
    Start("");
    EXPECT_EQ(hub->QueuedDeepLinks(), (std::vector<std::string>{"zirivadado://game?id=ALPHA"}));
    EXPECT_TRUE(world.log->Contains("Cannot process DeepLink right now!"));
    EXPECT_TRUE(world.log->Contains("Re-enqueuing DeepLink: {url=zirivadado://game?id=ALPHA}"));

    world.config->staged = std::map<std::string, std::string>{{hubScreen::kIndexKey, kIndex}};
    popup->OkAction();
    // There are two stages: the queue is emptied once the hub is built, leaving a pending game,
    // and that game's page opens afterwards.
    EXPECT_TRUE(world.runtime->TickUntil([&] { return hub->QueuedDeepLinks().empty(); }, 20));
    EXPECT_TRUE(world.runtime->TickUntil([&] { return landscape->gameObject().activeSelf(); }, 5));
    EXPECT_TRUE(world.log->Contains("Processing pending DeepLink; opening pending game..."));
    EXPECT_EQ(landscape->nameGame->text, "Alpha Quest");
}

TEST_F(HubScreenTest, AGameLinkClosesAnOpenPageButWaitsForOneStillSlidingIn) {
    Start();
    auto& links = world.device->DeepLinkActivated;
    ASSERT_TRUE(hub->OpenGame("Alpha", false));
    // Waits out the slide-in first; a link that arrives during it would leave the page open, as
    // the second half shows.
    ASSERT_TRUE(world.runtime->TickUntil([&] { return landscape->m_animInEnded; }, 120));
    viewer->gameObject().SetActive(true);
    links.Invoke("zirivadado://game?id=betagame");
    EXPECT_FALSE(viewer->gameObject().activeSelf());
    EXPECT_FALSE(landscape->gameObject().activeSelf());
    // The pending id has the index's spelling, BetaGame, although the link said betagame, so it
    // also fits the exact match that OpenGame makes.
    EXPECT_EQ(hub->PendingOpenGame(), "BetaGame");
    world.runtime->TickFrames(1);
    // BetaGame is marked portrait, so the other template is used; the opening happens in the frame
    // after the link.
    EXPECT_TRUE(portrait->gameObject().activeSelf());
    EXPECT_TRUE(hub->PendingOpenGame().empty());

    ASSERT_FALSE(portrait->m_animInEnded) << "opened a frame ago: still sliding in";
    links.Invoke("zirivadado://game?id=Alpha");
    // Three frames would be ample, as one was enough above; the game waits because the open page
    // has not finished sliding in.
    world.runtime->TickFrames(3);
    EXPECT_TRUE(portrait->gameObject().activeSelf());
    EXPECT_FALSE(landscape->gameObject().activeSelf());
    EXPECT_EQ(hub->PendingOpenGame(), "Alpha");
    // Past the slide-in the page stays open: the waiting game opens once the user closes it.
    ASSERT_TRUE(world.runtime->TickUntil([&] { return portrait->m_animInEnded; }, 120));
    EXPECT_TRUE(portrait->gameObject().activeSelf());
    EXPECT_EQ(hub->PendingOpenGame(), "Alpha");
    portrait->backButtonAction(true);
    EXPECT_TRUE(
        world.runtime->TickUntil([&] { return landscape->gameObject().activeSelf(); }, 120));
    EXPECT_FALSE(portrait->gameObject().activeSelf());
}

// One link and its log lines. An empty warning means that no warning is looked for, not that none
// may appear.
struct LinkCase {
    std::string url;
    std::string logged;  // "Processed", "Unprocessed"
    std::string warning;
};

TEST_F(HubScreenTest, LinkKindsAndTheirResults) {
    Start();
    // Scheme and action ignore case: HTTPS and FAQ are accepted, and the log names the action as
    // faq. An invite needs a non-empty utm_content besides the campaign. Order matters for the
    // checks after the loop: the faq value 123 comes first and 77 replaces it, while the later
    // malformed faq link leaves 77 standing.
    const LinkCase cases[] = {
        {"https://help.example/a?faq=123", "Processed", ""},
        {"HTTPS://x.example/?utm_campaign=inviteFriend&utm_content=user42", "Processed", ""},
        {"https://x.example/?utm_campaign=inviteFriend&utm_content=", "Unprocessed", ""},
        {"https://x.example/plain", "Unprocessed", ""},
        {"zirivadado://FAQ?id=77", "Processed", "Recognized DeepLink action: faq"},
        {"zirivadado://faq", "Unprocessed", "Malformed deep link!"},
        {"zirivadado://game?id=", "Unprocessed", "Malformed deep link!"},
        {"zirivadado://game?id=nothing", "Unprocessed", "Game not found!"},
        {"zirivadado://shop?id=1", "Unprocessed", "Unrecognized DeepLink action: shop"},
        {"mailto:someone@example.com", "Unprocessed", "Unrecognized DeepLink scheme!"},
        {"not a link", "Unprocessed", "Unrecognized DeepLink scheme!"},
    };
    for (const auto& c : cases) {
        world.log->Clear();
        world.device->DeepLinkActivated.Invoke(c.url);
        EXPECT_TRUE(world.log->Contains(c.logged + " DeepLink: {url=" + c.url + "}")) << c.url;
        if (!c.warning.empty()) {
            EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Warning, c.warning)) << c.url;
        }
    }
    // The invite is requested while the link is handled, whereas the FAQ waits for the next frame.
    EXPECT_EQ(invites, (std::vector<std::string>{"user42"}));
    EXPECT_EQ(hub->PendingShowFaq(), "77") << "a newer FAQ request replaces the older one";
    EXPECT_TRUE(hub->QueuedDeepLinks().empty());

    world.runtime->TickFrames(1);
    EXPECT_EQ(faqs, (std::vector<std::string>{"77"}));
    EXPECT_TRUE(hub->PendingShowFaq().empty());
}

TEST_F(HubScreenTest, PendingLinksWaitWhileAHubPopupIsOpen) {
    Start();
    hub->SetupPopupEnabled(true);
    world.device->DeepLinkActivated.Invoke("zirivadado://faq?id=9");
    // One frame would normally serve the request, so three without an article show that the popup
    // holds it back. The request is not lost: it is served one frame after the popup closes.
    world.runtime->TickFrames(3);
    EXPECT_TRUE(faqs.empty());
    hub->SetupPopupEnabled(false);
    world.runtime->TickFrames(1);
    EXPECT_EQ(faqs, (std::vector<std::string>{"9"}));
}

TEST_F(HubScreenTest, PushMessageLinksCountOnlyWhenTheAppWasOpenedFromThem) {
    Start();
    // The last argument tells whether the message opened the app. With false the link is ignored,
    // even though it names a known game.
    hub->OnPushMessageReceived("m1", {{"DeepLink", "zirivadado://game?id=alpha"}, {"other", "x"}},
                               false);
    EXPECT_TRUE(hub->PendingOpenGame().empty());
    hub->OnPushMessageReceived("m2", {{"Deep_Link", "zirivadado://game?id=alpha"}}, true);
    // The key Deep_Link, with an underscore, is recognised. No frame has run since the message, so
    // the game is still pending, under its index id.
    EXPECT_EQ(hub->PendingOpenGame(), "Alpha");
}

TEST_F(HubScreenTest, CoveringSavesVideoStatesAndUncoveringRestoresThem) {
    Start();
    const auto& videos = hub->Videos();
    videos[0]->Play();
    hub->DisableVideos();
    hub->DisableInput();
    EXPECT_FALSE(hub->MainCanvasGroup().interactable);
    hub->HideElement();
    EXPECT_EQ(hub->MainCanvasGroup().alpha, 0);
    EXPECT_FALSE(videos[0]->IsPlaying());
    // Showing brings back the opacity but not the input, which was switched off by a separate call
    // and needs its own counterpart.
    hub->ShowElement();
    EXPECT_EQ(hub->MainCanvasGroup().alpha, 1);
    EXPECT_FALSE(hub->MainCanvasGroup().blocksRaycasts) << "input stays off until EnableInput";
    hub->EnableInput();
    EXPECT_TRUE(hub->MainCanvasGroup().interactable && hub->MainCanvasGroup().blocksRaycasts);
    EXPECT_TRUE(videos[0]->IsPlaying());
    EXPECT_FALSE(videos[1]->IsPlaying());
}

struct VersionCase {
    std::string required, app;
    std::string alertTitle;  // empty: no alert
};

TEST_F(HubScreenTest, VersionCheck) {
    AddAppSystem();
    Start();
    // This term is not in the table, so its look-up gives STRING_NOT_FOUND; that title tells the
    // error alert apart from Update.
    hub->VERSION_CHECK_ERROR_TITLE = {"ERR_TITLE"};
    // Parts compare as numbers from the left: 2.1.0 beats 2.0.9 although 9 exceeds 0, and 2.10.0
    // beats 2.9.0, which a text comparison would reverse. A different number of parts, 2 against
    // 3, gives the error alert. A part that is no number, or an empty requirement, gives no alert.
    const VersionCase cases[] = {
        {"2.1", "2.0.5",
         "STRING_NOT_FOUND"},  // counts differ: error alert (its term is unknown here)
        {"2.1.0", "2.0.9", "Update"},
        {"2.0.9", "2.1.0", ""},
        {"2.10.0", "2.9.0", "Update"},
        {"2.1.0", "2.1.0", ""},
        {"2.x.0", "2.1.0", ""},
        {"", "2.1.0", ""},
    };
    for (const auto& c : cases) {
        ClearAlerts();
        world.log->Clear();
        world.config->values[hubScreen::kRequiredVersionKey] = c.required;
        SetAppVersion(c.app);
        hub->DoVersionCheck();
        if (c.alertTitle.empty()) {
            EXPECT_TRUE(alerts.empty()) << c.required << " vs " << c.app;
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u) << c.required << " vs " << c.app;
        EXPECT_EQ(alerts[0].title, c.alertTitle);
    }

    // The update alert comes back after every dismissal and opens the store link each time.
    ClearAlerts();
    // Two parts on both sides are accepted, since the counts just have to agree; 3.0 over 2.9 asks
    // for an update.
    world.config->values[hubScreen::kRequiredVersionKey] = "3.0";
    world.config->values[hubScreen::kUpdateUrlKey] = "https://store.example/app";
    SetAppVersion("2.9");
    hub->DoVersionCheck();
    ASSERT_EQ(alerts.size(), 1u);
    dismiss();
    dismiss();
    // One alert from the check and one after each of the two dismissals make three, with the link
    // opened twice.
    EXPECT_EQ(alerts.size(), 3u);
    EXPECT_EQ(opened, (std::vector<std::string>(2, "https://store.example/app")));

    // An error alert's "OK" becomes the localised default action, and it does not repeat.
    ClearAlerts();
    world.config->values[hubScreen::kRequiredVersionKey] = "3.0.0";
    hub->DoVersionCheck();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].button, "Okay");
    dismiss();
    EXPECT_EQ(alerts.size(), 1u);

    world.config->values[hubScreen::kUpdateUrlKey] = "";
    hub->OnUpdatePressed();
    EXPECT_TRUE(world.log->Contains(Engine::LogLevel::Warning,
                                    "App Store update URL is null or empty string"));
}

TEST_F(HubScreenTest, TheFirstFrameRunsTheVersionCheckOnce) {
    AddAppSystem();
    // SetUp gives the app 2.0.5, so 9.0.0 asks for an update without a call to DoVersionCheck from
    // here.
    world.config->values[hubScreen::kRequiredVersionKey] = "9.0.0";
    Start();
    world.runtime->TickFrames(3);
    // Start ran two frames and three more followed; one alert in five frames means the check is
    // not repeated.
    EXPECT_EQ(alerts.size(), 1u);
}

}  // namespace
}  // namespace Vantor::Testing
