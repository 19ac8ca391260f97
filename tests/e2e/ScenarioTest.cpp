/*
 * Parses small scripts and plays them against a simulated form, checking the outcome, the exact
 * error text and the effects on the form and the host. For each run the fixture loads the form
 * again, attaches listeners, builds a simulator, hands it the parsed script and steps frames until
 * the simulator stops or a limit is reached. What the script does comes back through host
 * callbacks and listeners into fixture members, which tests read afterwards. Options and host
 * callbacks must be set before a run, because the simulator is built from them inside it. Some of
 * the recorded members carry over between runs and have to be cleared by the test.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/services/DesktopOsActions.h"
#include "platform/engine/ui/AspectRatioFitter.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/UiComponents.h"
#include "runner/sim/Scenario.h"
#include "runner/sim/Simulator.h"
#include "tests/e2e/SimTestSupport.h"

namespace Vantor::Runner::Testing {
namespace {

using Status = ScenarioRunner::Status;

TEST(ScenarioParse, ReadsCommandsQuotesAndOptions) {
    const auto parsed = ParseScenario(R"(# a comment
wait-for Canvas/Landing active timeout 5
wait-until-text Welcome back timeout 2.5
tap "Skip Button"
drag Carousel -600,0
drag Row OtherRow
type "  padded "
key backspace
advance 1.5
screenshot hub-01
expect-text Games
log done
)");
    ASSERT_TRUE(parsed) << parsed.error().message;
    ASSERT_EQ(parsed->size(), 11u);
    const auto& c = *parsed;
    using Kind = ScenarioCommand::Kind;
    EXPECT_EQ(c[0].kind, Kind::WaitFor);
    EXPECT_EQ(c[0].target, "Canvas/Landing");
    EXPECT_TRUE(c[0].requireActive);
    EXPECT_EQ(c[0].seconds, 5);
    EXPECT_EQ(c[0].line, 2);
    // Text of several words needs no quotes here: the words up to the timeout option belong to the
    // target.
    EXPECT_EQ(c[1].target, "Welcome back");
    EXPECT_EQ(c[1].seconds, 2.5);
    EXPECT_EQ(c[2].target, "Skip Button");
    ASSERT_TRUE(c[3].offset.has_value());
    // The same drag command takes either a pair of numbers or a name. The pair -600,0 becomes an
    // offset, while OtherRow in the next command becomes a destination.
    EXPECT_EQ(*c[3].offset, (Engine::Vector2{-600, 0}));
    EXPECT_EQ(c[4].destination, "OtherRow");
    // Quotes keep the blanks at both ends, which matters for text that is typed exactly as given.
    EXPECT_EQ(c[5].target, "  padded ");
    EXPECT_EQ(c[6].key, SpecialKey::Backspace);
    EXPECT_EQ(c[7].seconds, 1.5);
    EXPECT_EQ(c[8].target, "hub-01");
}

TEST(ScenarioParse, ReportsTheFirstBadLine) {
    // Pairs of script and full message, compared word for word, so rewording an error means
    // changing it here too. A timeout of 0 is as invalid as a negative one, and a screenshot name
    // may contain dots but not begin with one.
    const std::pair<std::string, std::string> cases[] = {
        {"tapp Button", "line 1: unknown command 'tapp'"},
        {"log ok\ntap", "line 2: expects 1 argument"},
        {"wait-for X timeout -1", "line 1: bad timeout '-1'"},
        {"wait-for X timeout soon", "line 1: bad timeout 'soon'"},
        {"wait-for X visible", "line 1: unexpected 'visible'"},
        {"key space", "line 1: unknown key 'space'"},
        {"advance forever", "line 1: bad seconds 'forever'"},
        {"screenshot ../../etc/x",
         "line 1: bad screenshot name '../../etc/x' (letters, digits, . _ - only)"},
        {"screenshot .hidden",
         "line 1: bad screenshot name '.hidden' (letters, digits, . _ - only)"},
        {"type \"open", "line 1: unterminated quote"},
        {"expect-text", "line 1: missing text"},
        {"back now", "line 1: expects 0 arguments"},
        {"notifications maybe", "line 1: notifications takes allow or deny, not 'maybe'"},
        {"notifications allow timeout 0", "line 1: bad timeout '0'"},
        {"push-send Hi", "line 1: expects a title, a body and a link"},
    };
    for (const auto& [script, error] : cases) {
        const auto parsed = ParseScenario(script);
        ASSERT_FALSE(parsed) << script;
        EXPECT_EQ(parsed.error().message, error) << script;
    }
}

// The form fixture: a title, a name field, an Ok button, a scrolling list and a hidden panel.
class ScenarioRun : public ::testing::Test {
  protected:
    ScenarioRun() : runtime(clock, Engine::RuntimeOptions{.screenSize = {360, 640}}) {
        // Registration comes before any run loads form.json, from which the tests expect working
        // buttons, labels and input fields.
        Engine::RegisterUiComponents();
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/vantor-e2e-XXXXXX";
        // mkdtemp writes the generated name over the X characters, so it needs the string's own
        // writable buffer. A constructor cannot use the ASSERT macros, which return from the
        // function, hence ADD_FAILURE.
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create " << pattern;
        shots = pattern;
        options.headless = true;
        options.width = 360;
        options.height = 640;
        options.screenshotDir = shots;
        options.paceFrames = false;
        host.backKey = [this] { ++backPresses; };
        // One address has a code; for others the empty result leads to the script error about the
        // outbox. The link callback below follows the same rule.
        host.signInCode = [](const std::string& email) -> std::optional<std::string> {
            if (email == "ada@example.com") return "K7Q2ZP";
            return std::nullopt;
        };
        host.signInLink = [](const std::string& email) -> std::optional<std::string> {
            if (email == "ada@example.com") return "http://127.0.0.1/link?mode=signIn&oobCode=K7";
            return std::nullopt;
        };
        host.log = [this](const std::string& line) { logged.push_back(line); };
        host.deepLink = [this](const std::string& url) { links.push_back(url); };
    }
    // Takes away everything a test left in the folder, including pictures of failed lines and
    // contact sheets in subfolders.
    ~ScenarioRun() override { std::filesystem::remove_all(shots); }

    // Runs `script` on a freshly loaded form for at most `maxFrames` frames.
    // `midway` runs after the first frame, to change the form under the running script.
    Status Run(const std::string& script, int maxFrames = 3000,
               const std::function<void()>& midway = {}) {
        // The old simulator is attached to this runtime, so it goes before the scene beneath it is
        // replaced.
        simulator.reset();
        if (!runtime.LoadSceneFile(std::filesystem::path(E2E_DATA_DIR) / "form.json"))
            return Status::Failed;
        // Only the click count and the finished edits start afresh. Back presses, logged lines and
        // links keep growing from run to run, so a test with several runs clears what it wants to
        // compare.
        clicks = 0;
        endEdits.clear();
        // Loading replaces the form's objects, so the listeners must be attached again for each
        // run.
        Find("Form/OkButton")->GetComponent<Engine::Button>()->onClick.AddListener([this] {
            ++clicks;
        });
        Field()->onEndEdit.AddListener([this](const std::string&, Engine::EndEditReason reason) {
            endEdits.push_back(reason);
        });
        auto parsed = ParseScenario(script);
        if (!parsed) {
            // Records a failure in addition to returning Failed. Otherwise a test that expects a
            // script to fail would also pass on a script that merely has a typing error.
            ADD_FAILURE() << parsed.error().message;
            return Status::Failed;
        }
        // Built from the options and host as they stand now; tests set things like the contact
        // sheet path or screenChanged before calling Run.
        simulator = std::make_unique<Simulator>(options, host);
        if (!simulator->Attach(runtime)) {
            ADD_FAILURE() << simulator->error();
            return Status::Failed;
        }
        simulator->SetScenario(std::move(*parsed));
        // The limit ends scripts that would never finish. midway runs after frame 0, and only if
        // that frame reports that the run goes on. That is why scripts with a planted change begin
        // with an advance: the change is in place before their second line runs.
        for (int i = 0; i < maxFrames && simulator->Frame(); ++i)
            if (i == 0 && midway) midway();
        return simulator->scenario()->status();
    }

    Engine::GameObject* Find(std::string_view path) const { return runtime.FindObject(path); }
    // Usable once Run has loaded the form, as neither the object nor the component is checked for
    // null.
    Engine::InputField* Field() const {
        return Find("Form/NameField")->GetComponent<Engine::InputField>();
    }
    // Describes the latest run; before the first one there is no simulator and the result is
    // empty.
    std::string Error() const { return simulator ? simulator->scenario()->error() : ""; }

    std::shared_ptr<Engine::ManualClock> clock = std::make_shared<Engine::ManualClock>();
    Engine::Runtime runtime;
    SimulatorOptions options;
    SimulatorHost host;
    std::unique_ptr<Simulator> simulator;
    std::filesystem::path shots;
    int clicks = 0;
    std::vector<Engine::EndEditReason> endEdits;
    int backPresses = 0;
    std::vector<std::string> logged;
    std::vector<std::string> links;
};

TEST_F(ScenarioRun, TapsTypesAndTakesANonBlankScreenshot) {
    const auto status = Run(R"(
wait-for OkButton active
expect-text Sign in
tap OkButton
tap Form/NameField
type Adx
key backspace
type a
wait-until-text Ada timeout 1
key enter
screenshot form
log finished
)");
    ASSERT_EQ(status, Status::Passed) << Error();
    EXPECT_EQ(clicks, 1);
    // Typing Adx, deleting the x and typing a gives Ada. The enter key then ends the edit, which
    // accounts for the single KeyboardDone entry.
    EXPECT_EQ(Field()->text(), "Ada");
    EXPECT_EQ(endEdits, std::vector{Engine::EndEditReason::KeyboardDone});
    EXPECT_EQ(logged, (std::vector<std::string>{"finished"}));

    const auto file = shots / "form.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // A loaded PNG may come in another pixel layout. After the conversion the bytes are in the
    // order red, green, blue, alpha, as the reader below expects. The result is a separate
    // surface, so the loaded one can be freed at once.
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->w, 360);
    EXPECT_EQ(image->h, 640);
    // The button's blue sits 50 px below the screen centre; the backdrop fills the corners.
    const auto pixel = [&](int x, int yDown) {
        // Rows are pitch bytes apart, which may be more than width times 4. The picture counts y
        // downwards, unlike the engine, whose y points up.
        const auto* p = static_cast<const uint8_t*>(image->pixels) + yDown * image->pitch + x * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // Stays 90 pixels left of the button's centre to miss the caption in its middle. Row 370 from
    // the top is height 270 in engine coordinates on the 640-pixel screen.
    EXPECT_EQ(pixel(180 - 90, 320 + 50), (Rgba{0x20, 0x50, 0xff, 255}));
    EXPECT_EQ(pixel(5, 5), (Rgba{0x20, 0x28, 0x30, 255}));
    SDL_FreeSurface(image);
}

TEST_F(ScenarioRun, FailingLinesStopTheScriptWithTheirLineNumber) {
    // The messages separate objects that do not exist from those that exist but are not shown:
    // Missing times out on a plain wait, whereas HiddenPanel fails only when it has to be active
    // or is tapped. Row 3 exists as well, but the list's mask keeps its text from being drawn.
    const std::pair<std::string, std::string> cases[] = {
        {"log a\nwait-for Missing timeout 0.5\nlog never",
         "line 2: timed out after 0.5 s waiting for 'Missing'"},
        {"wait-for HiddenPanel active timeout 0.25",
         "line 1: timed out after 0.25 s waiting for 'HiddenPanel' to be shown"},
        {"tap HiddenPanel", "line 1: no shown object 'HiddenPanel' to tap"},
        {"wait-until-text secret timeout 0.5",
         "line 1: timed out after 0.5 s waiting for text 'secret'"},
        {"expect-text Row 3", "line 1: text not drawn: 'Row 3'"},
        {"code-from-outbox bob@example.com",
         "line 1: no sign-in code in the outbox for 'bob@example.com'"},
        {"link-from-outbox bob@example.com",
         "line 1: no sign-in link in the outbox for 'bob@example.com'"},
        {"wait-for OkButton hidden timeout 0.25",
         "line 1: timed out after 0.25 s waiting for 'OkButton' to be hidden"},
        {"drag OkButton Nowhere", "line 1: no shown object 'Nowhere' to drag to"},
        {"notifications allow timeout 0.25", "line 1: no notification permission prompt shown"},
        {"push-send \"Sky Farm\" Hello zirivadado://game?id=skyfarm",
         "line 1: this simulator cannot send push messages"},
    };
    for (const auto& [script, error] : cases) {
        // Run keeps logged lines, so without this a line from an earlier case could be mistaken
        // for one from this case.
        logged.clear();
        EXPECT_EQ(Run(script), Status::Failed) << script;
        EXPECT_EQ(Error(), error);
        // The word follows the failing line in the script, so finding it in the log would mean
        // that the script went on after the failure.
        EXPECT_TRUE(std::find(logged.begin(), logged.end(), "never") == logged.end());
    }
    EXPECT_TRUE(std::filesystem::exists(shots / "failed-line-2.png"));
}

TEST_F(ScenarioRun, WhatAPersonCouldNotSeeFailsTheScript) {
    struct Case {
        std::string script;
        std::function<void()> midway;
        std::string error;  // a part of it
    };
    const auto move = [this](std::string_view path, Engine::Vector2 to) {
        // The returned function keeps path as a view, not a copy, so callers must pass text that
        // lives until the run, such as the literals below.
        return [this, path, to] { Find(path)->rect().anchoredPosition = to; };
    };
    // Each change lands after the first frame, while the script is still in its advance. The
    // numbers in the errors follow from the move: a button anchored at the centre and shifted by
    // 400, -50 has its centre at 180 + 400 = 580 and 320 - 50 = 270. In the last case no command
    // fails; a logged warning is enough to stop the script.
    const Case cases[] = {
        {"advance 0.1\ntap Row2", move("Form/List", {0, 100}),
         "cannot tap 'Row2': its centre (180,300 0x0) is outside 'List', which clips it"},
        {"advance 0.1\ntap OkButton", move("Form/OkButton", {400, -50}),
         "cannot tap 'OkButton': its centre (580,270 0x0) is off the 360x640 screen"},
        {"advance 0.1\nscreenshot t", move("Form/Title", {0, 40}),
         "line 2: text drawn outside the screen in t.png: 'Sign in'"},
        {"advance 0.5\nlog never", [] { Engine::Log::Warning("Missing String: Nope"); },
         "Missing String: Nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        logged.clear();
        EXPECT_EQ(Run(c.script, 3000, c.midway), Status::Failed);
        EXPECT_NE(Error().find(c.error), std::string::npos) << Error();
        EXPECT_TRUE(std::find(logged.begin(), logged.end(), "never") == logged.end());
        // The failure must also appear in the simulator's closing summary, not just in the
        // scenario's own error.
        EXPECT_NE(simulator->Summary().find("scenario failed"), std::string::npos);
    }
    EXPECT_EQ(clicks, 0);
}

// Each layout check, with one fault planted in the otherwise sound form.
TEST_F(ScenarioRun, LayoutChecksNameTheObjectAndItsFault) {
    // The untouched form has to pass first. Without that, an error in a later case might come from
    // the form itself and not from the planted fault.
    ASSERT_EQ(Run("advance 0.1\ncheck-layout\nscreenshot sound"), Status::Passed) << Error();
    struct Case {
        std::string name;
        std::function<void()> plant;
        std::string error;  // a part of it
    };
    const auto picture = [this](Engine::GameObject& object, int w, int h) {
        auto texture = Engine::MakeTexture("picture");
        texture->Resize(w, h);
        // Sets each byte to 255, alpha included, which makes the picture opaque white. Its size
        // matters here, because the check compares the picture's aspect with the drawn one.
        std::fill(texture->rgba.begin(), texture->rgba.end(), 0xff);
        object.AddComponent<Engine::RawImage>()->texture = texture;
        Testing::PlaceAt(object, 20, 20, 160, 80);
    };
    const Case cases[] = {
        {"content far longer than its rows",
         [this] {
             // The error puts the last child's end at 1400 - 800 = 600, so the remaining 800
             // pixels of the content would scroll past as empty space.
             Find("Form/List/Content")->rect().sizeDelta = {0, 1400};
         },
         "Form/List: its content runs 800 px below its last child (the view is 120 px)"},
        {"a label taller than its box",
         [this] {
             Find("Form/Title")->rect().sizeDelta = {0, 8};
         },
         "Form/Title: text 'Sign in' runs outside its box"},
        {"a caption moved onto the title",
         [this] {
             Find("Form/OkButton/Caption")->rect().anchoredPosition = {0, 320};
         },
         "Form/OkButton/Caption: text 'Ok' is drawn over 'Sign in' (Form/Title)"},
        {"a long word in a narrow button",
         [this] {
             // The word needs more width than the narrowed button offers, so wrapping has to break
             // inside it; the text and the width only cause the fault together.
             Find("Form/OkButton/Caption")->GetComponent<Engine::Label>()->text = "Acceptation";
             Find("Form/OkButton")->rect().sizeDelta = {70, 240};
         },
         "Form/OkButton/Caption: text 'Acceptation' splits a word across lines"},
        {"an invisible layer over the button",
         [this] {
             auto* cover = runtime.CreateObject("Cover", Find("Form"));
             // Although fully transparent, the image still takes taps. As the last child of the
             // form it lies above the button and intercepts them.
             cover->AddComponent<Engine::Image>()->color = {0, 0, 0, 0};
             Testing::PlaceAt(*cover, 0, 0, 360, 640);
         },
         "Form/OkButton: shown but covered at its centre (180,270 0x0) by 'Form/Cover', which "
         "takes its taps"},
        {"a wide picture fitted as a square",
         [&, this] {
             auto* photo = runtime.CreateObject("Photo", Find("Form"));
             picture(*photo, 200, 100);
             auto* fitter = photo->AddComponent<Engine::AspectRatioFitter>();
             fitter->aspectMode = Engine::AspectRatioFitter::AspectMode::HeightControlsWidth;
             // The object is placed at 160 by 80, and the fitter derives the width from the
             // height: 80 times 1 is 80. A picture of 200 by 100 has aspect 2, so it is drawn at
             // half its proper width, the 50% in the error.
             fitter->aspectRatio = 1;
         },
         "Form/Photo: picture drawn at 80x80 (aspect 1.00) for a picture of aspect 2.00: "
         "squeezed 50%"},
        {"a notch over the title",
         [this] {
             // Leaves the top 80 of the 640 pixels outside the usable area, which is where the
             // title stands.
             runtime.SetSafeArea(Engine::Rect{0, 0, 360, 560});
         },
         "Form/Title: text 'Sign in' drawn at"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taking a screenshot runs the same layout checks as check-layout, so each fault has to
        // stop both scripts on their second line.
        for (const auto* script : {"advance 0.1\ncheck-layout", "advance 0.1\nscreenshot shot"}) {
            EXPECT_EQ(Run(script, 3000, c.plant), Status::Failed) << script;
            EXPECT_NE(Error().find("line 2: layout faults"), std::string::npos) << Error();
            EXPECT_NE(Error().find(c.error), std::string::npos) << Error();
        }
        // The area belongs to the runtime and not to the scene, so loading the form again would
        // not reset it, and the next case would inherit the notch.
        runtime.SetSafeArea(std::nullopt);
    }
}

TEST_F(ScenarioRun, ExpectShownWantsTheWholeObjectInView) {
    // Row5 counts as hidden although it is active, because the wait goes by what can be seen on
    // the screen.
    ASSERT_EQ(Run("expect-shown OkButton\nwait-for Row5 hidden timeout 0.1"), Status::Passed)
        << Error();
    EXPECT_EQ(Run("expect-shown Row2"), Status::Failed);
    EXPECT_NE(Error().find("line 1: 'Row2' is not wholly shown: it lies at"), std::string::npos)
        << Error();
    EXPECT_NE(Error().find("beyond the 360x640 screen"), std::string::npos) << Error();
    EXPECT_EQ(Run("advance 0.1\nexpect-shown Row1", 3000,
                  [this] {
                      // Scrolls the content up by 60, which pushes part of Row1 over the list's
                      // edge. Partly visible is not enough for expect-shown.
                      Find("Form/List/Content")->rect().anchoredPosition = {0, 60};
                  }),
              Status::Failed);
    EXPECT_NE(Error().find("partly outside 'List'"), std::string::npos) << Error();
    // Under an opaque panel, the button is hidden from a person.
    const auto cover = [this] {
        auto* panel = runtime.CreateObject("Panel", Find("Form"));
        // Opaque, in contrast to the transparent cover among the layout faults, so the button
        // beneath it counts as hidden. The same wait without the panel, run first, must time out.
        panel->AddComponent<Engine::Image>()->color = {0, 0, 0, 1};
        Testing::PlaceAt(*panel, 0, 0, 360, 640);
    };
    EXPECT_EQ(Run("wait-for OkButton hidden timeout 0.2"), Status::Failed);
    EXPECT_EQ(Run("advance 0.1\nwait-for OkButton hidden timeout 0.2", 3000, cover), Status::Passed)
        << Error();
    EXPECT_EQ(Run("expect-opened https://example.com"), Status::Failed);
    EXPECT_EQ(Error(), "line 1: not opened: 'https://example.com'");
}

TEST_F(ScenarioRun, AContactSheetShowsEveryScreenshotOfTheRun) {
    // The test does not create the sheets folder, so writing the sheet has to do that.
    options.contactSheet = shots / "sheets" / "all.png";
    ASSERT_EQ(Run("screenshot one\nscreenshot two\nscreenshot one\nscreenshot three"),
              Status::Passed)
        << Error();
    SDL_Surface* sheet = IMG_Load(options.contactSheet.string().c_str());
    ASSERT_NE(sheet, nullptr) << IMG_GetError();
    // Three distinct screenshots, each in its own 480-pixel cell with its name under it.
    EXPECT_EQ(sheet->w, 3 * (480 + 8) + 8);
    // One row of cells: 480 for the picture, 28 for the name below it and a gap of 8 above and
    // below make 524. The width is 3 times 488 plus 8, or 1472; a second cell for the repeated
    // name would make it 1960.
    EXPECT_EQ(sheet->h, 480 + 28 + 8 + 8);
    SDL_FreeSurface(sheet);
}

TEST_F(ScenarioRun, AlternativesNameTheFirstShownObject) {
    ASSERT_EQ(
        Run("wait-for HiddenPanel|OkButton active timeout 0.1\ntap Nowhere|HiddenPanel|OkButton"),
        Status::Passed)
        << Error();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScenarioRun, HiddenObjectsAreFoundForPlainWaits) {
    EXPECT_EQ(Run("wait-for HiddenPanel timeout 0.1\nwait-for Form/HiddenPanel/Secret timeout 0.1"),
              Status::Passed)
        << Error();
    // Waiting for something to be hidden also succeeds when no object has that name, so a misspelt
    // name passes here without notice.
    EXPECT_EQ(Run("wait-for HiddenPanel hidden\nwait-for NoSuchObject hidden"), Status::Passed)
        << Error();
}

TEST_F(ScenarioRun, DraggingScrollsAListToRowsTheMaskHid) {
    // Upwards is positive, so the drag pulls the content up and brings lower rows into view. The
    // short advance gives the list time to settle before the text is checked.
    ASSERT_EQ(Run("expect-text Row 1\ndrag List 0,200\nadvance 0.2\nexpect-text Row 3"),
              Status::Passed)
        << Error();
    // Asks for more than 150 of the 200 pixels dragged, leaving room for a part of the movement
    // that does not turn into scrolling.
    EXPECT_GT(Find("Form/List/Content")->rect().anchoredPosition.y, 150);
    EXPECT_FALSE(simulator->renderer()->IsTextDrawn("Row 1")) << "scrolled out of the mask";
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScenarioRun, TheNotificationPromptIsAnsweredAsTheOptionOrTheScriptSays) {
    using Permission = Engine::NotificationPermissionStatus;
    // The host and the test share this object: the test places the permission request on it, and
    // the simulator answers the request during the run.
    auto os = std::make_shared<Engine::DesktopOsActions>();
    host.webViews = os;
    struct Case {
        const char* mode;
        const char* script;
        Permission answer;
    };
    for (const auto& c : {Case{"allow", "advance 0.1", Permission::Allowed},
                          Case{"deny", "advance 0.1", Permission::Denied},
                          Case{"ask", "advance 0.5\nnotifications deny", Permission::Denied}}) {
        SCOPED_TRACE(c.mode);
        options.notifications = c.mode;
        // Made before the run starts, so it is already waiting when the simulator appears. Each
        // case makes its own, since an answered request is no longer pending.
        const auto request = os->RequestNotificationPermission();
        ASSERT_EQ(Run(c.script), Status::Passed) << Error();
        EXPECT_FALSE(request->IsPending());
        EXPECT_EQ(request->Status(), c.answer);
    }
    // Headless and asked, only the script answers: the prompt waits.
    options.notifications = "ask";
    // With the ask option and no notifications line in the script there is nobody to answer, so
    // the request must outlast the run unanswered.
    const auto waiting = os->RequestNotificationPermission();
    ASSERT_EQ(Run("advance 0.5"), Status::Passed) << Error();
    EXPECT_TRUE(waiting->IsPending());
}

TEST_F(ScenarioRun, DeviceCommandsReachTheHost) {
    std::vector<std::tuple<int, int, bool>> screens;
    // Set before Run, which hands the host to the simulator when building it.
    host.screenChanged = [&](int w, int h, bool landscape) {
        screens.emplace_back(w, h, landscape);
    };
    const auto status = Run(R"(
back
key escape
tap NameField
key escape
deep-link vantor://game?id=7
rotate
tap NameField
code-from-outbox ada@example.com
link-from-outbox ada@example.com
advance 2
)");
    ASSERT_EQ(status, Status::Passed) << Error();
    // One press comes from the back command and one from the first escape, when no field has the
    // focus. The second escape goes to the tapped field and ends its edit, so it shows up as
    // KeyboardCancel below and not as a third press.
    EXPECT_EQ(backPresses, 2) << "escape is the back key unless a field takes it";
    EXPECT_EQ(endEdits, std::vector{Engine::EndEditReason::KeyboardCancel});
    // The link from the outbox takes the same callback as the deep-link command, so both arrive in
    // one list in script order.
    EXPECT_EQ(links, (std::vector<std::string>{"vantor://game?id=7",
                                               "http://127.0.0.1/link?mode=signIn&oobCode=K7"}));
    EXPECT_EQ(screens, (std::vector<std::tuple<int, int, bool>>{{640, 360, true}}));
    EXPECT_EQ(runtime.screenSize(), (Engine::Vector2{640, 360}));
    // The code from the outbox is typed into the field tapped just before it. That second tap
    // comes after the rotation, so it also shows that taps find their target on the turned screen.
    EXPECT_EQ(Field()->text(), "K7Q2ZP");
    EXPECT_GE(runtime.timeState().unscaledTime, 2.0);
}

}  // namespace
}  // namespace Vantor::Runner::Testing
