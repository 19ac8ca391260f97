#pragma once
// Hides a cover image once the video under it really plays, and stops the video when hidden.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine {
class VideoPlayer;
}

namespace Vantor {

class VideoPlaySafe : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<VideoPlaySafe>& f) {
        f.Field("topImage", &VideoPlaySafe::topImage);
    }

    void Awake() override;
    void Update() override;
    void OnDisable() override;

    Engine::Ref<Engine::GameObject> topImage;
    Engine::Ref<Engine::VideoPlayer> m_player;
};

}  // namespace Vantor
