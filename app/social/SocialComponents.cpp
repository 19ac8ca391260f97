/*
 * Ties the social manager and the social screens and widgets to text names in the engine's
 * component registry.
 */
#include "app/social/SocialManager.h"
#include "app/social/SocialScreens.h"
#include "platform/engine/core/ComponentRegistry.h"

namespace Vantor {

void RegisterSocialComponents(Engine::ComponentRegistry& registry) {
    // The name is passed apart from the type, so renaming a class does not rename its
    // registration; each name has to stay unique among the entries here.
    registry.Register<SocialManager>("SocialManager");
    registry.Register<friendsScreen>("friendsScreen");
    registry.Register<FriendProfile>("FriendProfile");
    registry.Register<FriendRequest>("FriendRequest");
    registry.Register<bottomBar>("bottomBar");
    registry.Register<hubProfileButtonScreen>("hubProfileButtonScreen");
    registry.Register<socialProfileScreen>("socialProfileScreen");
    registry.Register<socialAccountSettingsScreen>("socialAccountSettingsScreen");
    registry.Register<friendProfileScreen>("friendProfileScreen");
    registry.Register<friendSettingsScreen>("friendSettingsScreen");
    registry.Register<socialGameScreen>("socialGameScreen");
    registry.Register<avatarImage>("avatarImage");
}

}  // namespace Vantor
