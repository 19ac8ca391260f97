#pragma once
// The hub's social screens as the hub scene wires them (each null when the scene has none).

namespace Vantor {

class friendsScreen;
class socialProfileScreen;
class bottomBar;
class hubProfileButtonScreen;

namespace HubSocialScreens {

friendsScreen* Friends();
socialProfileScreen* Profile();
bottomBar* BottomBar();
hubProfileButtonScreen* ProfileButton();
// Refreshes the hub's profile button (SetActiveButton(false)) when there is one.
void RefreshProfileButton();

}  // namespace HubSocialScreens
}  // namespace Vantor
