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

// Multiplies channel by channel, alpha included: a half transparent tint on a half transparent
// colour gives an alpha of 0.25. An opaque white tint changes nothing.
Color Tinted(const Graphic& g, Color c) {
    return {c.r * g.tint.r, c.g * g.tint.g, c.b * g.tint.b, c.a * g.tint.a};
}

// Left and right are the start and the end: a mirrored layout swaps them.
HorizontalAlign ToAlign(HorizontalAlignment a, bool mirrored) {
    // Left has no case of its own and shares the default branch with the justified values. Center
    // is the same in both layouts.
    switch (a) {
        case HorizontalAlignment::Center:
            return HorizontalAlign::Center;
        case HorizontalAlignment::Right:
            return mirrored ? HorizontalAlign::Left : HorizontalAlign::Right;
        default:  // justified lines are drawn flush with the start
            return mirrored ? HorizontalAlign::Right : HorizontalAlign::Left;
    }
}

// A label's alignments read as start and end unless its own text direction set them.
bool MirrorsAlignment(const TextGraphic& label) {
    // With either direction flag set on the label, Left stays left even when the layout runs right
    // to left.
    return label.runtime().layoutRightToLeft() && !label.keepLeftToRight && !label.rightToLeft;
}

void DescribeDirection(const TextGraphic& label, TextVisual& t) {
    const Runtime& runtime = label.runtime();
    // keepLeftToRight is tested first and wins when both flags are set.
    t.direction = label.keepLeftToRight ? Text::Direction::LeftToRight
                  : label.rightToLeft   ? Text::Direction::RightToLeft
                                        : Text::Direction::Auto;
    // keepLeftToRight turns the fallback off as well, while rightToLeft leaves it to the layout.
    t.fallbackRightToLeft = runtime.layoutRightToLeft() && !label.keepLeftToRight;
    t.language = runtime.textLanguage();
    t.clip = label.clipToRect;
    const auto& view = label.editView;
    t.scrollX = view.scrollX;
    // A caret is described only during editing. In the blinked-off phase it is still passed on,
    // with visible false, so its position stays known.
    if (view.editing) {
        TextCaretVisual caret;
        // Clamped before the cast, because a negative int turned into size_t would become a huge
        // index; -1 becomes 0.
        caret.caret = static_cast<size_t>(std::max(0, view.caret));
        caret.anchor = static_cast<size_t>(std::max(0, view.anchor));
        caret.visible = view.caretVisible;
        caret.color = Tinted(label, label.color);
        t.caret = caret;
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

void DescribeImage(const Image& image, NodeVisual& out) {
    ImageVisual v;
    v.texture = image.sprite.texture;
    // A texture already present wins. Otherwise the sprite's own path is used, and the image's
    // spritePath only when that is empty.
    if (!v.texture) v.file = image.sprite.path.empty() ? image.spritePath : image.sprite.path;
    v.source = image.sprite.textureRect;
    v.color = Tinted(image, image.color);
    v.preserveAspect = image.preserveAspect;
    out.image = std::move(v);
}

void DescribeRawImage(const RawImage& raw, NodeVisual& out) {
    ImageVisual v;
    // There is no file to fall back on here: without a texture the visual still goes out, carrying
    // just the tinted colour.
    v.texture = raw.texture;
    v.color = Tinted(raw, raw.color);
    // uv rectangles are y up from the bottom; texture rows run from the top.
    if (raw.texture && raw.uvRect != Rect{0, 0, 1, 1}) {
        // Converts to texels and flips y. For a texture 100 wide and 200 high, the bottom quarter
        // {0, 0, 1, 0.25} becomes y 150 and height 50. The full rectangle skips this and leaves
        // source at its default.
        const auto w = static_cast<float>(raw.texture->width);
        const auto h = static_cast<float>(raw.texture->height);
        v.source = {raw.uvRect.x * w, (1 - raw.uvRect.y - raw.uvRect.height) * h,
                    raw.uvRect.width * w, raw.uvRect.height * h};
    }
    out.image = std::move(v);
}

void DescribeLabel(const Label& label, NodeVisual& out) {
    TextVisual t;
    t.vertical = ToAlign(label.verticalAlignment);
    DescribeDirection(label, t);
    // Wrapping needs all three conditions. A field that is no longer edited but still scrolled
    // sideways stays on one line, since scrollX shifts text horizontally.
    t.wrap = !label.editView.editing && label.editView.scrollX == 0 && !label.clipToRect;
    TextSpan span;
    span.text = label.text;
    span.color = Tinted(label, label.color);
    span.size = label.fontSize;
    span.align = ToAlign(label.alignment, MirrorsAlignment(label));
    // Plain text goes out as a single span, so labels and rich text reach the renderer in the same
    // form.
    t.spans.push_back(std::move(span));
    out.text = std::move(t);
}

void DescribeRichText(const RichTextLabel& label, NodeVisual& out) {
    TextVisual t;
    t.vertical = ToAlign(label.verticalAlignment);
    DescribeDirection(label, t);
    // Worked out once, since it depends on the label and not on a run; each run then applies it to
    // its own alignment.
    const bool mirrored = MirrorsAlignment(label);
    for (const auto& run : label.Runs()) {
        TextSpan span;
        span.text = run.text;
        // The label's tint applies on top of each run's own colour, so fading the label fades
        // every run alike.
        span.color = Tinted(label, run.style.color);
        span.size = run.style.size;
        span.bold = run.style.bold;
        span.italic = run.style.italic;
        span.underline = run.style.underline;
        span.strikethrough = run.style.strikethrough;
        span.align = ToAlign(run.style.alignment, mirrored);
        t.spans.push_back(std::move(span));
    }
    out.text = std::move(t);
}

// Passes pointer and text events straight to the runtime's event system. It holds a reference and
// owns nothing, so it must not be used once that event system is gone.
class UiInput final : public InputTarget {
  public:
    explicit UiInput(Runtime& runtime) : m_events(EventSystem::For(runtime)) {}
    void PointerDown(Vector2 position) override { m_events.PointerDown(position); }
    void PointerMove(Vector2 position) override { m_events.PointerMove(position); }
    void PointerUp(Vector2 position) override { m_events.PointerUp(position); }
    void TextInput(std::string_view text) override { m_events.TypeText(std::string(text)); }
    bool Key(SpecialKey key) override {
        const GameObject* selected = m_events.currentSelected();
        // False tells the caller that no text field took the key, and nothing was sent. True means
        // the key was handed over, not that the text changed.
        if (!selected || !selected->GetComponent<TextInputHandler>()) return false;
        m_events.PressKey(key);
        return true;
    }

  private:
    EventSystem& m_events;
};

}  // namespace

const VisualRegistry& DefaultVisuals() {
    // Built on the first call and kept for the rest of the process, so the returned reference
    // stays valid. C++ makes this initialisation run once even with several threads.
    static const VisualRegistry visuals = [] {
        VisualRegistry v;
        v.Register<Image>(DescribeImage);
        v.Register<RawImage>(DescribeRawImage);
        v.Register<Label>(DescribeLabel);
        v.Register<RichTextLabel>(DescribeRichText);
        v.Register<CanvasGroup>([](const CanvasGroup& g, NodeVisual& out) {
            // Multiplies into what is already there, so 0.5 on 0.5 gives 0.25. The clamp keeps a
            // group from brightening its content or turning alpha negative.
            out.alpha *= std::clamp(g.alpha, 0.0f, 1.0f);
            // Combined with or, so a group can switch this on but not undo it.
            out.ignoreParentAlpha = out.ignoreParentAlpha || g.ignoreParentGroups;
        });
        // A player shows its frames itself only where no image of the object shows them.
        v.Register<VideoPlayer>([](const VideoPlayer& player, NodeVisual& out) {
            // The check sees only an image written by an adapter that ran earlier on the same
            // visual. Until the player is prepared, it adds nothing.
            if (!out.image && player.TargetTexture() && player.IsPrepared())
                out.image = ImageVisual{.texture = player.TargetTexture(), .preserveAspect = true};
        });
        // The component's presence is enough; none of its fields are read.
        v.Register<Mask>([](const Mask&, NodeVisual& out) { out.clipChildren = true; });
        return v;
    }();
    return visuals;
}

// The way to get a UiInput from outside, as the class is local to this source. The caller owns the
// result and must drop it before the runtime goes.
std::unique_ptr<InputTarget> MakeUiInput(Runtime& runtime) {
    return std::make_unique<UiInput>(runtime);
}

}  // namespace Vantor::Runner
