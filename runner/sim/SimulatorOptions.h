#pragma once
// Launch options of the desktop simulator, parsed from the command line.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/Expected.h"
#include "platform/engine/core/Math.h"

namespace Vantor::Runner {

struct SimulatorOptions {
    // For the app's bootstrap (main): backend address (empty: embedded emulator), device folder.
    std::string backendUrl;
    std::filesystem::path deviceDir;
    // For the device kit.
    std::string platform = "android";  // "android", "ios" or "desktop"
    std::string locale;                // "xx_YY"; empty: the environment's
    std::string deepLink;              // launch address
    std::string referrer;              // install referrer
    std::string signedIn;              // e-mail of a user signed in on the device before launch
    bool offline = false;              // the phone starts without a connection (airplane mode)
    // How the person answers the notification permission prompt: "allow", "deny", or "ask" (a
    // dialog in the window; headless, the script's `notifications` command answers).
    std::string notifications = "ask";
    // For the simulator itself.
    int width = 1080;  // portrait width and height of the device
    int height = 1920;
    bool landscape = false;
    // Safe-area insets of the portrait form in pixels (notch, rounded corners, gesture bar):
    // top, right, bottom, left. They turn with the device.
    std::array<int, 4> safeInsets{0, 0, 0, 0};
    bool headless = false;
    std::filesystem::path script;
    std::filesystem::path screenshotDir = ".";
    std::filesystem::path contactSheet;  // empty: none
    // Not a command-line option: frames keep to the target frame rate in real time, also
    // headless (where each frame still advances the manual clock by exactly one frame), so the
    // app's timers and the network keep their real proportions. Tests without a network turn
    // it off to run as fast as frames can be drawn.
    bool paceFrames = true;
    // Arguments this parser does not know, in order, for main to handle or refuse.
    std::vector<std::string> unparsed;

    // The screen at launch: width and height swapped in landscape.
    Engine::Vector2 ScreenSize() const;
    // The safe area of the screen in that orientation (pixels, y up); none without insets.
    std::optional<Engine::Rect> SafeArea(bool inLandscape) const;
};

// "INVALID_ARGUMENT" with the option and what it takes for the first bad one.
Engine::Expected<SimulatorOptions> ParseSimulatorOptions(int argc, const char* const* argv);

// One line per option, for --help, aligned with the program's own options (`more`).
struct UsageLine {
    std::string option;
    std::string meaning;
};
std::string SimulatorUsage(const std::vector<UsageLine>& more = {});

}  // namespace Vantor::Runner
