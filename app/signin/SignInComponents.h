#pragma once
// Makes the sign-in canvas, navigation and loading components available to scene files.

#include "platform/engine/core/ComponentRegistry.h"

namespace Vantor {

void RegisterSignInComponents(
    Engine::ComponentRegistry& registry = Engine::ComponentRegistry::Global());

}  // namespace Vantor
