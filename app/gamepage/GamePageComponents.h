#pragma once

#include "platform/engine/core/ComponentRegistry.h"

namespace Vantor {

// Makes the game page's and the carousels' components available to scene files.
void RegisterGamePageComponents(
    Engine::ComponentRegistry& registry = Engine::ComponentRegistry::Global());

}  // namespace Vantor
