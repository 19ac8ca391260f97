/*
 * Ties each of the eight component classes to the string name it is looked up by, in whichever
 * registry the caller passes.
 */
#include "app/catalogue/CarouselComponents.h"

#include "app/catalogue/CarouselContainer.h"
#include "app/catalogue/CarouselRow.h"
#include "app/catalogue/FixScrollRect.h"
#include "app/catalogue/GameTile.h"
#include "app/catalogue/HubOrientationLayout.h"
#include "app/catalogue/ScrollHubControl.h"
#include "app/catalogue/featureSetup.h"
#include "app/catalogue/smartScrollRect.h"

namespace Vantor {

// Each string repeats its class name letter for letter, lower-case initials included, so renaming
// a class here means deciding whether its registered name changes too.
void RegisterCarouselComponents(Engine::ComponentRegistry& registry) {
    registry.Register<CarouselContainer>("CarouselContainer");
    registry.Register<HubOrientationLayout>("HubOrientationLayout");
    registry.Register<CarouselRow>("CarouselRow");
    registry.Register<GameTile>("GameTile");
    registry.Register<featureSetup>("featureSetup");
    registry.Register<FixScrollRect>("FixScrollRect");
    registry.Register<ScrollHubControl>("ScrollHubControl");
    registry.Register<smartScrollRect>("smartScrollRect");
}

}  // namespace Vantor
