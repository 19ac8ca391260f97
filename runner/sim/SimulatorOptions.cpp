/*
 * Turns the command line into a SimulatorOptions value, answers two geometry questions about it
 * and formats the help text. The parser walks the arguments once from left to right, fills one
 * local options object and stops at the first bad value, so a caller gets either a finished object
 * or an error. An option it does not know is no error here; it is handed back for the caller to
 * judge. Size and insets stay in portrait form whichever flags are given, and ScreenSize and
 * SafeArea turn them for landscape when asked, so --landscape may stand before or after --size.
 */
#include "runner/sim/SimulatorOptions.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <tuple>

namespace Vantor::Runner {

namespace {

// Bounds each side of --size. A third of it, 2730 in whole numbers, bounds each safe-area inset;
// that limit is fixed rather than taken from the chosen size, since --size may come later on the
// command line.
constexpr int kMaxSide = 8192;

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "12px" stores 12 but fails because the end was not reached. Empty text, a leading space or plus
// sign and a value too large for int fail as well. A minus sign passes, so callers check the
// range, and they parse into locals because out may be written even on failure.
bool ParseInt(std::string_view text, int& out) {
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc{} && result.ptr == end;
}

bool ParseSize(std::string_view text, int& width, int& height) {
    // Splits at the first x; a second one lands in the height part, so "100x200x3" fails in
    // ParseInt.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    int w = 0;
    int h = 0;
    if (!ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h)) return false;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    // The device's portrait form: the shorter side is the width.
    width = std::min(w, h);
    // Both "1920x1080" and "1080x1920" end as width 1080 and height 1920. The order typed does not
    // choose the orientation; --landscape does.
    height = std::max(w, h);
    return true;
}

// Plain character ranges rather than std::islower: the result does not depend on the C locale, and
// a negative char is simply out of range.
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// "xx" or "xx_YY" (two or three letter language, two letter region).
bool ValidLocale(std::string_view text) {
    const size_t underscore = text.find('_');
    // Without an underscore the position is npos and substr takes the whole text, so "fr" is all
    // language.
    const auto language = text.substr(0, underscore);
    if (language.size() < 2 || language.size() > 3) return false;
    for (const char c : language)
        if (!IsLower(c)) return false;
    if (underscore == std::string_view::npos) return true;
    // For "en_" the region is empty and for "en_GB_x" it is "GB_x"; the size check refuses both.
    const auto region = text.substr(underscore + 1);
    return region.size() == 2 && IsUpper(region[0]) && IsUpper(region[1]);
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF, which a plain char can hold for non-ASCII bytes.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "T,R,B,L": four whole numbers of pixels, each at most a third of the longer side.
bool ParseInsets(std::string_view text, std::array<int, 4>& out) {
    // Filled locally and copied out at the end, so a failed parse leaves the caller's insets as
    // they were.
    std::array<int, 4> insets{};
    for (size_t i = 0; i < insets.size(); ++i) {
        const size_t comma = text.find(',');
        const bool last = i + 1 == insets.size();
        // A comma must follow the first three numbers and must not follow the fourth. "0,80,0"
        // fails at the third number, which has no comma after it, and "1,2,3,4,5" at the fourth,
        // which has one.
        if (last != (comma == std::string_view::npos)) return false;
        if (!ParseInt(text.substr(0, comma), insets[i]) || insets[i] < 0 ||
            insets[i] > kMaxSide / 3)
            return false;
        if (!last) text = text.substr(comma + 1);
    }
    out = insets;
    return true;
}

}  // namespace

std::optional<Engine::Rect> SimulatorOptions::SafeArea(bool inLandscape) const {
    if (safeInsets == std::array<int, 4>{0, 0, 0, 0}) return std::nullopt;
    // The binding copies the array, so turning the values leaves the member in portrait form. With
    // insets 80,0,40,0 on 1080x1920, landscape gives left 80, right 40 and zero for top and
    // bottom, hence the rectangle x 80, y 0, 1800 by 1080.
    auto [top, right, bottom, left] = safeInsets;
    // Landscape is the portrait form turned a quarter counter-clockwise: its top edge goes left.
    if (inLandscape) std::tie(top, right, bottom, left) = std::tuple{right, bottom, left, top};
    const int w = inLandscape ? height : width;
    const int h = inLandscape ? width : height;
    const auto f = [](int v) { return static_cast<float>(v); };
    // The origin is the bottom left corner, so the bottom inset is y. Insets that together exceed
    // the screen give a width or height of 0 instead of a negative one.
    return Engine::Rect{f(left), f(bottom), f(std::max(0, w - left - right)),
                        f(std::max(0, h - top - bottom))};
}

Engine::Vector2 SimulatorOptions::ScreenSize() const {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    return landscape ? Engine::Vector2{h, w} : Engine::Vector2{w, h};
}

Engine::Expected<SimulatorOptions> ParseSimulatorOptions(int argc, const char* const* argv) {
    SimulatorOptions o;
    const auto fail = [](std::string text) {
        return Engine::Fail("INVALID_ARGUMENT", std::move(text));
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--"))
            if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
                // Split at the first equals sign only, so "--referrer=a=b" has the value "a=b".
                // The value is copied out before arg is cut down to the name.
                inlineValue = std::string(arg.substr(eq + 1));
                arg = arg.substr(0, eq);
            }
        // A flag takes no value: "--headless=1" matches nothing here or in the list below and ends
        // up in unparsed.
        const auto flag = [&](std::string_view name) { return arg == name && !inlineValue; };
        if (flag("--headless")) {
            o.headless = true;
            continue;
        }
        if (flag("--landscape")) {
            o.landscape = true;
            continue;
        }
        if (flag("--offline")) {
            o.offline = true;
            continue;
        }
        // An option that takes a value needs both an entry here and a branch below. Without the
        // entry it is treated as unknown before its branch is reached; without the branch its
        // value is consumed and dropped.
        static constexpr std::string_view valued[] = {
            "--backend",   "--device",        "--platform",     "--locale",         "--size",
            "--deep-link", "--referrer",      "--script",       "--screenshot-dir", "--safe-area",
            "--signed-in", "--contact-sheet", "--notifications"};
        bool known = false;
        for (const auto name : valued) known = known || arg == name;
        if (!known) {
            // Keeps the original argument, including any "=value" part that arg has lost. A
            // separate value after an unknown option is not skipped but judged on its own in the
            // next round.
            o.unparsed.emplace_back(argv[i]);
            continue;
        }
        if (!inlineValue && i + 1 >= argc) return fail(std::string(arg) + " needs a value");
        // Advancing i consumes the next argument whatever it looks like, so "--script --headless"
        // names a script called "--headless". An empty inline value, as in "--script=", counts as
        // a value.
        const std::string value = inlineValue ? *inlineValue : std::string(argv[++i]);
        if (arg == "--backend") {
            o.backendUrl = value;
        } else if (arg == "--device") {
            o.deviceDir = value;
        } else if (arg == "--platform") {
            // Lowered before the comparison, so "iOS" is accepted and stored as "ios"; the error
            // text quotes what was typed.
            o.platform = Lower(value);
            if (o.platform != "android" && o.platform != "ios" && o.platform != "desktop")
                return fail("--platform must be android, ios or desktop, not '" + value + "'");
        } else if (arg == "--locale") {
            if (!ValidLocale(value))
                return fail("--locale must look like en_GB, not '" + value + "'");
            o.locale = value;
        } else if (arg == "--size") {
            if (!ParseSize(value, o.width, o.height))
                return fail("--size must be WIDTHxHEIGHT (1 to 8192), not '" + value + "'");
        } else if (arg == "--safe-area") {
            if (!ParseInsets(value, o.safeInsets))
                return fail("--safe-area must be TOP,RIGHT,BOTTOM,LEFT in pixels, not '" + value +
                            "'");
        } else if (arg == "--deep-link") {
            o.deepLink = value;
        } else if (arg == "--referrer") {
            o.referrer = value;
        } else if (arg == "--signed-in") {
            o.signedIn = value;
        } else if (arg == "--notifications") {
            o.notifications = Lower(value);
            if (o.notifications != "allow" && o.notifications != "deny" && o.notifications != "ask")
                return fail("--notifications must be allow, deny or ask, not '" + value + "'");
        } else if (arg == "--script") {
            o.script = value;
        } else if (arg == "--contact-sheet") {
            o.contactSheet = value;
        } else if (arg == "--screenshot-dir") {
            o.screenshotDir = value;
        }
    }
    return o;
}

std::string SimulatorUsage(const std::vector<UsageLine>& more) {
    std::vector<UsageLine> lines = {
        {"--backend URL[,URL...]",
         "backend address, or several equal instances tried in turn (default: the app "
         "setting backend.urls, else an embedded emulator)"},
        {"--device DIR", "the simulated device's data folder (default: see the README)"},
        {"--platform NAME", "android (default), ios or desktop"},
        {"--locale xx_YY", "system locale, e.g. fr_FR or ar_EG (default: the environment's)"},
        {"--size WxH", "device size in pixels, either way round (default 1080x1920)"},
        {"--landscape", "start in landscape (F2 or Ctrl+R rotates at run time)"},
        {"--safe-area T,R,B,L", "safe-area insets of the portrait form in pixels"},
        {"--deep-link URL", "launch address"},
        {"--referrer TEXT", "install referrer"},
        {"--signed-in EMAIL", "launch with that (verified) user signed in (embedded backend)"},
        {"--offline", "start the phone without a connection (F4 toggles airplane mode)"},
        {"--notifications MODE",
         "the answer to the notification prompt: allow, deny or ask (default: a dialog; "
         "headless, the script's notifications command)"},
        {"--headless", "no window; frames are drawn off-screen"},
        {"--script FILE", "run a scenario script, exit 0 when it passes"},
        {"--screenshot-dir DIR", "where scenario screenshots go (default: .)"},
        {"--contact-sheet FILE", "after a script: every screenshot it took on one PNG"},
    };
    // The program's own lines join before the width is measured, so both groups share one column.
    lines.insert(lines.end(), more.begin(), more.end());
    size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.option.size());
    std::string out;
    for (const auto& line : lines)
        out += "  " + line.option + std::string(width - line.option.size() + 2, ' ') +
               line.meaning + "\n";
    return out;
}

}  // namespace Vantor::Runner
