/*
 * Turns the index's two carousel lists into one column of rows. Populate merges and sorts the
 * lists, copies a template per carousel, hands titles and game ids to the copy's CarouselRow, and
 * moves a running height down by one template height per row. That height is then published
 * through builtHeight, which HubOrientationLayout reads to place and size the column. Template
 * heights must be known before the first row is placed, so both Awake and Populate measure first.
 */
#include "app/catalogue/CarouselContainer.h"

#include <algorithm>
#include <vector>

#include "app/catalogue/CarouselRow.h"
#include "app/games/CatalogueExtensions.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/ScrollRect.h"

namespace Vantor {

namespace UiGeometry = Engine::UiGeometry;

void CarouselContainer::Describe(Engine::FieldSet<CarouselContainer>& f) {
    f.Field("m_carouselTemplate", &CarouselContainer::m_carouselTemplate);
    f.Field("m_carouselCommingSoonTemplate", &CarouselContainer::m_carouselCommingSoonTemplate);
    f.Field("m_carouselParent", &CarouselContainer::m_carouselParent);
    f.Field("m_downScroll", &CarouselContainer::m_downScroll);
    f.Field("m_scrollContent", &CarouselContainer::m_scrollContent);
}

void CarouselContainer::Awake() {
    MeasureTemplates();
}

// Populate may run before this object wakes (the hub builds from its own Start).
void CarouselContainer::MeasureTemplates() {
    // Whichever of Awake and Populate comes first does the measuring; later calls change nothing.
    // A missing template leaves its height at the default of 540.
    if (m_measured) return;
    m_measured = true;
    if (m_carouselTemplate) CAROUSELHEIGHT = UiGeometry::RectSize(*m_carouselTemplate).y;
    if (m_carouselCommingSoonTemplate)
        CAROUSEL_COMING_SOON_HEIGHT = UiGeometry::RectSize(*m_carouselCommingSoonTemplate).y;
}

void CarouselContainer::Populate(const Index& index) {
    MeasureTemplates();
    std::vector<const Carousel*> carousels;
    carousels.reserve(index.carousels.size() + index.carouselsCommingSoon.size());
    for (const auto& c : index.carousels) carousels.push_back(&c);
    for (const auto& c : index.carouselsCommingSoon) carousels.push_back(&c);
    // Stable, so carousels with equal `order` keep their list order, with the regular list ahead
    // of the coming-soon one. Pointers are sorted, which leaves the index itself untouched.
    std::stable_sort(carousels.begin(), carousels.end(),
                     [](const Carousel* a, const Carousel* b) { return a->order < b->order; });

    float height = 0;
    for (const Carousel* carousel : carousels) {
        auto* templ =
            carousel->commingSoon ? m_carouselCommingSoonTemplate.Get() : m_carouselTemplate.Get();
        // A carousel whose template is not set is left out and takes up no height, so the rows
        // below close the gap.
        if (!templ) continue;
        auto* copy = runtime().Instantiate(*templ, m_carouselParent.Get());
        auto* row = copy->GetComponent<CarouselRow>();
        if (row) {
            const CarouselTranslation* translation = CarouselExtensions::GetTranslation(*carousel);
            row->SetTitles(translation ? translation->title.value_or("") : "",
                           translation ? translation->subtitle.value_or("") : "");
        }
        // The template's x is kept and only y is set. With rows 540 high, the first three land at
        // 0, -540 and -1080.
        const Engine::Vector2 local = UiGeometry::LocalPosition(*copy);
        UiGeometry::SetLocalPosition(*copy, {local.x, -height});
        if (row) {
            auto* hScroll = copy->GetComponentInChildren<Engine::ScrollRect>(true);
            for (const auto& id : carousel->games) row->AddGame(index, id, hScroll);
        }
        copy->SetActive(true);
        height += carousel->commingSoon ? CAROUSEL_COMING_SOON_HEIGHT : CAROUSELHEIGHT;
    }
    m_builtHeight = height;
    if (auto* down = m_downScroll.Get())
        down->rect().anchoredPosition = {down->rect().anchoredPosition.x, -150 - height};
    if (auto* content = m_scrollContent.Get())
        content->rect().sizeDelta = {0, height + content->rect().sizeDelta.y};
}

}  // namespace Vantor
