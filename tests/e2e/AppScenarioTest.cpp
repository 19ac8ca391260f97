// The bundled demo scenario, run through the real program headless against its embedded backend.
// It waits (skips) until the program exists, runs scripts (its --help names --script) and the
// app's scenes hold every object the script names.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <tuple>

#include "platform/engine/services/TemporaryFolder.h"
#include "runner/sim/Scenario.h"

namespace Vantor::Runner {
namespace {

namespace fs = std::filesystem;

// Walks an object and its `children` depth first. Anything that is not an object is passed over,
// and a name used twice is kept once.
void CollectNames(const nlohmann::json& object, std::set<std::string>& names) {
    if (!object.is_object()) return;
    if (auto name = object.find("name"); name != object.end() && name->is_string())
        names.insert(name->get<std::string>());
    if (auto children = object.find("children"); children != object.end() && children->is_array())
        for (const auto& child : *children) CollectNames(child, names);
}

// A folder that is missing or cannot be read sets `ec`, which ends its loop without throwing.
// Opening the next folder sets `ec` afresh, so prefabs are still read when scenes are absent.
std::set<std::string> NamesInContent(const fs::path& contentDir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& folder : {contentDir / "scenes", contentDir / "prefabs"})
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension() != ".json") continue;
            std::ifstream in(it->path());
            // With exceptions off, broken JSON comes back as a discarded value and the file is
            // skipped.
            const auto doc = nlohmann::json::parse(in, nullptr, false);
            if (doc.is_discarded()) continue;
            // Both layouts are accepted: a list of top-level `objects`, or a single `root`.
            if (doc.contains("objects") && doc["objects"].is_array())
                for (const auto& o : doc["objects"]) CollectNames(o, names);
            if (doc.contains("root")) CollectNames(doc["root"], names);
        }
    return names;
}

// Objects named by the script's waits, taps and drags (the last path segment).
std::vector<std::string> ObjectsNamedBy(const std::vector<ScenarioCommand>& commands) {
    using Kind = ScenarioCommand::Kind;
    std::vector<std::string> out;
    const auto leaves = [&out](const std::string& names) {
        // "LandingP|LandingL": each alternative names an object.
        std::istringstream alternatives(names);
        // "A/B|C/D" yields "B" and "D". For a path without a slash rfind gives npos, and npos + 1
        // wraps to 0, so the whole name is taken.
        for (std::string path; std::getline(alternatives, path, '|');)
            out.push_back(path.substr(path.rfind('/') + 1));
    };
    for (const auto& c : commands) {
        if (c.kind == Kind::WaitFor || c.kind == Kind::Tap || c.kind == Kind::Drag)
            leaves(c.target);
        // A drag given by an offset ends at no named object, so it has no destination to look up.
        if (c.kind == Kind::Drag && !c.offset) leaves(c.destination);
    }
    return out;
}

// Samples every seventh pixel in both directions and calls a picture with fewer than 8 different
// colours blank. An image that cannot be loaded or converted counts as blank too, so it fails the
// caller's check.
bool LooksBlank(const fs::path& png) {
    SDL_Surface* loaded = IMG_Load(png.string().c_str());
    if (!loaded) return true;
    // RGBA32 fixes the byte order in memory as red, green, blue, alpha on any machine, which the
    // indexing below relies on.
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!image) return true;
    std::set<uint32_t> colours;
    const auto* bytes = static_cast<const uint8_t*>(image->pixels);
    for (int y = 0; y < image->h && colours.size() < 8; y += 7)
        for (int x = 0; x < image->w; x += 7) {
            // Rows are `pitch` bytes apart, which can be more than width x 4.
            const auto* p = bytes + y * image->pitch + x * 4;
            // Packs the colour into 24 bits: (1, 2, 3) becomes 0x010203. Alpha is left out, so
            // pixels that differ only in transparency count as one colour.
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    SDL_FreeSurface(image);
    return colours.size() < 8;
}

TEST(AppScenario, DemoTourReachesTheGamePage) {
#ifndef VANTOR_HUB_BINARY
    GTEST_SKIP() << "the vantor-hub program is not part of this build";
#else
    const fs::path content = VANTOR_CONTENT_DIR;
    const auto script = content / "scenarios" / "demo.txt";
    const auto parsed = LoadScenario(script);
    ASSERT_TRUE(parsed) << parsed.error().message;

    const auto names = NamesInContent(content);
    std::string missing;
    // Names the content does not hold yet lead to a skip that lists them, not to a failure.
    for (const auto& name : ObjectsNamedBy(*parsed))
        if (!names.contains(name)) missing += " " + name;
    if (!missing.empty()) GTEST_SKIP() << "the app's scenes do not name yet:" << missing;

    // A folder of this run's own: two runs on one machine must not share screenshots.
    const Vantor::Engine::TemporaryFolder folder("vantor-e2e-demo");
    const fs::path work = folder.Path();
    fs::create_directories(work / "device");
    const std::string help = "'" + std::string(VANTOR_HUB_BINARY) + "' --help > '" +
                             (work / "help.txt").string() + "' 2>&1";
    // The exit status is ignored on purpose; only the help text decides whether scripts are
    // supported.
    std::ignore = std::system(help.c_str());
    std::ifstream helpText(work / "help.txt");
    const std::string usage((std::istreambuf_iterator<char>(helpText)), {});
    if (usage.find("--script") == std::string::npos)
        GTEST_SKIP() << "vantor-hub does not run scenario scripts yet";
    std::ostringstream command;
    // `timeout` ends a run that hangs after 300 seconds with a non-zero status, so the assert
    // below fails and prints the log.
    command << "timeout 300 '" << VANTOR_HUB_BINARY << "' --headless --script '" << script.string()
            << "' --screenshot-dir '" << (work / "shots").string() << "' --device '"
            << (work / "device").string() << "' > '" << (work / "log.txt").string() << "' 2>&1";
    const int status = std::system(command.str().c_str());
    std::ifstream log(work / "log.txt");
    const std::string output((std::istreambuf_iterator<char>(log)), {});
    ASSERT_EQ(status, 0) << output;

    for (const auto& c : *parsed) {
        if (c.kind != ScenarioCommand::Kind::Screenshot) continue;
        // A screenshot command's target doubles as the file name: "hub" is looked for as
        // shots/hub.png.
        const auto png = work / "shots" / (c.target + ".png");
        ASSERT_TRUE(fs::exists(png)) << png;
        EXPECT_FALSE(LooksBlank(png)) << png;
    }
#endif
}

}  // namespace
}  // namespace Vantor::Runner
