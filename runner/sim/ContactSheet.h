#pragma once
// One PNG showing many screenshots side by side, each with its name under it, so a person can
// look over every screen a scenario visited at once.

#include <filesystem>
#include <string>
#include <vector>

#include "runner/sim/Renderer.h"

namespace Vantor::Runner {

struct ContactSheetLayout {
    int cell = 480;   // each picture is fitted into a square of this many pixels
    int columns = 4;  // at most
    int label = 28;   // height of the name strip under each picture
};

// Writes `out` from `pictures` in order; false with `error` when nothing could be written.
// Pictures that cannot be read leave a grey cell with their name.
bool WriteContactSheet(const std::vector<std::filesystem::path>& pictures,
                       const std::filesystem::path& out, std::string& error,
                       const ContactSheetLayout& layout = {}, const FontFiles& fonts = {});

}  // namespace Vantor::Runner
