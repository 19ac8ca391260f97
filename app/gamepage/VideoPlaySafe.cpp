/*
 * Checks the player on its own object every frame and hides the cover once playback is reported;
 * nothing here shows the cover again.
 */
#include "app/gamepage/VideoPlaySafe.h"

#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

void VideoPlaySafe::Awake() {
    m_player = GetComponent<Engine::VideoPlayer>();
}

void VideoPlaySafe::Update() {
    if (topImage && topImage->activeSelf() && m_player && m_player->IsPlaying())
        topImage->SetActive(false);
}

void VideoPlaySafe::OnDisable() {
    if (auto* player = m_player.Get()) player->Stop();
}

}  // namespace Vantor
