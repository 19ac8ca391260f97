/*
 * Starts or pauses the viewer's video as its panels move. Start finds the player, its stream and
 * the snap widget; each transition event then runs scrollChanged, which compares the player's
 * position with the opener's canvas.
 */
#include "app/gamepage/playVideoScreenshots.h"

#include "app/gamepage/GamePageHost.h"
#include "app/gamepage/videoStream.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

void playVideoScreenshots::Start() {
    if (auto* holder = videoScreenshot.Get()) {
        m_videoPlayer = holder->GetComponent<Engine::VideoPlayer>();
        // The stream sits on the holder's parent, the player on the holder itself.
        if (auto* parent = holder->parent()) m_stream = parent->GetComponent<videoStream>();
    }
    // The viewer's snap widget reports every move of its panels.
    if (auto* snap = gameObject().GetComponentInParent<Engine::ScrollSnap>()) {
        m_moves = snap->onTransitionEffect.Subscribe(
            [this](Engine::GameObject&, float d) { scrollChanged(d); });
    }
}

void playVideoScreenshots::scrollChanged(float /*position*/) {
    auto* stream = m_stream.Get();
    auto* holder = m_videoPlayer ? &m_videoPlayer->gameObject() : nullptr;
    auto* hub = GamePageHost::Find();
    auto* canvas = hub ? hub->GetCanvas() : nullptr;
    if (!stream || !holder || !canvas) return;
    const Engine::Vector2 centre = Engine::UiGeometry::FrameOf(*holder).Center();
    // Only the centre point decides: a panel partly off the canvas keeps playing until its centre
    // crosses the edge. Play or Pause is called on every move, not just on a crossing.
    if (Engine::UiGeometry::WorldRect(*canvas).Contains(centre))
        stream->Play();
    else
        stream->Pause();
}

}  // namespace Vantor
