// The simulator in a real window (run under a virtual X server): the phone is scaled to fit the
// desktop, and mouse clicks at window coordinates reach the widget drawn there.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/UiComponents.h"
#include "runner/sim/Simulator.h"

namespace Vantor::Runner {
namespace {

// The simulator's window: the only one this process opened.
SDL_Window* SimulatorWindow() {
    for (Uint32 id = 1; id < 16; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    return nullptr;
}

void PushMouse(Uint32 type, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    event.button.windowID = SDL_GetWindowID(SimulatorWindow());
    SDL_PushEvent(&event);
}

TEST(SimulatorWindow, ClicksAtWindowCoordinatesReachTheScaledPhone) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
    Engine::RegisterUiComponents();
    Engine::Runtime runtime{std::make_shared<Engine::ManualClock>(), {.screenSize = {1080, 1920}}};
    ASSERT_TRUE(runtime.LoadSceneFile(std::filesystem::path(E2E_DATA_DIR) / "form.json"));
    int clicks = 0;
    runtime.FindObject("Form/OkButton")->GetComponent<Engine::Button>()->onClick.AddListener([&] {
        ++clicks;
    });
    SimulatorOptions options;  // a window
    options.paceFrames = false;
    Simulator simulator{options};
    if (!simulator.Attach(runtime)) GTEST_SKIP() << simulator.error();

    SDL_Window* window = SimulatorWindow();
    ASSERT_NE(window, nullptr);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_LT(h, 1920) << "scaled to fit the desktop";
    EXPECT_NEAR(static_cast<double>(w) / h, 1080.0 / 1920.0, 0.01);

    // The button is 200x80 device pixels, 50 below the centre: click its window position.
    const int x = w / 2;
    const int y = h / 2 + static_cast<int>(50.0 * h / 1920);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(simulator.Frame());
    PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
    ASSERT_TRUE(simulator.Frame());
    PushMouse(SDL_MOUSEBUTTONUP, x, y);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(simulator.Frame());
    EXPECT_EQ(clicks, 1);

    PushMouse(SDL_MOUSEBUTTONDOWN, 2, 2);  // the backdrop, nowhere near the button
    ASSERT_TRUE(simulator.Frame());
    PushMouse(SDL_MOUSEBUTTONUP, 2, 2);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(simulator.Frame());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(simulator.renderer()->IsTextDrawn("Sign in"));
}

}  // namespace
}  // namespace Vantor::Runner
