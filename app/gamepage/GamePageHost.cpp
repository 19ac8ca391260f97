/*
 * Keeps one process-wide finder through which the game page reaches its opener, and empties video
 * players for reuse.
 */
#include "app/gamepage/GamePageHost.h"

#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

namespace {
// Built on first use, so SetFinder works even during static initialisation.
GamePageHost::Finder& CurrentFinder() {
    static GamePageHost::Finder finder;
    return finder;
}
}  // namespace

void GamePageHost::ClearVideo(Engine::VideoPlayer* player) {
    if (!player) return;
    player->SetUrl({});
    if (const auto& target = player->TargetTexture()) target->Resize(2, 2);
}

void GamePageHost::SetFinder(Finder finder) {
    CurrentFinder() = std::move(finder);
}

// Asks the finder on each call and caches nothing; null before SetFinder.
GamePageHost* GamePageHost::Find() {
    const auto& finder = CurrentFinder();
    return finder ? finder() : nullptr;
}

}  // namespace Vantor
