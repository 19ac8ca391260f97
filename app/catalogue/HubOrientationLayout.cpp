/*
 * Stacks strip, page dots and carousels from the top down, and sizes the content to end below
 * them. It runs each frame but writes only when orientation, built height or width differ from the
 * last applied set.
 */
#include "app/catalogue/HubOrientationLayout.h"

#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Geometry.h"

namespace Vantor {

namespace {

constexpr float kDotsGap = 12;  // between the strip and its page dots
constexpr float kDotsHeight = 40;
constexpr float kCarouselsGap = 20;  // between the dots and the first carousel

}  // namespace

void HubOrientationLayout::LateUpdate() {
    const auto screen = runtime().screenSize();
    // A square screen counts as portrait.
    Apply(screen.x > screen.y);
}

void HubOrientationLayout::Apply(bool landscape) {
    const float built = carousels ? carousels->builtHeight() : 0;
    const float width = Engine::UiGeometry::RectSize(gameObject()).x;
    const Applied now{landscape, built, width};
    // Changing a strip height, the scale or the padding alone does not trigger a new layout.
    if (m_applied == now) return;
    m_applied = now;

    const float stripHeight = landscape ? landscapeStripHeight : portraitStripHeight;
    const float scale = landscape ? landscapeCarouselScale : 1.0f;
    if (auto* s = strip.Get()) s->rect().sizeDelta.y = stripHeight;
    const float dotsTop = stripHeight + kDotsGap;
    if (auto* d = dots.Get()) d->rect().anchoredPosition.y = -dotsTop;
    // Portrait defaults give 480 + 12 + 40 + 20 = 552; landscape gives 372.
    const float carouselsTop = dotsTop + kDotsHeight + kCarouselsGap;
    if (auto* c = carousels ? &carousels->gameObject() : nullptr) {
        auto& rect = c->rect();
        rect.anchoredPosition.y = -carouselsTop;
        rect.localScale = {scale, scale};
        // Drawn smaller, the column still spans the screen's width.
        rect.sizeDelta.x = width / scale - width;
    }
    gameObject().rect().sizeDelta.y = carouselsTop + built * scale + bottomPadding;
}

}  // namespace Vantor
