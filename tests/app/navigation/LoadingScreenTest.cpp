// The loading screen's intro choice and its behaviour when start-up or the intro do not finish.
#include <gtest/gtest.h>

#include "app/core/loadingScreen.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/services/DeviceKit.h"
#include "platform/engine/services/FakeDevice.h"
#include "tests/app/navigation/NavigationWorld.h"

namespace Vantor::Testing {
namespace {

// A screen size in pixels and the name of the object whose video should be chosen.
struct AspectCase {
    int width, height;
    const char* expected;
};

// The choice depends on the longer side over the shorter, so turning the device does not change
// it.
TEST(LoadingScreen, IntroVideoFollowsTheAspectRatioInEveryOrientation) {
    const auto device = std::make_shared<Engine::FakeDevice>();
    const Engine::ScopedDeviceKit services({.device = device});
    Engine::Runtime runtime(std::make_shared<Engine::ManualClock>());
    Engine::ProvideDeviceKit(runtime, {.device = device});
    auto* host = runtime.CreateObject("Loading");
    // Switched off before the component is added, so the component never sits on an active object
    // and only the choice of video is exercised.
    host->SetActive(false);
    auto* loading = host->AddComponent<loadingScreen>();
    // Empty objects are enough, since the test only compares their names.
    const auto video = [&](const char* name) { return runtime.CreateObject(name); };
    loading->videoPortrait = video("ordinary");
    loading->videoPortraitFoldz = video("foldz");
    loading->videoPortrailUnfoldz = video("unfoldz");
    loading->videoLandscape = video("landscape");
    // 2400 by 1040 is about 2.31 and gives "foldz", 1300 by 1000 is 1.3 and gives "unfoldz". The
    // ratios 1.4, 1.78 and 2.2 in between stay "ordinary", so they bound the two limits from the
    // inside.
    const AspectCase cases[] = {
        {1040, 2400, "foldz"},    {2400, 1040, "foldz"},    {1000, 1300, "unfoldz"},
        {1080, 1920, "ordinary"}, {1920, 1080, "ordinary"}, {1000, 2200, "ordinary"},
        {1000, 1400, "ordinary"},
    };
    for (const auto& c : cases) {
        // The size changes under the same component, so the choice must be made anew on each call.
        device->screen = {.width = c.width, .height = c.height};
        EXPECT_EQ(loading->GetVideoPortrait()->name(), c.expected) << c.width << "x" << c.height;
    }
    device->screen = {.width = 2400, .height = 1040};
    // The ordinary landscape video is set but is not used as a substitute, so callers must be
    // ready for null.
    EXPECT_EQ(loading->GetVideoLandscape(), nullptr);  // no landscape "Foldz" object set
}

// The landing screen has to wait for the dependency check, however long the intro has been
// running.
TEST(LoadingScreen, NeverLeavesWhileTheDependencyCheckIsPending) {
    DeviceSetup setup;
    auto options = NavigationOptions(setup);
    // Never completed while the world runs, so the check stays pending.
    const Engine::TaskSource<Backend::DependencyResult> never;
    options.replaceClients = [never](Backend::App::Clients& clients) {
        clients.checkDependencies = [never] { return never.GetTask(); };
    };
    TestWorld world(options);
    world.Start();
    auto* menu = mainMenu::Instance();
    auto* loading = world.Find<loadingScreen>();
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(loading->VideoPlayer(), nullptr);
    EXPECT_TRUE(loading->VideoPlayer()->IsPlaying());
    // 1200 frames, to give a timeout or the end of the intro the chance to open the landing screen
    // too early.
    world.TickFrames(60 * 20);
    EXPECT_TRUE(Shown(menu->loadingScreen.Get()));
    EXPECT_FALSE(loading->InProcess());
    EXPECT_FALSE(Shown(menu->LandingScreen()));
    // A task that never ends holds its continuation (and that its task) for ever.
    world.Stop();
    // Cancelling ends the task, which lets go of the continuation; it is done after the world has
    // stopped, so nothing in the run reacts to it.
    never.SetCancelled();
}

// Preparing the video fails here, and start-up must go on to the landing screen without it.
TEST(LoadingScreen, AnIntroThatCannotBePreparedDoesNotHangTheApp) {
    DeviceSetup setup;
    auto options = NavigationOptions(setup);
    // Every intro clip of the scene is a file that is not a video.
    for (const char* clip : {"portrait", "portrait_foldz", "portrait_unfoldz", "landscape",
                             "landscape_foldz", "landscape_unfoldz"})
        options.contentOverrides[std::string("media/intro/intro_") + clip + ".mp4"] = "not a video";
    TestWorld world(options);
    world.Start();
    // Would run into the time limit if the loading screen kept waiting for a video that never
    // becomes ready.
    ASSERT_TRUE(world.TickUntil([] { return Shown(mainMenu::Instance()->LandingScreen()); }));
    // Confirms that the landing screen was reached by way of the failure and not because a clip
    // played after all.
    EXPECT_TRUE(world.log().Contains("the intro video could not be prepared"));
}

}  // namespace
}  // namespace Vantor::Testing
