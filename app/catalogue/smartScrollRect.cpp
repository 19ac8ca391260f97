/*
 * Moves a scroll list's content vertically, either at once to a fixed screen height or, through a
 * request that Update carries out in a later frame, to the height of a header rectangle. Neither
 * way moves anything while no scroll rect or content is set.
 */
#include "app/catalogue/smartScrollRect.h"

#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/ScrollRect.h"

namespace Vantor {

namespace UiGeometry = Engine::UiGeometry;

void smartScrollRect::Describe(Engine::FieldSet<smartScrollRect>& f) {
    f.Field("myScrollRect", &smartScrollRect::myScrollRect);
    f.Field("topItemsOffset", &smartScrollRect::topItemsOffset);
    f.Field("initialOffset", &smartScrollRect::initialOffset);
}

Engine::GameObject* smartScrollRect::Content() const {
    return myScrollRect ? myScrollRect->content.Get() : nullptr;
}

void smartScrollRect::InitScrollRect() {
    auto* content = Content();
    if (!content) return;
    const float screenY = UiGeometry::FrameOf(*content).toScreen.Apply({0, 0}).y;
    // The move is the distance still missing: initialOffset 300 with the content's origin at
    // screen y 120 gives 180.
    UiGeometry::MoveByScreenOffset(*content, {0, initialOffset - screenY});
}

void smartScrollRect::SnapToOffset() {
    waitToSnap = true;
    m_requestFrame = Engine::Time::frameCount();
}

void smartScrollRect::Update() {
    // An unset topItemsOffset keeps the request waiting, while missing content lets it lapse.
    if (!waitToSnap || Engine::Time::frameCount() == m_requestFrame || !topItemsOffset) return;
    if (auto* content = Content()) {
        const float x = UiGeometry::LocalPosition(*content).x;
        UiGeometry::SetLocalPosition(*content, {x, UiGeometry::RectSize(*topItemsOffset).y});
    }
    waitToSnap = false;
}

}  // namespace Vantor
