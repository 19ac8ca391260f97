/*
 * Each late update fits the column to its parent on upright screens and resets the scale to 1
 * otherwise.
 */
#include "app/gamepage/ColumnWidthScaler.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Geometry.h"

namespace Vantor {

void ColumnWidthScaler::LateUpdate() {
    auto& rect = gameObject().rect();
    const auto screen = runtime().screenSize();
    const auto* parent = gameObject().parent();
    const bool upright = screen.y >= screen.x;
    if (!upright || !parent || designWidth <= 0) {
        rect.localScale = {1, 1};
        return;
    }
    const float width = Engine::UiGeometry::RectSize(*parent).x;
    const float stretched = width * (rect.anchorMax.x - rect.anchorMin.x);
    // For a 1620 wide parent, full-width anchors and a design width of 1080, the scale is 1.5 and
    // sizeDelta.x is -540: laid out at 1080, drawn at 1620.
    const float scale = width > designWidth ? width / designWidth : 1.0f;
    // Laid out at the design width, drawn `scale` times larger: exactly the parent's width.
    rect.sizeDelta.x = scale > 1 ? designWidth - stretched : 0.0f;
    rect.localScale = {scale, scale};
}

}  // namespace Vantor
