#pragma once
// Builds the hub's column of carousels from the index: one row per carousel, stacked downwards in
// `order`, each filled with the tiles of the games it lists.

#include "app/games/CatalogueRecords.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor {

class CarouselContainer : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<CarouselContainer>& f);

    // Builds every carousel of the index under `m_carouselParent` (once per hub build).
    void Populate(const Index& index);

    void Awake() override;

    Engine::Ref<Engine::GameObject> m_carouselTemplate;
    Engine::Ref<Engine::GameObject> m_carouselCommingSoonTemplate;
    Engine::Ref<Engine::GameObject> m_carouselParent;
    Engine::Ref<Engine::GameObject> m_downScroll;
    Engine::Ref<Engine::GameObject> m_scrollContent;

    float CAROUSELHEIGHT = 540;
    float CAROUSEL_COMING_SOON_HEIGHT = 540;

    // The height of the carousels built by the last Populate (0 before it).
    float builtHeight() const { return m_builtHeight; }

  private:
    void MeasureTemplates();
    bool m_measured = false;
    float m_builtHeight = 0;
};

}  // namespace Vantor
