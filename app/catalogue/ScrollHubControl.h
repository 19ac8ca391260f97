#pragma once
// Listens to the feature strip's snap widget: reports which featured game came into view, and
// hides, silences and pauses the strip panels that are out of view (playing them again when they
// come back).

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine {
class ScrollSnap;
}

namespace Vantor {

class ScrollHubControl : public Engine::Component {
  public:
    void Awake() override;
    void Start() override;

    void onPanelSelecting(int panel);
    void onPanelSelected(int panel);
    void onPanelCentering(int target, int current);
    void onPanelCentered(int first, int second);
    void onTransitionEffect(Engine::GameObject& panel, float displacement);

    Engine::Ref<Engine::ScrollSnap> m_simpleScroll;
    Engine::Subscriptions m_listening;  // the snap's listeners, gone with this control
};

}  // namespace Vantor
