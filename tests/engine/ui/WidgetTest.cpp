/*
 * Exercises buttons, toggles, labels, image colours and a scene file through the shared UI
 * fixture. Input goes in as pointer events at screen positions, frames are ticked so that
 * selectables can update and fade, and the tests then read the resulting state, tint or text.
 * Labels get their text through a resolver that belongs to the class rather than to a label, so
 * the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include "platform/engine/ui/Animator.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/ScrollSnap.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/engine/ui/UiComponents.h"
#include "tests/engine/ui/UiFixture.h"

namespace Vantor::Engine {
namespace {

class WidgetTest : public Testing::UiTest {
  protected:
    // The resolver is static and would outlive the runtime of one test, so a later test could
    // otherwise see the terms of an earlier one.
    void TearDown() override { TextGraphic::SetTermResolver(nullptr); }
};

TEST_F(WidgetTest, ButtonClickRunsTheCurrentListenersOnlyWhileInteractable) {
    auto* button = Box("Ok", canvas, {0, 0, 200, 100})->AddComponent<Button>();
    std::vector<std::string> ran;
    button->onClick.AddListener([&] { ran.push_back("old"); });
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([&] { ran.push_back("new"); });
    Tap({50, 50});
    button->interactable = false;
    Tap({50, 50});
    EXPECT_EQ(ran, (std::vector<std::string>{"new"}));
}

TEST_F(WidgetTest, TintFadesBetweenStatesUnlessTheTransitionIsSwitchedOffForTheChange) {
    auto* button = Box("Ok", canvas, {0, 0, 200, 100})->AddComponent<Button>();
    // The test assigns no target graphic, so it relies on the button having found one by itself.
    Graphic& image = *button->targetGraphic;
    Frame();
    EXPECT_EQ(image.tint, button->normalColor);

    button->interactable = false;  // picked up by the next update, then faded
    Frame();
    // One frame into the fade the tint must still be on its way; the six frames after it are
    // enough to finish.
    EXPECT_NE(image.tint, button->disabledColor);
    Frames(6);
    EXPECT_EQ(image.tint, button->disabledColor);

    // No frame runs between these calls and the check, so the tint has to jump to normal while the
    // transition is None. Restoring ColorTint afterwards must not start a late fade.
    button->SetTransition(Selectable::Transition::None);
    button->SetInteractable(true);
    button->SetTransition(Selectable::Transition::ColorTint);
    EXPECT_EQ(image.tint, button->normalColor);

    events().PointerDown({50, 50});
    Frames(10);
    EXPECT_EQ(button->currentState(), Selectable::State::Pressed);
    EXPECT_EQ(image.tint, button->pressedColor);
    events().PointerUp({50, 50});
    Frames(10);
    EXPECT_EQ(image.tint, button->normalColor);
}

TEST_F(WidgetTest, TogglesInAGroupKeepOneOnAndShowTheirMark) {
    // The group's box has no image, so it adds no raycast target of its own around the tabs.
    auto* group = Box("Tabs", canvas, {0, 0, 400, 100}, false)->AddComponent<ToggleGroup>();
    std::vector<Toggle*> tabs;
    for (int i = 0; i < 2; ++i) {
        GameObject* o =
            Box("Tab" + std::to_string(i), &group->gameObject(), {200.0f * i, 0, 200, 100});
        auto* toggle = o->AddComponent<Toggle>();
        toggle->group = group;
        // The mark covers only the 10 x 10 corner of its tab, well away from the tap at x = 300,
        // which lands in the second tab (200 to 400).
        toggle->graphic = Box("Mark", o, {0, 0, 10, 10})->GetComponent<Image>();
        tabs.push_back(toggle);
    }
    std::vector<bool> changes;
    tabs[1]->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });
    tabs[0]->SetIsOn(true);
    Tap({300, 50});
    EXPECT_FALSE(tabs[0]->isOn());
    EXPECT_TRUE(tabs[1]->isOn());
    EXPECT_TRUE(tabs[1]->graphic->enabled());
    EXPECT_FALSE(tabs[0]->graphic->enabled());
    Tap({300, 50});  // the last one on stays on
    EXPECT_TRUE(tabs[1]->isOn());
    tabs[1]->SetIsOnWithoutNotify(true);
    // Only the first tap changed the second tab. The tap on the tab already on and the call
    // without notification add no entry.
    EXPECT_EQ(changes, (std::vector<bool>{true}));
    // Unlike a tap, this call may leave the group with nothing on.
    group->SetAllTogglesOff();
    EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(WidgetTest, LabelsTakeTheirTermUnlessCodeWroteTheirText) {
    TextGraphic::SetTermResolver([](const std::string& term) -> std::optional<std::string> {
        if (term == "TITLE") return "Welcome";
        return std::nullopt;
    });
    GameObject* screen = Box("Screen", canvas, {0, 0, 500, 500}, false);
    // The labels are built under an inactive screen so that term and text are set before
    // activation looks the term up.
    screen->SetActive(false);
    auto* title = Box("Title", screen, {0, 0, 500, 100}, false)->AddComponent<Label>();
    title->term = {"TITLE"};
    auto* other = Box("Other", screen, {0, 0, 500, 100}, false)->AddComponent<Label>();
    other->text = "as set";
    // The resolver returns nullopt for this term, and the existing text has to survive that.
    other->term = {"MISSING"};
    screen->SetActive(true);
    EXPECT_EQ(title->text, "Welcome");
    EXPECT_EQ(other->text, "as set");

    title->text = "Set by code";
    screen->SetActive(false);
    screen->SetActive(true);
    EXPECT_EQ(title->text, "Set by code");
    // An explicit call applies the term even over text written by code, which reactivation left
    // alone.
    EXPECT_TRUE(title->Localize());
    EXPECT_EQ(title->text, "Welcome");
}

TEST_F(WidgetTest, EffectiveColourCombinesTintAndTheGroupsAbove) {
    GameObject* panel = Box("Panel", canvas, {0, 0, 500, 500}, false);
    panel->AddComponent<CanvasGroup>()->alpha = 0.5f;
    GameObject* card = Box("Card", panel, {0, 0, 100, 100});
    auto* cardGroup = card->AddComponent<CanvasGroup>();
    cardGroup->alpha = 0.5f;
    auto* image = card->GetComponent<Image>();
    image->color = {1, 0, 0, 0.8f};
    image->tint = {0.5f, 1, 1, 1};
    // Red is 1 * 0.5 = 0.5 and alpha is 0.8 * 0.5 * 0.5 = 0.2. Halving a float is exact, so no
    // tolerance is needed.
    EXPECT_EQ(image->EffectiveColor(), (Color{0.5f, 0, 0, 0.2f}));
    cardGroup->ignoreParentGroups = true;
    // The card's own group still counts and only the panel's drops out: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(image->EffectiveColor().a, 0.4f);
}

TEST_F(WidgetTest, ScenesBuildWidgetsWithTheirFields) {
    // The component types and the resolver must be in place before the load, because the scene
    // names the types and the caption takes its term while loading.
    RegisterUiComponents();
    TextGraphic::SetTermResolver([](const std::string& term) -> std::optional<std::string> {
        return term == "OK_TERM" ? std::optional<std::string>("Okay") : std::nullopt;
    });
    Scene* scene =
        runtime.LoadSceneFile(std::string(VANTOR_TEST_DATA_DIR) + "/engine/ui/widgets.json");
    ASSERT_NE(scene, nullptr);
    GameObject* root = scene->FindRoot("Canvas");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetComponent<Canvas>()->sortingOrder, 2);

    auto* button = root->Find("Ok")->GetComponent<Button>();
    auto* image = root->Find("Ok")->GetComponent<Image>();
    EXPECT_EQ(button->targetGraphic.Get(), image);
    EXPECT_EQ(button->transition, Selectable::Transition::None);
    EXPECT_EQ(image->sprite.path, "images/button.png");
    auto* caption = root->Find("Ok/Caption")->GetComponent<Label>();
    EXPECT_EQ(caption->text, "Okay");
    EXPECT_EQ(caption->alignment, HorizontalAlignment::Center);

    GameObject* veil = root->Find("Veil");
    EXPECT_FALSE(veil->GetComponent<CanvasGroup>()->blocksRaycasts);
    EXPECT_TRUE(
        veil->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).IsName("black_veil_start"));
    EXPECT_EQ(events().Raycast({110, 170}), root->Find("Ok"));  // through the veil

    auto* strip = root->Find("Strip")->GetComponent<ScrollSnap>();
    // The strip is read after a tick, and the toggle of the current panel must be on by then.
    Frame();
    EXPECT_EQ(strip->panelCount(), 2);
    EXPECT_EQ(strip->currentPanel(), 1);
    EXPECT_TRUE(strip->toggles[1]->isOn());
}

}  // namespace
}  // namespace Vantor::Engine
