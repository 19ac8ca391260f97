#pragma once

#include "platform/engine/core/ComponentRegistry.h"

namespace Vantor {

// Makes the game page's components available to scene files (the hub registers its own).
void RegisterGamePageComponents(
    Engine::ComponentRegistry& registry = Engine::ComponentRegistry::Global());

}  // namespace Vantor
