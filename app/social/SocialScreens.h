#pragma once
// The social side's components, and their registration under their scene-file names.

#include "app/social/bottomBar.h"
#include "app/social/friendProfileScreen.h"
#include "app/social/friendsScreen.h"
#include "app/social/socialProfileScreen.h"

namespace Vantor::Engine {
class ComponentRegistry;
}

namespace Vantor {

void RegisterSocialComponents(Engine::ComponentRegistry& registry);

}  // namespace Vantor
