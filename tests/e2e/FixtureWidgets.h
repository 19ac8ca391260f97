#pragma once
// Minimal widgets for simulator tests, drawn through their own visual adapters and driven by a
// tiny pointer router, so the renderer and scripts are tested apart from the real ui layer.

#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/Runtime.h"
#include "runner/sim/Input.h"
#include "runner/sim/Visuals.h"

namespace Vantor::Runner::Testing {

struct FixtureImage : Engine::Component {
    Engine::Color color;
    Engine::TexturePtr texture;
    bool preserveAspect = false;
    static void Describe(Engine::FieldSet<FixtureImage>& f) {
        f.Field("color", &FixtureImage::color);
        f.Field("preserveAspect", &FixtureImage::preserveAspect);
    }
};

struct FixtureLabel : Engine::Component {
    std::string text;
    float fontSize = 40;
    Engine::Color color{0, 0, 0, 1};
    int align = 0;  // 0 left, 1 centre, 2 right
    bool rich = false;
    static void Describe(Engine::FieldSet<FixtureLabel>& f) {
        f.Field("text", &FixtureLabel::text);
        f.Field("fontSize", &FixtureLabel::fontSize);
        f.Field("color", &FixtureLabel::color);
        f.Field("align", &FixtureLabel::align);
        f.Field("rich", &FixtureLabel::rich);
    }
};

struct FixtureGroup : Engine::Component {
    float alpha = 1;
    static void Describe(Engine::FieldSet<FixtureGroup>& f) {
        f.Field("alpha", &FixtureGroup::alpha);
    }
};

struct FixtureMask : Engine::Component {};

struct FixtureCanvas : Engine::Component {
    int sortOrder = 0;
    static void Describe(Engine::FieldSet<FixtureCanvas>& f) {
        f.Field("sortOrder", &FixtureCanvas::sortOrder);
    }
};

struct FixtureButton : Engine::Component {
    int clicks = 0;
};

// Shows its text in the label on the same object; typing goes here while focused.
struct FixtureField : Engine::Component {
    std::string text;
    bool focused = false;
    int submits = 0;
    void Update() override;
};

void RegisterFixtureWidgets();
const VisualRegistry& FixtureVisuals();

// Taps hit the last shown button or field under the pointer (press and release on the same one).
class FixtureRouter final : public InputTarget {
  public:
    explicit FixtureRouter(Engine::Runtime& runtime) : m_runtime(runtime) {}
    void PointerDown(Engine::Vector2 position) override;
    void PointerMove(Engine::Vector2 position) override { last = position; }
    void PointerUp(Engine::Vector2 position) override;
    void TextInput(std::string_view text) override;
    bool Key(SpecialKey key) override;
    Engine::Vector2 last;
    std::vector<Engine::Vector2> moves;

  private:
    Engine::Component* HitTest(Engine::Vector2 position) const;
    FixtureField* Focused() const;
    Engine::Runtime& m_runtime;
    Engine::Component* m_pressed = nullptr;
};

}  // namespace Vantor::Runner::Testing
