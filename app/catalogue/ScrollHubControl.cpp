/*
 * Registers one handler on each of the snap widget's five events in Awake, hands the widget to the
 * hub in Start and takes the handlers off again in OnDestroy. Selecting, selected and centering
 * are only logged. A centred panel becomes an analytics event, and each transition step switches
 * the moving panel on or off through its canvas group, whose alpha doubles as the record of its
 * present state.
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
    // The handlers capture a Ref and test it before each call, so an event raised after this
    // component is gone does nothing.
    const Engine::Ref<ScrollHubControl> self(this);
    snap->onPanelSelecting.AddListener({this, 0}, [self](int panel) {
        if (self) self->onPanelSelecting(panel);
    });
    snap->onPanelSelected.AddListener({this, 1}, [self](int panel) {
        if (self) self->onPanelSelected(panel);
    });
    snap->onPanelCentering.AddListener({this, 2}, [self](int target, int current) {
        if (self) self->onPanelCentering(target, current);
    });
    snap->onPanelCentered.AddListener({this, 3}, [self](int first, int second) {
        if (self) self->onPanelCentered(first, second);
    });
    snap->onTransitionEffect.AddListener({this, 4}, [self](Engine::GameObject& panel, float d) {
        if (self) self->onTransitionEffect(panel, d);
    });
}

void ScrollHubControl::Start() {
    if (auto* hub = hubScreen::Instance()) hub->SetScrollSnap(m_simpleScroll.Get());
}

void ScrollHubControl::OnDestroy() {
    if (auto* snap = m_simpleScroll.Get()) {
        // Awake used tags 0 to 4, one per event. Trying every tag on every event spares this loop
        // from knowing which belongs where, but its bound must grow with a sixth tag.
        for (int tag = 0; tag < 5; ++tag) {
            const Engine::HandlerKey key{this, tag};
            snap->onPanelSelecting.RemoveListener(key);
            snap->onPanelSelected.RemoveListener(key);
            snap->onPanelCentering.RemoveListener(key);
            snap->onPanelCentered.RemoveListener(key);
            snap->onTransitionEffect.RemoveListener(key);
        }
    }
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
    // The half unit absorbs rounding: with a viewport 400 wide the limit is 399.5, so a panel at
    // 399.8 counts as out of view and one at 399 does not.
    const float limit = Engine::UiGeometry::RectSize(*viewport).x - 0.5f;
    auto* video = panel.GetComponentInChildren<videoStream>(true);
    const bool outOfView = displacement <= -limit || displacement >= limit;
    // Testing alpha as well makes Pause and Play run once per crossing, not at each scroll step. A
    // panel at an alpha between 0 and 1 is left alone.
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
