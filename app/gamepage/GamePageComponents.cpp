/*
 * Registers the game page's component types with an engine registry, each under a string equal to
 * its class name.
 */
#include "app/gamepage/GamePageComponents.h"

#include "app/gamepage/ColumnWidthScaler.h"
#include "app/gamepage/VideoAudioToggle.h"
#include "app/gamepage/VideoPlaySafe.h"
#include "app/gamepage/playVideoScreenshots.h"
#include "app/gamepage/screenGame.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "app/gamepage/videoStream.h"

namespace Vantor {

void RegisterGamePageComponents(Engine::ComponentRegistry& registry) {
    // The strings are lookup keys for scene files: if a class is renamed, its string must stay, or
    // scenes that use the old name no longer find it.
    registry.Register<screenGame>("screenGame");
    registry.Register<ColumnWidthScaler>("ColumnWidthScaler");
    registry.Register<screenGameScreenshots>("screenGameScreenshots");
    registry.Register<videoStream>("videoStream");
    registry.Register<playVideoScreenshots>("playVideoScreenshots");
    registry.Register<VideoPlaySafe>("VideoPlaySafe");
    registry.Register<VideoAudioToggle>("VideoAudioToggle");
}

}  // namespace Vantor
