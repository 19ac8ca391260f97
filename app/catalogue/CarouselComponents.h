#pragma once

#include "platform/engine/core/ComponentRegistry.h"

namespace Vantor {

// Makes the carousels' and scrolling widgets' components available to scene files.
void RegisterCarouselComponents(
    Engine::ComponentRegistry& registry = Engine::ComponentRegistry::Global());

}  // namespace Vantor
