#pragma once
// One carousel of the hub: its title, subtitle and a horizontal row of game tiles.

#include <string>
#include <vector>

#include "app/games/CatalogueRecords.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/ui/Label.h"

namespace Vantor::Engine {
class ScrollRect;
}

namespace Vantor {

class CarouselRow : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<CarouselRow>& f);

    void SetTitles(const std::string& title, const std::string& subtitle);
    // Appends the tile of game `id`; an id the index does not know adds nothing.
    void AddGame(const Index& index, const std::string& id, Engine::ScrollRect* hScroll);

    void Awake() override;

    Engine::Ref<Engine::Label> m_text;
    Engine::Ref<Engine::Label> m_text_subtitle;
    Engine::Ref<Engine::GameObject> m_gameTileTemplate;
    Engine::Ref<Engine::GameObject> m_gameTileCommingSoonTemplate;
    Engine::Ref<Engine::GameObject> m_gameParent;

    std::vector<Engine::Ref<Engine::GameObject>> m_games;
    Engine::Vector2 pos{};
    float m_tileWidth = 0;
    float m_tileWidthCommingSoon = 0;

  private:
    void MeasureTemplates();
    bool m_measured = false;
};

}  // namespace Vantor
