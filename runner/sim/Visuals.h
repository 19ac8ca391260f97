#pragma once
// What the renderer draws for an engine object, described by its components.
//
// Widgets live in the engine's ui layer and know nothing of the simulator; a visual adapter per
// widget type translates a component into a NodeVisual (UiVisuals.cpp binds the ui layer's
// widgets; the app may register its own). Adapters run on the main thread during the render hook
// and only read their component.

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/text/TextLayout.h"

namespace Vantor::Runner {

using Engine::Color;
using Engine::Rect;
using Engine::Vector2;

struct ImageVisual {
    Engine::TexturePtr texture;  // null: a plain rectangle of `color`, unless `file` is set
    std::string file;            // content-relative image file, loaded once by the renderer
    Rect source;                 // texture pixels, rows from the top; empty: the whole texture
    Color color;
    bool preserveAspect = false;
};

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

// A run of text in one style; "\n" inside breaks the line.
struct TextSpan {
    std::string text;
    Color color{0, 0, 0, 1};
    float size = 36;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    HorizontalAlign align = HorizontalAlign::Left;  // a line takes its first span's
};

// A text field's caret and selection, in code points of the text.
struct TextCaretVisual {
    size_t caret = 0;
    size_t anchor = 0;
    bool visible = true;  // the blink's phase
    Color color{0.1f, 0.1f, 0.1f, 1};
    Color selection{0.2f, 0.45f, 0.95f, 0.35f};
};

struct TextVisual {
    std::vector<TextSpan> spans;
    VerticalAlign vertical = VerticalAlign::Top;
    bool wrap = true;
    Engine::Text::Direction direction = Engine::Text::Direction::Auto;
    bool fallbackRightToLeft = false;  // paragraphs with no strong letter
    std::string language = "en";
    bool clip = false;  // nothing drawn outside the text's own rectangle
    float scrollX = 0;  // the text moved left by this much (the object's units)
    std::optional<TextCaretVisual> caret;
};

struct NodeVisual {
    std::optional<ImageVisual> image;
    std::optional<TextVisual> text;
    float alpha = 1;                 // multiplies the alpha of this object and everything below
    bool ignoreParentAlpha = false;  // the alpha above this object counts for nothing
    bool clipChildren = false;       // children are clipped to this object's rectangle
};

class VisualRegistry {
  public:
    template <class T>
    void Register(std::function<void(const T&, NodeVisual&)> describe) {
        m_adapters.push_back(
            [describe = std::move(describe)](const Engine::Component& c, NodeVisual& out) {
                const auto* typed = dynamic_cast<const T*>(&c);
                if (!typed) return false;
                describe(*typed, out);
                return true;
            });
        m_matches.clear();
    }

    // Fills `out` from the enabled components of `object`.
    void Describe(const Engine::GameObject& object, NodeVisual& out) const;

  private:
    using Adapter = std::function<bool(const Engine::Component&, NodeVisual&)>;
    std::vector<Adapter> m_adapters;
    // Which adapters answered for a component type; found once per type.
    mutable std::unordered_map<std::type_index, std::vector<size_t>> m_matches;
};

}  // namespace Vantor::Runner
