#pragma once
// A runtime with a 1000 x 2000 screen, a root canvas, and functions that build boxes and drive the
// pointer frame by frame with the manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"

namespace Vantor::Engine::Testing {

class UiTest : public ::testing::Test {
  protected:
    static RuntimeOptions Options() {
        RuntimeOptions options;
        options.contentDir = VANTOR_CONTENT_DIR;
        options.screenSize = {1000, 2000};
        return options;
    }

    GameObject* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        GameObject* root = runtime.CreateObject(name);
        root->AddComponent<Canvas>()->sortingOrder = sortingOrder;
        return root;
    }

    // An object whose rectangle is `r` in its parent (x, y: lower-left corner from the parent's
    // lower-left corner), optionally with a raycast-target image.
    GameObject* Box(const std::string& name, GameObject* parent, Rect r, bool image = true) {
        GameObject* o = runtime.CreateObject(name, parent);
        RectTransform& rt = o->rect();
        rt.anchorMin = rt.anchorMax = {0, 0};
        rt.pivot = {0, 0};
        rt.anchoredPosition = {r.x, r.y};
        rt.sizeDelta = {r.width, r.height};
        if (image) o->AddComponent<Image>();
        return o;
    }

    void Frame(double dt = 1.0 / 60) {
        clock->Advance(dt);
        runtime.Tick();
    }
    void Frames(int count, double dt = 1.0 / 60) {
        for (int i = 0; i < count; ++i) Frame(dt);
    }

    EventSystem& events() { return EventSystem::For(runtime); }

    void Tap(Vector2 p) {
        events().PointerDown(p);
        Frame();
        events().PointerUp(p);
        Frame();
    }
    // Press at `from`, move to `to` in `steps` equal moves (one frame each), release there.
    void Drag(Vector2 from, Vector2 to, int steps = 5) {
        events().PointerDown(from);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            events().PointerMove(from + (to - from) * t);
            Frame();
        }
        events().PointerUp(to);
        Frame();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Runtime runtime{clock, Options()};
    GameObject* canvas = MakeCanvas();
};

}  // namespace Vantor::Engine::Testing
