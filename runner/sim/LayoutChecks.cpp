#include "runner/sim/LayoutChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/AspectRatioFitter.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Geometry.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/InputField.h"
#include "platform/engine/ui/Mask.h"
#include "platform/engine/ui/PointerEvents.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/Selectable.h"

namespace Vantor::Runner {

using Engine::GameObject;
using Engine::Rect;
using Engine::Vector2;
using Kind = LayoutFault::Kind;

namespace {

// A viewport that shows less than this share of content is blank to a person.
constexpr float kBlankShare = 0.5f;
// Texts may reach into their box's edges by this share of a line (a font's leading and descent).
constexpr float kLineSlack = 0.3f;
constexpr float kPixelSlack = 2;
// Two texts overlap when they share this share of a line both across and down.
constexpr float kOverlapShare = 0.4f;
// A picture may differ this much from its own shape.
constexpr float kAspectTolerance = 0.02f;
// A layer at least this opaque hides what is drawn under it.
constexpr float kHidingAlpha = 0.5f;
constexpr size_t kShownFaults = 4;

using Engine::Intersect;
using Engine::Union;

bool IsEmpty(const Rect& r) {
    return r.width <= 0 || r.height <= 0;
}

bool Inside(const Rect& outer, const Rect& inner, float slackX, float slackY) {
    return inner.x >= outer.x - slackX && inner.y >= outer.y - slackY &&
           inner.x + inner.width <= outer.x + outer.width + slackX &&
           inner.y + inner.height <= outer.y + outer.height + slackY;
}

bool StrictlyInside(const Rect& r, Vector2 p) {
    return p.x > r.x && p.x < r.x + r.width && p.y > r.y && p.y < r.y + r.height;
}

std::string Describe(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f,%.0f %.0fx%.0f)", r.x, r.y, r.width, r.height);
    return text;
}

std::string Quote(const std::string& text) {
    constexpr size_t kShown = 30;
    if (text.size() <= kShown) return "'" + text + "'";
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return "'" + text.substr(0, cut) + "…'";
}

bool WithinOrSelf(const GameObject* object, const GameObject* ancestor) {
    return object && ancestor && (object == ancestor || object->IsChildOf(*ancestor));
}

void CollectActive(const GameObject& object, std::vector<const GameObject*>& out) {
    if (!object.activeSelf() || object.IsDestroyed()) return;
    out.push_back(&object);
    for (size_t i = 0; i < object.childCount(); ++i) CollectActive(*object.GetChild(i), out);
}

// Whether the UTF-8 text has a place at byte i that a line may end at: white space, a hyphen, a
// slash, a dash or a zero-width space, and the dots and at sign of an address (which has no other
// place to wrap at); `length` is that separator's size in bytes.
bool SeparatorAt(std::string_view text, size_t i, size_t& length) {
    length = 1;
    if (std::string_view(" \t-/.@").find(text[i]) != std::string_view::npos) return true;
    for (const std::string_view wide : {"\u2013", "\u2014", "\u200b"})
        if (text.substr(i, wide.size()) == wide) {
            length = wide.size();
            return true;
        }
    return false;
}

// The most lines a text can take when it wraps only where a line may end: one for each word of
// each of its paragraphs (an empty paragraph is a line of its own).
size_t MostLinesBetweenWords(std::string_view text) {
    size_t lines = 0;
    size_t words = 0;
    bool inWord = false;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            lines += std::max<size_t>(words, 1);
            words = 0;
            inWord = false;
            ++i;
            continue;
        }
        size_t length = 1;
        if (SeparatorAt(text, i, length)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
        i += length;
    }
    return lines + std::max<size_t>(words, 1);
}

class Checker {
  public:
    explicit Checker(const LayoutFrame& frame) : m_frame(frame) {
        for (const GameObject* root : Engine::UiGeometry::RootsInDrawOrder(frame.runtime))
            CollectActive(*root, m_objects);
        const Vector2 size = frame.runtime.screenSize();
        m_screen = {0, 0, size.x, size.y};
    }

    std::vector<LayoutFault> Run() {
        CheckScrollViews();
        CheckTextBoxes();
        CheckTextOverlaps();
        CheckBrokenWords();
        CheckTaps();
        CheckAspects();
        CheckSafeArea();
        return std::move(m_faults);
    }

  private:
    void Add(Kind kind, std::string path, std::string what) {
        m_faults.push_back({kind, std::move(path), std::move(what)});
    }

    // Something drawn after `after`, outside `self`, opaque enough to hide `point` from a person.
    bool Hidden(Vector2 point, int after, const GameObject* self) const {
        return std::any_of(m_frame.images.begin(), m_frame.images.end(), [&](const DrawnImage& i) {
            return i.order > after && i.alpha >= kHidingAlpha && i.visible.Contains(point) &&
                   !WithinOrSelf(i.object, self);
        });
    }

    // The last drawing order of an object and everything under it; -1 when it drew nothing.
    int LastDrawn(const GameObject& object) const {
        int last = -1;
        for (const auto& i : m_frame.images)
            if (i.alpha > 0 && WithinOrSelf(i.object, &object)) last = std::max(last, i.order);
        for (const auto& t : m_frame.texts)
            if (WithinOrSelf(t.object, &object)) last = std::max(last, t.order);
        return last;
    }

    // --- scroll views

    std::optional<Rect> DrawnExtent(const GameObject& content) const {
        std::optional<Rect> extent;
        for (const GameObject* o : m_objects) {
            if (o == &content || !o->IsChildOf(content)) continue;
            const auto* graphic = o->GetComponent<Engine::Graphic>();
            if (!graphic || !graphic->enabled() || graphic->color.a <= 0.01f) continue;
            const Rect r = Engine::UiGeometry::WorldRect(*o);
            if (IsEmpty(r)) continue;
            extent = extent ? Union(*extent, r) : r;
        }
        return extent;
    }

    void CheckScrollViews() {
        for (const GameObject* o : m_objects)
            for (const auto* scroll : o->GetComponents<Engine::ScrollRect>())
                if (scroll->enabled()) CheckScrollView(*scroll);
    }

    void CheckScrollView(const Engine::ScrollRect& scroll) {
        const GameObject* content = scroll.content.Get();
        if (!content || !content->activeInHierarchy()) return;
        const GameObject* viewport = scroll.viewport.Get();
        if (!viewport) viewport = &scroll.gameObject();
        const Rect view = Engine::UiGeometry::WorldRect(*viewport);
        const Rect whole = Engine::UiGeometry::WorldRect(*content);
        const auto extent = DrawnExtent(*content);
        if (!extent || IsEmpty(view)) return;
        const std::string path = scroll.gameObject().Path();
        const auto check = [&](bool vertical) {
            const float viewLength = vertical ? view.height : view.width;
            const float contentLength = vertical ? whole.height : whole.width;
            if (contentLength <= viewLength + 1) return;  // one page: nothing to scroll
            // Blank content at the far end (bottom or right) and the near end (top or left).
            const float farBlank = vertical ? extent->y - whole.y
                                            : whole.x + whole.width - (extent->x + extent->width);
            const float nearBlank = vertical ? whole.y + whole.height - (extent->y + extent->height)
                                             : extent->x - whole.x;
            const char* farEnd = vertical ? "below its last child" : "past its last child";
            const char* nearEnd = vertical ? "above its first child" : "before its first child";
            for (const auto& [blank, where] : {std::pair{farBlank, farEnd}, {nearBlank, nearEnd}})
                if (blank > viewLength * kBlankShare)
                    Add(Kind::BlankScroll, path,
                        "its content runs " + std::to_string(static_cast<int>(blank)) + " px " +
                            where + " (the view is " +
                            std::to_string(static_cast<int>(viewLength)) +
                            " px): scrolled there it shows a blank view");
        };
        if (scroll.vertical) check(true);
        if (scroll.horizontal) check(false);
        if (IsEmpty(Intersect(view, *extent)))
            Add(Kind::BlankScroll, path,
                "it shows none of its content: scrolled past it to " + Describe(view));
    }

    // --- texts

    void CheckTextBoxes() {
        for (const auto& t : m_frame.texts) {
            const float slackY = std::max(kPixelSlack, t.lineHeight * kLineSlack);
            if (!Inside(t.box, t.ink, kPixelSlack, slackY)) {
                Add(Kind::TextOutsideBox, t.objectPath,
                    "text " + Quote(t.text) + " runs outside its box: drawn " + Describe(t.ink) +
                        " in " + Describe(t.box));
                continue;
            }
            const auto* field =
                t.object ? t.object->GetComponentInParent<Engine::InputField>() : nullptr;
            if (!field) continue;
            const Rect fieldRect = Engine::UiGeometry::WorldRect(field->gameObject());
            if (!Inside(fieldRect, t.rect, kPixelSlack, slackY))
                Add(Kind::TextOutsideBox, t.objectPath,
                    "text " + Quote(t.text) + " runs outside its field '" +
                        field->gameObject().name() + "': shown " + Describe(t.rect) + " in " +
                        Describe(fieldRect));
        }
    }

    // A text with more lines than words had a word split where no line may end: the word is
    // wider than its box (a button's caption in a longer language).
    void CheckBrokenWords() {
        for (const auto& t : m_frame.texts) {
            if (t.lineHeight <= 0) continue;
            const auto lines = static_cast<size_t>(t.ink.height / t.lineHeight + 0.25f);
            const size_t most = MostLinesBetweenWords(t.text);
            if (lines <= most) continue;
            Add(Kind::BrokenWord, t.objectPath,
                "text " + Quote(t.text) + " splits a word across lines: " + std::to_string(lines) +
                    " lines for " + std::to_string(most) + " words in " + Describe(t.box));
        }
    }

    // Whether something opaque drawn between two texts covers the place where they meet.
    bool Separated(const DrawnText& a, const DrawnText& b, Vector2 point) const {
        const int first = std::min(a.order, b.order);
        const int second = std::max(a.order, b.order);
        return std::any_of(m_frame.images.begin(), m_frame.images.end(), [&](const DrawnImage& i) {
            return i.order > first && i.order < second && i.alpha >= kHidingAlpha &&
                   i.visible.Contains(point);
        });
    }

    void CheckTextOverlaps() {
        const auto& texts = m_frame.texts;
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j) {
                const auto& a = texts[i];
                const auto& b = texts[j];
                if (WithinOrSelf(a.object, b.object) || WithinOrSelf(b.object, a.object)) continue;
                const Rect both = Intersect(a.rect, b.rect);
                const float line = std::min(a.lineHeight, b.lineHeight);
                if (both.width < line * kOverlapShare || both.height < line * kOverlapShare)
                    continue;
                const Vector2 at = both.Center();
                if (Separated(a, b, at) || Hidden(at, std::max(a.order, b.order), nullptr))
                    continue;
                Add(Kind::TextOverText, b.objectPath,
                    "text " + Quote(b.text) + " is drawn over " + Quote(a.text) + " (" +
                        a.objectPath + ") at " + Describe(both));
            }
    }

    // --- taps

    static bool Tappable(const GameObject& o) {
        for (const auto& c : o.components()) {
            if (c->IsDestroyed() || !c->enabled()) continue;
            if (const auto* s = dynamic_cast<const Engine::Selectable*>(c.get()))
                return s->IsInteractable();
            if (dynamic_cast<const Engine::PointerClickHandler*>(c.get())) return true;
        }
        return false;
    }

    // The part of the screen where the object can show: inside every mask above it.
    Rect ClipOf(const GameObject& object) const {
        Rect clip = m_screen;
        for (const GameObject* above = object.parent(); above; above = above->parent()) {
            const auto* mask = above->GetComponent<Engine::Mask>();
            if (mask && mask->enabled())
                clip = Intersect(clip, Engine::UiGeometry::WorldRect(*above));
        }
        return clip;
    }

    bool MaskedAway(const GameObject& object, Vector2 point) const {
        for (const GameObject* above = object.parent(); above; above = above->parent()) {
            const auto* mask = above->GetComponent<Engine::Mask>();
            if (mask && mask->enabled() && !Engine::UiGeometry::FrameOf(*above).Contains(point))
                return true;
        }
        return false;
    }

    // Shown tappable objects: drawn, on the screen, not masked away, not under an opaque layer.
    std::vector<std::pair<const GameObject*, Vector2>> ShownTappables() const {
        std::vector<std::pair<const GameObject*, Vector2>> out;
        for (const GameObject* o : m_objects) {
            if (!Tappable(*o)) continue;
            const Vector2 center = Engine::UiGeometry::FrameOf(*o).Center();
            // A finger lands on a pixel, never on the screen's edge line: a control whose centre
            // lies on that line is half off the screen, and what the edge touches is no tap.
            if (!StrictlyInside(m_screen, center) || MaskedAway(*o, center)) continue;
            const int last = LastDrawn(*o);
            if (last < 0 || Hidden(center, last, o)) continue;
            out.emplace_back(o, center);
        }
        return out;
    }

    void CheckTaps() {
        auto& events = Engine::EventSystem::For(m_frame.runtime);
        for (const auto& [object, center] : ShownTappables()) {
            const GameObject* hit = events.Raycast(center);
            if (!hit || WithinOrSelf(hit, object)) continue;
            Add(Kind::TapCovered, object->Path(),
                "shown but covered at its centre " + Describe({center.x, center.y, 0, 0}) +
                    " by '" + hit->Path() + "', which takes its taps");
        }
    }

    // --- pictures

    void CheckAspects() {
        for (const auto& i : m_frame.images) {
            if (i.sourceAspect <= 0 || !i.object || IsEmpty(i.rect)) continue;
            const auto* fitter = i.object->GetComponent<Engine::AspectRatioFitter>();
            const auto* image = i.object->GetComponent<Engine::Image>();
            const bool meantToKeepShape =
                (fitter && fitter->enabled() &&
                 fitter->aspectMode != Engine::AspectRatioFitter::AspectMode::None) ||
                (image && image->preserveAspect);
            if (!meantToKeepShape) continue;
            const float drawn = i.rect.width / i.rect.height;
            const float change = drawn / i.sourceAspect - 1;
            if (std::abs(change) <= kAspectTolerance) continue;
            char text[160];
            std::snprintf(text, sizeof text,
                          "picture drawn at %.0fx%.0f (aspect %.2f) for a picture of aspect %.2f: "
                          "%s %.0f%%",
                          i.rect.width, i.rect.height, drawn, i.sourceAspect,
                          change > 0 ? "stretched" : "squeezed", std::abs(change) * 100);
            Add(Kind::Squeezed, i.object->Path(), text);
        }
    }

    // --- the notch and the gesture bar

    void CheckSafeArea() {
        const Rect safe = m_frame.runtime.safeArea();
        if (Inside(safe, m_screen, 0, 0)) return;  // no insets
        for (const auto& t : m_frame.texts) {
            if (IsEmpty(t.rect) || Inside(safe, t.rect, 1, 1) ||
                Hidden(t.rect.Center(), t.order, t.object))
                continue;
            Add(Kind::SafeArea, t.objectPath,
                "text " + Quote(t.text) + " drawn at " + Describe(t.rect) +
                    ", under the screen's insets (safe area " + Describe(safe) + ")");
        }
        for (const auto& [object, center] : ShownTappables()) {
            const Rect bounds = Intersect(Engine::UiGeometry::WorldRect(*object), ClipOf(*object));
            if (Inside(safe, bounds, 1, 1)) continue;
            Add(Kind::SafeArea, object->Path(),
                "tappable at " + Describe(bounds) + ", under the screen's insets (safe area " +
                    Describe(safe) + ")");
        }
    }

    const LayoutFrame& m_frame;
    std::vector<const GameObject*> m_objects;
    Rect m_screen;
    std::vector<LayoutFault> m_faults;
};

}  // namespace

std::vector<LayoutFault> CheckLayout(const LayoutFrame& frame) {
    return Checker(frame).Run();
}

bool CoveredFromView(const LayoutFrame& frame, const GameObject& object) {
    int last = -1;
    for (const auto& i : frame.images)
        if (i.alpha > 0 && WithinOrSelf(i.object, &object)) last = std::max(last, i.order);
    for (const auto& t : frame.texts)
        if (WithinOrSelf(t.object, &object)) last = std::max(last, t.order);
    if (last < 0) return false;  // nothing drawn: not covered, merely invisible
    const Vector2 center = Engine::UiGeometry::FrameOf(object).Center();
    return std::any_of(frame.images.begin(), frame.images.end(), [&](const DrawnImage& i) {
        return i.order > last && i.alpha >= kHidingAlpha && i.visible.Contains(center) &&
               !WithinOrSelf(i.object, &object);
    });
}

std::string DescribeFaults(const std::vector<LayoutFault>& faults) {
    std::string out;
    for (size_t i = 0; i < faults.size() && i < kShownFaults; ++i)
        out += (out.empty() ? "" : "; ") + faults[i].objectPath + ": " + faults[i].what;
    if (faults.size() > kShownFaults)
        out += "; and " + std::to_string(faults.size() - kShownFaults) + " more";
    return out;
}

}  // namespace Vantor::Runner
