#pragma once
// One item of the hub's feature strip: its video, icon, title and category labels.

#include <string>

#include "app/games/InternetImage.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/video/VideoPlayer.h"

namespace Vantor {

class featureSetup : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<featureSetup>& f) {
        f.Field("featureVideo", &featureSetup::featureVideo);
        f.Field("icon", &featureSetup::icon);
        f.Field("nameGame", &featureSetup::nameGame);
        f.Field("nameCategory", &featureSetup::nameCategory);
        f.Field("videoImage", &featureSetup::videoImage);
    }

    void SetGameId(std::string id) { m_gameId = std::move(id); }
    const std::string& GetGameId() const { return m_gameId; }
    // Runs when the item's button (on the same object) is clicked.
    void OpenGamePage();

    void Awake() override;

    // Keeps the video image showing the render target the hub gave this item.
    void Update() override;

    Engine::Ref<Engine::VideoPlayer> featureVideo;
    Engine::Ref<InternetImage> icon;
    Engine::Ref<Engine::Label> nameGame;
    Engine::Ref<Engine::Label> nameCategory;
    Engine::Ref<Engine::GameObject> videoImage;
    // The render target shown in `videoImage`.
    Engine::TexturePtr videoTexture;

  private:
    std::string m_gameId;
    Engine::Subscription m_click;  // the button's listener, gone with the item
};

}  // namespace Vantor
