// The engine ui layer's widgets as the renderer sees them, and its event system as the input
// target.
#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Label.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RichTextLabel.h"
#include "platform/engine/video/VideoPlayer.h"
#include "runner/sim/Input.h"
#include "runner/sim/Simulator.h"

namespace Vantor::Runner {

namespace {

using namespace Engine;

// Multiplies channel by channel, alpha included: a colour with alpha 0.5 under a tint with alpha
// 0.5 is drawn at 0.25.
Color Tinted(const Graphic& g, Color c) {
    return {c.r * g.tint.r, c.g * g.tint.g, c.b * g.tint.b, c.a * g.tint.a};
}

HorizontalAlign ToAlign(HorizontalAlignment a) {
    switch (a) {
        case HorizontalAlignment::Center:
            return HorizontalAlign::Center;
        case HorizontalAlignment::Right:
            return HorizontalAlign::Right;
        default:  // justified lines are drawn flush left
            return HorizontalAlign::Left;
    }
}

VerticalAlign ToAlign(VerticalAlignment a) {
    switch (a) {
        case VerticalAlignment::Middle:
            return VerticalAlign::Middle;
        case VerticalAlignment::Bottom:
            return VerticalAlign::Bottom;
        default:
            return VerticalAlign::Top;
    }
}

// A texture already in memory wins. Only without one is a file named: the sprite's own path first,
// then the component's spritePath when that is empty. The source rectangle is copied in both
// cases.
void DescribeImage(const Image& image, NodeVisual& out) {
    ImageVisual v;
    v.texture = image.sprite.texture;
    if (!v.texture) v.file = image.sprite.path.empty() ? image.spritePath : image.sprite.path;
    v.source = image.sprite.textureRect;
    v.color = Tinted(image, image.color);
    v.preserveAspect = image.preserveAspect;
    out.image = std::move(v);
}

// Always describes an image, even when raw.texture is null; the texture is then simply left null
// and no source rectangle is worked out.
void DescribeRawImage(const RawImage& raw, NodeVisual& out) {
    ImageVisual v;
    v.texture = raw.texture;
    v.color = Tinted(raw, raw.color);
    // uv rectangles are y up from the bottom; texture rows run from the top.
    if (raw.texture && raw.uvRect != Rect{0, 0, 1, 1}) {
        const auto w = static_cast<float>(raw.texture->width);
        const auto h = static_cast<float>(raw.texture->height);
        // The y flip takes the rectangle's upper edge away from 1. For a 200x100 texture, uv {0,
        // 0.5, 0.5, 0.5} becomes x 0, y (1 - 0.5 - 0.5) * 100 = 0, 100 wide and 50 high: the top
        // left quarter. For the full uv rectangle, source keeps its default value.
        v.source = {raw.uvRect.x * w, (1 - raw.uvRect.y - raw.uvRect.height) * h,
                    raw.uvRect.width * w, raw.uvRect.height * h};
    }
    out.image = std::move(v);
}

// Plain text takes the same form as rich text, a list holding a single span, so both label kinds
// fill the same TextVisual.
void DescribeLabel(const Label& label, NodeVisual& out) {
    TextVisual t;
    t.vertical = ToAlign(label.verticalAlignment);
    TextSpan span;
    span.text = label.text;
    span.color = Tinted(label, label.color);
    span.size = label.fontSize;
    span.align = ToAlign(label.alignment);
    t.spans.push_back(std::move(span));
    out.text = std::move(t);
}

// Makes one span per run, in the order Runs() gives them. Colour, size and horizontal alignment
// come from the run's style, while the tint and the vertical alignment belong to the label as a
// whole.
void DescribeRichText(const RichTextLabel& label, NodeVisual& out) {
    TextVisual t;
    t.vertical = ToAlign(label.verticalAlignment);
    for (const auto& run : label.Runs()) {
        TextSpan span;
        span.text = run.text;
        span.color = Tinted(label, run.style.color);
        span.size = run.style.size;
        span.bold = run.style.bold;
        span.italic = run.style.italic;
        span.underline = run.style.underline;
        span.strikethrough = run.style.strikethrough;
        span.align = ToAlign(run.style.alignment);
        t.spans.push_back(std::move(span));
    }
    out.text = std::move(t);
}

// Forwards to the runtime's event system and keeps no state of its own, so selection and pointer
// tracking stay with that system.
class UiInput final : public InputTarget {
  public:
    explicit UiInput(Runtime& runtime) : m_events(EventSystem::For(runtime)) {}
    void PointerDown(Vector2 position) override { m_events.PointerDown(position); }
    void PointerMove(Vector2 position) override { m_events.PointerMove(position); }
    void PointerUp(Vector2 position) override { m_events.PointerUp(position); }
    void TextInput(std::string_view text) override { m_events.TypeText(std::string(text)); }
    // Returns true only when the selected object has a TextInputHandler and the key was passed on.
    // With nothing selected, or an object that takes no text, it returns false and the event
    // system never sees the key, so the caller can tell that it was not used.
    bool Key(SpecialKey key) override {
        const GameObject* selected = m_events.currentSelected();
        if (!selected || !selected->GetComponent<TextInputHandler>()) return false;
        m_events.PressKey(key);
        return true;
    }

  private:
    // Borrowed, not owned: this object must not be used once the event system is gone.
    EventSystem& m_events;
};

}  // namespace

const VisualRegistry& DefaultVisuals() {
    // Built on the first call and shared by later ones; C++ makes this initialisation run once
    // even if several threads arrive together. The result is const, so further widget types are
    // registered inside this lambda.
    static const VisualRegistry visuals = [] {
        VisualRegistry v;
        v.Register<Image>(DescribeImage);
        v.Register<RawImage>(DescribeRawImage);
        v.Register<Label>(DescribeLabel);
        v.Register<RichTextLabel>(DescribeRichText);
        v.Register<CanvasGroup>([](const CanvasGroup& g, NodeVisual& out) {
            // Multiplies into the alpha already there instead of replacing it, with the group's
            // own value held to 0..1 first: a group alpha of 1.5 counts as 1 and can't brighten
            // the node.
            out.alpha *= std::clamp(g.alpha, 0.0f, 1.0f);
            // Once set, the flag stays set; a group that does not ask for it can't clear it.
            out.ignoreParentAlpha = out.ignoreParentAlpha || g.ignoreParentGroups;
        });
        // A player shows its frames itself only where no image of the object shows them.
        v.Register<VideoPlayer>([](const VideoPlayer& player, NodeVisual& out) {
            // Looks at what has been described into this node so far, so an Image or RawImage on
            // the same object has to be described before the player for its picture to win. Until
            // the player is prepared and has a texture, nothing is added.
            if (!out.image && player.TargetTexture() && player.IsPrepared())
                out.image = ImageVisual{.texture = player.TargetTexture(), .preserveAspect = true};
        });
        // Only the presence of the component counts; none of its fields are read.
        v.Register<Mask>([](const Mask&, NodeVisual& out) { out.clipChildren = true; });
        return v;
    }();
    return visuals;
}

// The caller owns the returned target, but it refers to the runtime's event system, so it should
// be dropped before the runtime is.
std::unique_ptr<InputTarget> MakeUiInput(Runtime& runtime) {
    return std::make_unique<UiInput>(runtime);
}

}  // namespace Vantor::Runner
