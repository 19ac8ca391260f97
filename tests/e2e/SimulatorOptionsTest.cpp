#include <gtest/gtest.h>

#include <vector>

#include "runner/sim/SimulatorOptions.h"

namespace Vantor::Runner {
namespace {

ParsedSimulatorOptions Parse(std::vector<const char*> args) {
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
                               "--seconds",
                               "3"});
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const auto& o = parsed.options;
    EXPECT_EQ(o.backendUrl, "http://127.0.0.1:9000");
    EXPECT_EQ(o.deviceDir, "/tmp/dev");
    EXPECT_EQ(o.platform, "ios");
    EXPECT_EQ(o.locale, "fr_FR");
    EXPECT_EQ(o.width, 1080) << "a size is kept in portrait form";
    EXPECT_EQ(o.height, 1920);
    EXPECT_TRUE(o.landscape);
    EXPECT_EQ(o.ScreenSize(), (Engine::Vector2{1920, 1080}));
    EXPECT_EQ(o.deepLink, "vantor://hub?x=1");
    EXPECT_EQ(o.referrer, "utm_source=mail");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "demo.txt");
    EXPECT_EQ(o.screenshotDir, "shots");
    EXPECT_EQ(o.unparsed, (std::vector<std::string>{"--seconds", "3"}));
}

TEST(SimulatorOptions, DefaultsToAPortraitAndroidPhone) {
    const auto parsed = Parse({});
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.options.platform, "android");
    EXPECT_EQ(parsed.options.ScreenSize(), (Engine::Vector2{1080, 1920}));
    EXPECT_FALSE(parsed.options.headless);
}

TEST(SimulatorOptions, RefusesBadValues) {
    const std::vector<std::vector<const char*>> cases = {
        {"--platform", "windows"}, {"--locale", "french"}, {"--locale", "fr_fr"},
        {"--size", "0x100"},       {"--size", "100"},      {"--size", "99999x100"},
        {"--size", "12ax40"},      {"--backend"},
    };
    for (const auto& args : cases) {
        const auto parsed = Parse(args);
        EXPECT_FALSE(parsed.ok()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
}

}  // namespace
}  // namespace Vantor::Runner
