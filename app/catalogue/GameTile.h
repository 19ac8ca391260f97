#pragma once
// One game tile of a carousel: the game's title and icon.

#include "app/games/InternetImage.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/ui/Label.h"

namespace Vantor {

class GameTile : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<GameTile>& f) {
        f.Field("m_text", &GameTile::m_text);
        f.Field("icon", &GameTile::icon);
    }

    Engine::Ref<Engine::Label> m_text;
    Engine::Ref<InternetImage> icon;
};

}  // namespace Vantor
