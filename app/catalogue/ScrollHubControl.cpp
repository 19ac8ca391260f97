/*
 * Turns the snap widget's events into analytics and panel visibility. Awake finds the widget on
 * the same object and subscribes to its five events, and Start hands the widget to the hub. The
 * selecting, selected and centering handlers only log, the centered one emits an analytics event,
 * and the transition one hides or shows a panel while pausing or playing its video.
 */
#include "app/catalogue/ScrollHubControl.h"

#include <string>

#include "app/analytics/AnalyticsEvents.h"
#include "app/analytics/AnalyticsManager.h"
#include "app/catalogue/hubScreen.h"
#include "app/gamepage/GamePageLinks.h"
#include "app/gamepage/videoStream.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/ScrollSnap.h"

namespace Vantor {

using Engine::Log::Debug;

void ScrollHubControl::Awake() {
    m_simpleScroll = GetComponent<Engine::ScrollSnap>();
    auto* snap = m_simpleScroll.Get();
    if (!snap) return;
    m_listening += snap->onPanelSelecting.Subscribe([this](int panel) { onPanelSelecting(panel); });
    m_listening += snap->onPanelSelected.Subscribe([this](int panel) { onPanelSelected(panel); });
    m_listening += snap->onPanelCentering.Subscribe(
        [this](int target, int current) { onPanelCentering(target, current); });
    m_listening += snap->onPanelCentered.Subscribe(
        [this](int first, int second) { onPanelCentered(first, second); });
    m_listening += snap->onTransitionEffect.Subscribe(
        [this](Engine::GameObject& panel, float d) { onTransitionEffect(panel, d); });
}

void ScrollHubControl::Start() {
    if (auto* hub = hubScreen::Instance()) hub->SetScrollSnap(m_simpleScroll.Get());
}

void ScrollHubControl::onPanelSelecting(int panel) {
    Debug("onPanelSelecting " + std::to_string(panel));
}

void ScrollHubControl::onPanelSelected(int panel) {
    Debug("onPanelSelected " + std::to_string(panel));
}

void ScrollHubControl::onPanelCentering(int target, int current) {
    Debug("onPanelCentering " + std::to_string(target) + " " + std::to_string(current));
}

void ScrollHubControl::onPanelCentered(int first, int second) {
    featured_game_seen event;
    event.game_seen = first;
    event.game_source = second;
    event.is_user_validated = GamePage::IsUserValidated(*this) ? 1 : 0;
    AnalyticsManager::Instance()->EmitEvent(std::move(event));
}

void ScrollHubControl::onTransitionEffect(Engine::GameObject& panel, float displacement) {
    auto* snap = m_simpleScroll.Get();
    auto* group = panel.GetComponent<Engine::CanvasGroup>();
    if (!snap || !group) return;
    const auto* viewport = snap->ViewportObject();
    if (!viewport) return;
    // Half a unit of slack makes a panel resting a full width away count as out of view: with a
    // viewport 1080 wide the limit is 1079.5, so 1080 and -1080 are out while 1000 is still in
    // view.
    const float limit = Engine::UiGeometry::RectSize(*viewport).x - 0.5f;
    auto* video = panel.GetComponentInChildren<videoStream>(true);
    const bool outOfView = displacement <= -limit || displacement >= limit;
    // Alpha doubles as the panel's state, 1 for shown and 0 for hidden. Testing it makes each
    // branch act once per crossing, so Pause and Play are not repeated on every effect call.
    if (outOfView && group->alpha == 1) {
        group->alpha = 0;
        group->interactable = false;
        group->blocksRaycasts = false;
        if (video) video->Pause();
    } else if (!outOfView && group->alpha == 0) {
        group->alpha = 1;
        group->interactable = true;
        group->blocksRaycasts = true;
        if (video) video->Play();
    }
}

}  // namespace Vantor
