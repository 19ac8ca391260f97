#pragma once
// The hub's column in both orientations. Portrait shows the feature strip at its full height with
// the carousels below it. A landscape screen is short: there the strip is lower and the carousels
// are drawn smaller, so that the header, the strip and a whole row of tiles fit above the bottom
// bar. The scroll content's height follows, ending just below the last carousel.
//
// On the hub's scroll content; applied in the late phase whenever the screen turns or the
// carousels are (re)built.

#include <optional>

#include "app/catalogue/CarouselContainer.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/GameObject.h"

namespace Vantor {

class HubOrientationLayout : public Engine::Component {
  public:
    static void Describe(Engine::FieldSet<HubOrientationLayout>& f) {
        f.Field("strip", &HubOrientationLayout::strip)
            .Field("dots", &HubOrientationLayout::dots)
            .Field("carousels", &HubOrientationLayout::carousels)
            .Field("portraitStripHeight", &HubOrientationLayout::portraitStripHeight)
            .Field("landscapeStripHeight", &HubOrientationLayout::landscapeStripHeight)
            .Field("landscapeCarouselScale", &HubOrientationLayout::landscapeCarouselScale)
            .Field("bottomPadding", &HubOrientationLayout::bottomPadding);
    }

    Engine::Ref<Engine::GameObject> strip;
    Engine::Ref<Engine::GameObject> dots;
    Engine::Ref<CarouselContainer> carousels;
    float portraitStripHeight = 480;
    float landscapeStripHeight = 300;
    float landscapeCarouselScale = 0.8f;
    float bottomPadding = 40;

    void LateUpdate() override;
    void Apply(bool landscape);

  private:
    struct Applied {
        bool landscape;
        float carouselsHeight;
        float width;
        bool operator==(const Applied&) const = default;
    };
    std::optional<Applied> m_applied;
};

}  // namespace Vantor
