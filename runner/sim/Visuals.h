#pragma once
// What the renderer draws for an engine object, described by its components.
//
// Widgets live in the engine's ui layer and know nothing of the simulator; a visual adapter per
// widget type translates a component into a NodeVisual. Adapters run on the main thread during the
// render hook and must only read their component.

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

namespace Vantor::Runner {

using Engine::Color;

struct ImageVisual {
    Engine::TexturePtr texture;  // null: a plain rectangle of `color`
    Color color;
    bool preserveAspect = false;
};

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

struct TextVisual {
    std::string text;
    float fontSize = 36;
    Color color{0, 0, 0, 1};
    HorizontalAlign horizontal = HorizontalAlign::Left;
    VerticalAlign vertical = VerticalAlign::Top;
    bool bold = false;
    bool wrap = true;
    bool richText = false;  // markup tags are stripped; <br> breaks the line
};

struct NodeVisual {
    std::optional<ImageVisual> image;
    std::optional<TextVisual> text;
    float alpha = 1;               // multiplies the alpha of this object and everything below it
    bool clipChildren = false;     // children are clipped to this object's rectangle
    std::optional<int> sortOrder;  // set on canvas roots: higher draws later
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
