/*
 * Checks which object receives a press and which events follow it. Recorders append to one shared
 * journal, and the tests compare it whole where order matters or ask just for the pressed object.
 * The cases cover taps, drags, drags taken over by a scroll view, stacking, canvas groups, masks
 * and hidden targets. Interactions go through the fixture's tap and drag helpers or straight to
 * the event system.
 */
#include <gtest/gtest.h>

#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/ScrollRect.h"
#include "tests/engine/ui/PointerRecorder.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

using Strings = std::vector<std::string>;
using Testing::DragRecorder;
using Testing::PointerRecorder;

class PointerRoutingTest : public Testing::UiTest {
  protected:
    // Who received the press of the last interaction.
    std::string Pressed() const {
        // Returns the first press in the journal, so a test clears the journal before a further
        // tap it asks about. The 5 is the length of ":down": "Tile:down" gives "Tile". An empty
        // result means that no recorder was pressed.
        for (const auto& e : journal)
            if (e.ends_with(":down")) return e.substr(0, e.size() - 5);
        return "";
    }
    Strings journal;
};

TEST_F(PointerRoutingTest, PressReleasedWithoutMovingIsAPlainClick) {
    GameObject* tile = Box("Tile", canvas, {100, 100, 200, 200});
    tile->AddComponent<DragRecorder>(&journal);
    Tap({150, 150});
    // The exit comes last, after the click: the pointer does not go on hovering once it is
    // released.
    EXPECT_EQ(journal, (Strings{"Tile:enter", "Tile:down", "Tile:up", "Tile:click", "Tile:exit"}));
}

// The click is delivered between the release and the end of the drag. A handler can therefore
// still look at its drag state during the click, and must not clear that state before the end
// event.
TEST_F(PointerRoutingTest, PressThatBecameADragClicksBeforeTheDragEndsMarkedAsDragged) {
    GameObject* tile = Box("Tile", canvas, {100, 100, 400, 200});
    auto* recorder = tile->AddComponent<DragRecorder>(&journal);
    Drag({150, 150}, {300, 160});
    EXPECT_EQ(journal, (Strings{"Tile:enter", "Tile:down", "Tile:beginDrag", "Tile:up",
                                "Tile:click(dragged)", "Tile:endDrag", "Tile:exit"}));
    // Begin-drag carries the whole movement since the press, so its direction is known.
    EXPECT_GT(std::abs(recorder->firstMove.x), std::abs(recorder->firstMove.y));
    // The drag covers 150 sideways in five steps of 30, so each step counts as one drag call.
    EXPECT_EQ(recorder->drags, 5);  // the first move crosses the threshold and drags too
}

TEST_F(PointerRoutingTest, MovementWithinTheDragThresholdStaysATap) {
    GameObject* tile = Box("Tile", canvas, {100, 100, 400, 200});
    tile->AddComponent<DragRecorder>(&journal);
    // A move of 8 stays under the default threshold.
    Drag({150, 150}, {158, 150});
    EXPECT_EQ(journal.back(), "Tile:exit");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Tile:click"), journal.end());

    journal.clear();
    // The same move of 8 now passes the threshold and begins a drag.
    events().dragThreshold = 5;
    Drag({150, 150}, {158, 150});
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Tile:beginDrag"), journal.end());
}

TEST_F(PointerRoutingTest, DragTakenByAnAncestorScrollViewCancelsTheButtonsClick) {
    GameObject* view = Box("View", canvas, {0, 0, 1000, 500});
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* content = Box("Content", view, {0, 0, 3000, 500}, false);
    scroll->content = content;
    // With vertical scrolling off, the horizontal drag below is the one the view can follow.
    scroll->vertical = false;
    GameObject* tile = Box("Tile", content, {0, 0, 300, 500});
    auto* button = tile->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Frame();

    // The tile handles presses but not drags, so the drag goes up to the scroll view, and the
    // button loses its press without a click.
    Drag({200, 250}, {50, 250});
    EXPECT_EQ(clicks, 0);
    EXPECT_GT(scroll->horizontalNormalizedPosition(), 0.0f);
    EXPECT_EQ(button->currentState(), Selectable::State::Normal);  // the press was let go

    // The tile has moved left with the content but still lies under x = 100. The click shows that
    // the cancelled press left nothing behind.
    Tap({100, 250});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerRoutingTest, ReleaseAwayFromThePressedObjectDoesNotClick) {
    GameObject* a = Box("A", canvas, {0, 0, 100, 100});
    Box("B", canvas, {500, 0, 100, 100})->AddComponent<PointerRecorder>(&journal);
    a->AddComponent<PointerRecorder>(&journal);
    events().PointerDown({50, 50});
    // The release is still delivered to A, which took the press, though the pointer is over B by
    // then. A click needs press and release on the same object, so neither gets one.
    events().PointerUp({550, 50});  // no drag handler: the move is no drag either
    Frame();
    EXPECT_EQ(journal, (Strings{"A:enter", "A:down", "A:exit", "B:enter", "A:up", "B:exit"}));
}

TEST_F(PointerRoutingTest, TopmostTargetWinsAndChildrenOfAHitBubbleToTheirHandler) {
    GameObject* below = Box("Below", canvas, {0, 0, 500, 500});
    below->AddComponent<PointerRecorder>(&journal);
    GameObject* card = Box("Card", canvas, {100, 100, 300, 300});  // later sibling: drawn on top
    card->AddComponent<PointerRecorder>(&journal);
    Box("Label", card, {0, 0, 300, 100});  // a raycast target without handlers

    // The card covers 100 to 400 on both axes and the label its lowest 100, so the point hits the
    // label. Having no handlers, the label passes the events up to the card and not to the box
    // behind it.
    Tap({200, 150});  // on the label
    EXPECT_EQ(journal, (Strings{"Card:enter", "Card:down", "Card:up", "Card:click", "Card:exit"}));
    journal.clear();
    // This point is outside the card, which ends at 400, but inside the box below.
    Tap({450, 450});
    EXPECT_EQ(Pressed(), "Below");

    // A target on the popup's canvas wins over those on the first canvas, although the same point
    // still lies on the card.
    GameObject* popup = MakeCanvas("Popup", 10);
    Box("Shade", popup, {0, 0, 1000, 2000})->AddComponent<PointerRecorder>(&journal);
    journal.clear();
    Tap({200, 150});
    EXPECT_EQ(Pressed(), "Shade");
}

TEST_F(PointerRoutingTest, CanvasGroupThatLetsRaycastsThroughPassesThePressBelow) {
    Box("Below", canvas, {0, 0, 500, 500})->AddComponent<PointerRecorder>(&journal);
    GameObject* panel = Box("Panel", canvas, {0, 0, 500, 500});
    panel->AddComponent<PointerRecorder>(&journal);
    auto* group = panel->AddComponent<CanvasGroup>();
    GameObject* inner = Box("Inner", panel, {0, 0, 100, 100});
    inner->AddComponent<PointerRecorder>(&journal);

    // Turning this off takes the panel and the objects inside it out of the hit test, so the press
    // falls through both to the sibling behind.
    group->blocksRaycasts = false;
    Tap({50, 50});
    EXPECT_EQ(Pressed(), "Below");

    // A nested group cannot block again unless it ignores its parents.
    auto* innerGroup = inner->AddComponent<CanvasGroup>();
    journal.clear();
    Tap({50, 50});
    EXPECT_EQ(Pressed(), "Below");
    // Cutting the link to the outer group leaves the inner group's own setting to decide, and the
    // box catches presses again.
    innerGroup->ignoreParentGroups = true;
    journal.clear();
    Tap({50, 50});
    EXPECT_EQ(Pressed(), "Inner");
}

TEST_F(PointerRoutingTest, NonInteractableGroupStillCatchesThePressButItsButtonsDoNotClick) {
    GameObject* panel = Box("Panel", canvas, {0, 0, 500, 500});
    auto* group = panel->AddComponent<CanvasGroup>();
    group->interactable = false;
    auto* button = Box("Ok", panel, {0, 0, 200, 100})->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Tap({50, 50});
    EXPECT_EQ(clicks, 0);
    // Repeating the tap with just this flag changed shows that the group, not the placement of the
    // button, held the click back.
    group->interactable = true;
    Tap({50, 50});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerRoutingTest, MaskClipsHitsToItsRectangle) {
    GameObject* viewport = Box("Viewport", canvas, {0, 0, 500, 500});
    viewport->AddComponent<Mask>();
    // The viewport's own image is out of the hit test, so a hit here can come from the row alone.
    // The row is 2000 wide but the mask shows 500: x = 400 hits, x = 800 does not.
    viewport->GetComponent<Image>()->raycastTarget = false;
    Box("Row", viewport, {0, 0, 2000, 500})->AddComponent<PointerRecorder>(&journal);
    Tap({400, 250});
    EXPECT_EQ(Pressed(), "Row");
    journal.clear();
    Tap({800, 250});  // the row goes on there, but it is hidden by the mask
    EXPECT_TRUE(journal.empty());
}

// Asks the raycast directly, with no frame in between, so a change to the object or its image must
// count at once. Enabling both again brings the hit back.
TEST_F(PointerRoutingTest, HiddenAndDisabledTargetsAreNotHit) {
    GameObject* a = Box("A", canvas, {0, 0, 100, 100});
    a->AddComponent<PointerRecorder>(&journal);
    a->SetActive(false);
    EXPECT_EQ(events().Raycast({50, 50}), nullptr);
    a->SetActive(true);
    a->GetComponent<Image>()->SetEnabled(false);
    EXPECT_EQ(events().Raycast({50, 50}), nullptr);
    a->GetComponent<Image>()->SetEnabled(true);
    EXPECT_EQ(events().Raycast({50, 50}), a);
}

}  // namespace
}  // namespace Vantor::Engine
