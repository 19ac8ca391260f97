#pragma once
// One PNG showing many screenshots side by side, each with its name under it, so a person can
// look over every screen a scenario visited at once.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/core/Expected.h"
#include "runner/sim/Renderer.h"

namespace Vantor::Runner {

struct ContactSheetLayout {
    int cell = 480;   // each picture is fitted into a square of this many pixels
    int columns = 4;  // at most
    int label = 28;   // height of the name strip under each picture
};

// Writes `out` from `pictures` in order; fails ("INVALID_ARGUMENT" without pictures, else
// "IO_ERROR") when nothing could be written. Pictures that cannot be read leave a grey cell with
// their name.
Engine::Expected<void> WriteContactSheet(const std::vector<std::filesystem::path>& pictures,
                                         const std::filesystem::path& out,
                                         const ContactSheetLayout& layout = {},
                                         const FontFiles& fonts = {});

}  // namespace Vantor::Runner
