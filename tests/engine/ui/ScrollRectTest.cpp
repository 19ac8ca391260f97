/*
 * Checks scroll positions, drag forwarding between nested scroll views, and inertia. Views are
 * built with their content aligned to the top left, where the normalised position is 0 across and
 * 1 up. In the forwarding tests a tile sits in a sideways row inside a vertical page and hands
 * each drag to one of them, so the tests can see which view moved and by how much.
 */
#include "platform/engine/ui/ScrollRect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

// Passes sideways drags to its row and vertical ones to the page; taps only when not dragged.
class ForwardingTile : public Component,
                       public BeginDragHandler,
                       public DragHandler,
                       public EndDragHandler,
                       public PointerClickHandler {
  public:
    Ref<ScrollRect> row;
    Ref<ScrollRect> page;
    // Counts clicks that came without a forwarded drag.
    int taps = 0;

    void OnBeginDrag(PointerEventData& d) override {
        const float x = std::fabs(d.delta.x);
        const float y = std::fabs(d.delta.y);
        // The direction is decided once, at the start, and kept until the drag ends, so a drag
        // that bends later stays with its view. Equal movement on both axes picks neither view.
        m_current = x > y ? row.Get() : y > x ? page.Get() : nullptr;
        if (m_current) m_current->OnBeginDrag(d);
    }
    void OnDrag(PointerEventData& d) override {
        if (m_current) m_current->OnDrag(d);
    }
    void OnEndDrag(PointerEventData& d) override {
        if (m_current) m_current->OnEndDrag(d);
        // Cleared after the view has been told, so the next press starts without a target and can
        // count as a tap.
        m_current = nullptr;
    }
    void OnPointerClick(PointerEventData&) override {
        if (!m_current) ++taps;  // a drag's click arrives before its end
    }

  private:
    // Set between the begin and the end of a forwarded drag, null otherwise.
    ScrollRect* m_current = nullptr;
};

class ScrollRectTest : public Testing::UiTest {
  protected:
    // A scroll view over the screen's lower half with content of the given size, top-left aligned.
    ScrollRect* MakeView(const std::string& name, GameObject* parent, Rect view,
                         Vector2 contentSize) {
        GameObject* viewport = Box(name, parent, view);
        auto* scroll = viewport->AddComponent<ScrollRect>();
        // Positions count from the bottom, so aligning the tops needs view height minus content
        // height: 1000 - 3000 = -2000 for a tall page.
        scroll->content =
            Box(name + "Content", viewport,
                {0, view.height - contentSize.y, contentSize.x, contentSize.y}, false);
        return scroll;
    }
};

TEST_F(ScrollRectTest, NormalisedPositionsReadAndSetWithinTheContent) {
    ScrollRect* page = MakeView("Page", canvas, {0, 0, 1000, 1000}, {2000, 3000});
    EXPECT_EQ(page->normalizedPosition(), (Vector2{0, 1}));  // left, top

    // The content's y runs from -2000 at the top to 0 at the bottom, so 0.25 gives 0.25 * -2000 =
    // -500.
    page->SetVerticalNormalizedPosition(0.25f);
    EXPECT_NEAR(page->verticalNormalizedPosition(), 0.25f, 1e-4);
    EXPECT_NEAR(page->content->rect().anchoredPosition.y, -500,
                1e-3);  // up by 0.75 of the 2000 hidden

    page->SetNormalizedPosition({1, 7});  // out-of-range values stop at the ends
    EXPECT_NEAR(page->horizontalNormalizedPosition(), 1, 1e-4);
    EXPECT_NEAR(page->verticalNormalizedPosition(), 1, 1e-4);

    // Content no larger than its view has nothing to scroll, so both axes read 0 whatever was set.
    ScrollRect* small = MakeView("Small", canvas, {0, 1000, 1000, 1000}, {1000, 400});
    small->SetVerticalNormalizedPosition(0.5f);
    EXPECT_EQ(small->normalizedPosition(), (Vector2{0, 0}));
}

class ForwardingTest : public ScrollRectTest {
  protected:
    void SetUp() override {
        page = MakeView("Page", canvas, {0, 0, 1000, 1000}, {1000, 3000});
        page->horizontal = false;
        // The row sits at screen y 500..800 while the page is at its top.
        row = MakeView("Row", page->content.Get(), {0, 2500, 1000, 300}, {3000, 300});
        row->vertical = false;
        tile = Box("Tile", row->content.Get(), {0, 0, 300, 300})->AddComponent<ForwardingTile>();
        tile->row = row;
        tile->page = page;
        // Without inertia the content stops with the pointer, so the tests can expect exact
        // distances.
        page->inertia = row->inertia = false;
        Frame();
    }
    ScrollRect* page = nullptr;
    ScrollRect* row = nullptr;
    ForwardingTile* tile = nullptr;
};

TEST_F(ForwardingTest, VerticalDragOnATileScrollsThePageAndIsNoTap) {
    // The pointer rises 300 in five steps of 60. The first step begins the drag without moving the
    // page; the other four add up to 240.
    Drag({150, 600}, {150, 900});
    EXPECT_LT(page->verticalNormalizedPosition(), 1.0f);
    EXPECT_NEAR(page->content->rect().anchoredPosition.y, -2000 + 240,
                1e-2);  // moved after the first step
    EXPECT_EQ(row->horizontalNormalizedPosition(), 0.0f);
    EXPECT_EQ(tile->taps, 0);
}

TEST_F(ForwardingTest, SidewaysDragScrollsTheRowOnly) {
    // The pointer goes 200 left in steps of 40, and four of them scroll, giving 160. The hidden
    // width is 3000 - 1000 = 2000, so the position is 160 / 2000 = 0.08.
    Drag({250, 650}, {50, 660});
    EXPECT_NEAR(row->horizontalNormalizedPosition(), 160.0f / 2000, 1e-4);
    EXPECT_EQ(page->verticalNormalizedPosition(), 1.0f);
    EXPECT_EQ(tile->taps, 0);
    // The tile now spans -160 to 140, so x = 100 still hits it. The tap counts because the end of
    // the drag cleared the tile's target.
    Tap({100, 650});
    EXPECT_EQ(tile->taps, 1);
}

TEST_F(ForwardingTest, ReleasedFlickGlidesOnInsideTheBoundsAndReportsChanges) {
    row->inertia = true;
    std::vector<Vector2> reported;
    row->onValueChanged.AddListener([&](Vector2 p) { reported.push_back(p); });
    Drag({290, 650}, {90, 650}, 4);
    const float atRelease = row->horizontalNormalizedPosition();
    // Velocity is that of the content: it moves left, hence negative, while the normalised
    // position grows.
    EXPECT_LT(row->velocity().x, 0);
    Frames(30);
    EXPECT_GT(row->horizontalNormalizedPosition(), atRelease);
    // Long enough for the glide to die out. The last reported value must match the resting place,
    // or listeners would be left with a stale position.
    Frames(300);
    EXPECT_EQ(row->velocity(), (Vector2{0, 0}));
    EXPECT_LE(row->horizontalNormalizedPosition(), 1.0f);
    ASSERT_FALSE(reported.empty());
    EXPECT_FLOAT_EQ(reported.back().x, row->horizontalNormalizedPosition());
}

}  // namespace
}  // namespace Vantor::Engine
