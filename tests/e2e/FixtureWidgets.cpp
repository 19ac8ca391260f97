/*
 * Implements the test widgets: their registration by name, the adapters that turn their fields
 * into drawable visuals, and a router that turns pointer and key input into clicks, focus and
 * text. The router finds its target by walking the loaded scenes, so it holds no list of widgets.
 * Typed text lands in the focused field, whose update then copies it to a label for drawing.
 */
#include "tests/e2e/FixtureWidgets.h"

#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/GameObject.h"
#include "runner/sim/Geometry.h"

namespace Vantor::Runner::Testing {

using Engine::Component;
using Engine::GameObject;

// The field's text overwrites the label's on each update, so a label beside a field cannot keep
// text of its own. Without a label nothing is shown.
void FixtureField::Update() {
    if (auto* label = GetComponent<FixtureLabel>()) label->text = text;
}

void RegisterFixtureWidgets() {
    auto& r = Engine::ComponentRegistry::Global();
    r.Register<FixtureImage>("FixtureImage");
    r.Register<FixtureLabel>("FixtureLabel");
    r.Register<FixtureGroup>("FixtureGroup");
    r.Register<FixtureMask>("FixtureMask");
    r.Register<FixtureCanvas>("FixtureCanvas");
    r.Register<FixtureButton>("FixtureButton");
    r.Register<FixtureField>("FixtureField");
}

// The registry is built on the first call and kept for the life of the program, so callers may
// hold the reference.
const VisualRegistry& FixtureVisuals() {
    static const VisualRegistry visuals = [] {
        VisualRegistry v;
        v.Register<FixtureImage>([](const FixtureImage& c, NodeVisual& out) {
            out.image = ImageVisual{c.texture, c.color, c.preserveAspect};
        });
        v.Register<FixtureLabel>([](const FixtureLabel& c, NodeVisual& out) {
            TextVisual t;
            t.text = c.text;
            t.fontSize = c.fontSize;
            t.color = c.color;
            // The cast relies on `align` and HorizontalAlign using the same numbers.
            t.horizontal = static_cast<HorizontalAlign>(c.align);
            t.richText = c.rich;
            out.text = t;
        });
        // Multiplies instead of assigning, so alpha already present in `out` still counts.
        v.Register<FixtureGroup>(
            [](const FixtureGroup& c, NodeVisual& out) { out.alpha *= c.alpha; });
        v.Register<FixtureMask>(
            [](const FixtureMask&, NodeVisual& out) { out.clipChildren = true; });
        v.Register<FixtureCanvas>(
            [](const FixtureCanvas& c, NodeVisual& out) { out.sortOrder = c.sortOrder; });
        return v;
    }();
    return visuals;
}

namespace {

// Visits an object before its children, and each match replaces the one before, so a child wins
// over its parent and a later sibling over an earlier one. An inactive object hides its whole
// subtree.
void CollectHits(const GameObject& object, Engine::Vector2 p, Engine::Vector2 screen,
                 Component*& hit) {
    if (!object.activeInHierarchy()) return;
    Component* target = object.GetComponent<FixtureButton>();
    if (!target) target = object.GetComponent<FixtureField>();
    if (target && PlacementOf(object, screen).rect.Contains(p)) hit = target;
    for (size_t i = 0; i < object.childCount(); ++i)
        CollectHits(*object.GetChild(i), p, screen, hit);
}

}  // namespace

Component* FixtureRouter::HitTest(Engine::Vector2 position) const {
    Component* hit = nullptr;
    for (const auto* scene : m_runtime.LoadedScenes())
        for (const auto& root : scene->roots())
            CollectHits(*root, position, m_runtime.screenSize(), hit);
    return hit;
}

// PointerUp clears the focus everywhere before setting it, so a tap leaves at most one field
// focused.
FixtureField* FixtureRouter::Focused() const {
    for (auto* field : m_runtime.FindObjectsOfType<FixtureField>())
        if (field->focused) return field;
    return nullptr;
}

void FixtureRouter::PointerDown(Engine::Vector2 position) {
    m_pressed = HitTest(position);
    last = position;
}

// A release away from the pressed component returns before focus is cleared, so a tap on empty
// space keeps the current field focused.
void FixtureRouter::PointerUp(Engine::Vector2 position) {
    Component* released = HitTest(position);
    last = position;
    if (!released || released != m_pressed) return;
    for (auto* field : m_runtime.FindObjectsOfType<FixtureField>()) field->focused = false;
    if (auto* button = dynamic_cast<FixtureButton*>(released)) ++button->clicks;
    if (auto* field = dynamic_cast<FixtureField*>(released)) field->focused = true;
}

void FixtureRouter::TextInput(std::string_view text) {
    if (auto* field = Focused()) field->text += text;
}

// The result tells whether a field had the focus, not whether the key changed anything.
bool FixtureRouter::Key(SpecialKey key) {
    auto* field = Focused();
    if (!field) return false;
    if (key == SpecialKey::Backspace && !field->text.empty()) field->text.pop_back();
    if (key == SpecialKey::Enter) ++field->submits;
    return true;
}

}  // namespace Vantor::Runner::Testing
