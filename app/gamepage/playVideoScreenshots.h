#pragma once
// Plays the screenshot viewer's video while its panel's centre is on screen, pauses it otherwise.

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor::Engine {
class VideoPlayer;
}

namespace Vantor {

class videoStream;

class playVideoScreenshots : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<playVideoScreenshots>& f) {
        f.Field("videoScreenshot", &playVideoScreenshots::videoScreenshot);
    }

    // The viewer's scroll position changed (the argument is not needed: the player's rectangle
    // tells where it is).
    void scrollChanged(float position);

    void Start() override;

    Engine::Ref<Engine::GameObject> videoScreenshot;
    Engine::Ref<Engine::VideoPlayer> m_videoPlayer;
    Engine::Ref<videoStream> m_stream;

  private:
    Engine::Subscription m_moves;  // the snap's listener, gone with this player
};

}  // namespace Vantor
