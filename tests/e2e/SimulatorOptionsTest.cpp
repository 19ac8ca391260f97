/*
 * Checks how the simulator's command line becomes a SimulatorOptions value. The tests with
 * arguments go through the local Parse helper, which builds an argv-like array and returns either
 * the options or an error. They cover values that are normalised on the way in, defaults, refusals
 * and the geometry derived from the size and insets. The last test reads the usage text instead
 * and checks its layout.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runner/sim/SimulatorOptions.h"

namespace Vantor::Runner {
namespace {

// The vector is taken by value, so the program name can be put in front as argv[0] without
// touching the caller's list. Options therefore start at index 1, as they would in main.
Engine::Expected<SimulatorOptions> Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vantor-hub");
    return ParseSimulatorOptions(static_cast<int>(args.size()), args.data());
}

TEST(SimulatorOptions, ParsesEveryOptionInBothSpellings) {
    const auto parsed = Parse({"--backend",
                               "http://127.0.0.1:9000",
                               "--device=/tmp/dev",
                               "--platform",
                               "IOS",
                               "--locale",
                               "fr_FR",
                               "--size",
                               "1920x1080",
                               "--landscape",
                               "--deep-link",
                               "vantor://hub?x=1",
                               "--referrer",
                               "utm_source=mail",
                               "--headless",
                               "--script",
                               "demo.txt",
                               "--screenshot-dir",
                               "shots",
                               "--notifications=Allow",
                               "--seconds",
                               "3"});
    ASSERT_TRUE(parsed) << parsed.error().message;
    const auto& o = *parsed;
    EXPECT_EQ(o.backendUrl, "http://127.0.0.1:9000");
    EXPECT_EQ(o.deviceDir, "/tmp/dev");
    // "IOS" went in, so the platform is matched without regard to case and stored in lower case;
    // "Allow" below is treated the same way.
    EXPECT_EQ(o.platform, "ios");
    EXPECT_EQ(o.locale, "fr_FR");
    EXPECT_EQ(o.width, 1080) << "a size is kept in portrait form";
    EXPECT_EQ(o.height, 1920);
    EXPECT_TRUE(o.landscape);
    // ScreenSize applies the orientation: 1080x1920 is stored, and --landscape swaps it back to
    // 1920x1080.
    EXPECT_EQ(o.ScreenSize(), (Engine::Vector2{1920, 1080}));
    EXPECT_EQ(o.deepLink, "vantor://hub?x=1");
    EXPECT_EQ(o.referrer, "utm_source=mail");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "demo.txt");
    EXPECT_EQ(o.screenshotDir, "shots");
    EXPECT_EQ(o.notifications, "allow");
    // Unknown arguments are not an error. They are kept in order, values included, so the caller
    // can read its own options from them.
    EXPECT_EQ(o.unparsed, (std::vector<std::string>{"--seconds", "3"}));
}

TEST(SimulatorOptions, DefaultsToAPortraitAndroidPhone) {
    const auto parsed = Parse({});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->platform, "android");
    EXPECT_EQ(parsed->ScreenSize(), (Engine::Vector2{1080, 1920}));
    EXPECT_FALSE(parsed->headless);
    EXPECT_EQ(parsed->notifications, "ask");
}

TEST(SimulatorOptions, RefusesBadValues) {
    const std::vector<std::vector<const char*>> cases = {
        {"--platform", "windows"},
        {"--locale", "french"},
        {"--locale", "fr_fr"},
        {"--size", "0x100"},
        {"--size", "100"},
        {"--size", "99999x100"},
        {"--size", "12ax40"},
        {"--backend"},
        {"--safe-area", "10,20,30"},
        {"--safe-area", "1,2,3,4,5"},
        {"--safe-area", "-1,0,0,0"},
        {"--safe-area", "a,b,c,d"},
        {"--notifications", "maybe"},
    };
    for (const auto& args : cases) {
        const auto parsed = Parse(args);
        // The bare "--backend" case has no second element, hence the size check before printing
        // it.
        EXPECT_FALSE(parsed) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(SimulatorOptions, SafeAreaInsetsTurnWithTheDevice) {
    // The insets go top, right, bottom, left. Upright, the width is 720 - 10 - 0 = 710 and the
    // height 1280 - 60 - 40 = 1180.
    const auto parsed = Parse({"--size", "720x1280", "--safe-area", "60,0,40,10"});
    ASSERT_TRUE(parsed) << parsed.error().message;
    const auto tall = parsed->SafeArea(false);
    ASSERT_TRUE(tall.has_value());
    EXPECT_EQ(*tall, (Engine::Rect{10, 40, 710, 1180}));  // y up: the bottom bar is at y 0
    // Turned a quarter counter-clockwise: the notch (top) is on the left, the bar on the right.
    EXPECT_EQ(*parsed->SafeArea(true), (Engine::Rect{60, 10, 1180, 710}));
    EXPECT_FALSE(Parse({})->SafeArea(false).has_value());
}

TEST(SimulatorOptions, TheUsageListsEveryOptionInOneColumn) {
    const std::string usage = SimulatorUsage({{"--seconds N", "stop after N seconds"}});
    size_t column = std::string::npos;
    size_t lines = 0;
    for (size_t start = 0; start < usage.size(); ++lines) {
        const size_t end = usage.find('\n', start);
        const std::string line = usage.substr(start, end - start);
        // The search starts at 2 to step over the indent, finds the gap of two spaces after the
        // option, then the first character of its meaning.
        const size_t meaning = line.find_first_not_of(' ', line.find("  ", 2));
        if (column == std::string::npos) column = meaning;
        EXPECT_EQ(meaning, column) << line;
        start = end + 1;
    }
    // The count includes the extra "--seconds N" line passed in above.
    EXPECT_EQ(lines, 17u);
    for (const char* option : {"--safe-area", "--landscape", "--offline", "--script",
                               "--contact-sheet", "--seconds", "--notifications"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace Vantor::Runner
