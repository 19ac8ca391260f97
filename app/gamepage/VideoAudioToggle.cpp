/*
 * Switches a video's sound and keeps the on and off images in step with it. A toggle's change
 * event leads to ToggleAudio, which reports the switch and then mutes or unmutes audio track 0.
 */
#include "app/gamepage/VideoAudioToggle.h"

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/gamepage/GamePageLinks.h"
#include "app/gamepage/screenGameScreenshots.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

// A toggle on the same object drives the switch; inside a viewer it also feeds its counts.
void VideoAudioToggle::Awake() {
    auto* toggle = GetComponent<Engine::Toggle>();
    if (!toggle) return;
    // Null when the control sits outside a screenshot viewer; the listener then skips the viewer's
    // count.
    const Engine::Ref<screenGameScreenshots> viewer(
        gameObject().GetComponentInParent<screenGameScreenshots>());
    m_switched = toggle->onValueChanged.Subscribe([this, viewer](bool on) {
        ToggleAudio(on);
        if (viewer) viewer->updateAudioToggleAnalytic(on);
    });
}

void VideoAudioToggle::OnEnable() {
    ShowImages(true);
    if (auto* player = videoPlayer.Get()) player->SetDirectAudioMute(0, false);
}

void VideoAudioToggle::ShowImages(bool soundOn) const {
    if (imageToggleOn) imageToggleOn->SetActive(soundOn);
    if (imageToggleOff) imageToggleOff->SetActive(!soundOn);
}

// The mute flag is the inverse of the argument: false reports "off", mutes track 0 and shows the
// off image. The report goes out even when no player is set.
void VideoAudioToggle::ToggleAudio(bool set) {
    video_audio_toggle event;
    event.option = set ? "on" : "off";
    event.is_user_validated = GamePage::IsUserValidated(*this) ? 1 : 0;
    AnalyticsManager::Instance()->EmitEvent(std::move(event));
    if (auto* player = videoPlayer.Get()) player->SetDirectAudioMute(0, !set);
    ShowImages(set);
}

}  // namespace Vantor
