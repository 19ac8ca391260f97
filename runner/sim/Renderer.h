#pragma once
// Draws the engine's scene graph with SDL: images, raw images and video frames (textures
// re-uploaded when their version changes), labels laid out by the engine's text path (bidi order,
// shaped glyph runs, line breaks) and rasterised with FreeType, text fields' carets and selections,
// canvas-group alpha, masks and rotation. Draw order is hierarchy order; canvas roots are ordered
// by their sort order. A mirrored (right-to-left) layout places everything mirrored, but pictures
// and text are drawn unmirrored inside their bounds.
//
// Threading: main thread only, during the render hook. Lifetime: the renderer holds SDL textures
// of one SDL renderer: call SetTarget(nullptr) before that renderer is destroyed, and SetTarget()
// again with the display's new one.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Math.h"
#include "runner/sim/Visuals.h"

struct SDL_Renderer;

namespace Vantor::Engine {
class Runtime;
class GameObject;
}

namespace Vantor::Runner {

// A piece of text drawn this frame, in screen pixels (y up, origin at the lower left).
struct DrawnText {
    std::string text;   // markup removed
    Engine::Rect rect;  // the part on screen (inside the masks above it)
    std::string objectPath;
    Engine::Rect ink;     // the whole laid-out text, wherever it fell
    bool masked = false;  // a mask above the text clips it (scroll views, carousels)
    Engine::Rect box;     // the object's own rectangle, which the text is laid out in
    float lineHeight = 0;  // of the tallest line
    int order = 0;         // drawing order among this frame's texts and pictures
    // The object drawn; valid until the scene graph next changes (read it right after a frame).
    const Engine::GameObject* object = nullptr;
};

// A picture or a plain rectangle drawn this frame, in screen pixels (y up).
struct DrawnImage {
    Engine::Rect rect;       // where the whole picture landed
    Engine::Rect visible;    // the part inside the masks above it
    float alpha = 1;         // its colour's alpha times the groups' above it
    float sourceAspect = 0;  // width / height of the part of the texture drawn; 0: a plain fill
    int order = 0;
    const Engine::GameObject* object = nullptr;  // as for DrawnText
};

struct FontFiles {
    std::filesystem::path regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::filesystem::path bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

class Renderer {
  public:
    Renderer(SDL_Renderer* target, const VisualRegistry& visuals, FontFiles fonts = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void SetTarget(SDL_Renderer* target);
    // Draws every loaded scene at the runtime's screen size onto a cleared target, unless the
    // frame would be the same as the last one drawn: then the target keeps it and nothing is
    // drawn. Answers whether it drew (only then is there something new to present).
    bool Draw(const Engine::Runtime& runtime);
    // Draws even an unchanged frame (a window's back buffer about to be read).
    void Redraw(const Engine::Runtime& runtime);
    // For a target that keeps its pixels between frames (an off-screen surface, not a window's
    // back buffer): Draw then repaints only the rectangle where the frame differs from the last
    // one. Redraw always paints everything.
    void SetPartialRedraw(bool enabled);
    // Plays every recorded step onto a cleared target, with none of the shortcuts that give the
    // same pixels faster (steps painted over later, pictures scaled once): the reference a
    // check compares with.
    void SetPlainPlayback(bool enabled);
    // The rectangle the last Draw or Redraw painted, in target pixels (top-left origin).
    struct PixelRect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    PixelRect lastDrawnArea() const;

    // Draws a one-line note in a dark band across the bottom of the target, over what was drawn
    // (the simulator's own messages, such as where a tapped link leads).
    void DrawNote(const std::string& text);

    const std::vector<DrawnText>& drawnTexts() const;
    const std::vector<DrawnImage>& drawnImages() const;
    // Whether a text run drawn in the last frame contains `fragment`.
    bool IsTextDrawn(std::string_view fragment) const;
    // Fonts that failed to load, and similar; empty when all is well.
    const std::string& error() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Vantor::Runner
