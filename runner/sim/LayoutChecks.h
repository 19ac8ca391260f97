#pragma once
// Looks at a drawn frame as a person would and names what is wrong with it: a scroll view that
// can show a blank viewport, text outside its box or over other text, a word split across two
// lines because its box is too narrow for it, a control a person sees
// but cannot tap, a picture drawn out of shape, and anything drawn under the notch or the
// gesture bar. Scenario scripts apply every check to each frame they screenshot.
//
// Threading: main thread, right after the frame was drawn (the drawn lists point into the scene).

#include <string>
#include <vector>

#include "platform/engine/core/Math.h"
#include "runner/sim/Renderer.h"

namespace Vantor::Engine {
class GameObject;
class Runtime;
}  // namespace Vantor::Engine

namespace Vantor::Runner {

struct LayoutFault {
    enum class Kind {
        BlankScroll,
        TextOutsideBox,
        TextOverText,
        BrokenWord,
        TapCovered,
        Squeezed,
        SafeArea
    };
    Kind kind;
    std::string objectPath;
    std::string what;
};

struct LayoutFrame {
    Engine::Runtime& runtime;
    const std::vector<DrawnText>& texts;
    const std::vector<DrawnImage>& images;
};

std::vector<LayoutFault> CheckLayout(const LayoutFrame& frame);

// Whether something at least half opaque drawn after `object` (and not part of it) covers the
// object's centre: a person does not see it.
bool CoveredFromView(const LayoutFrame& frame, const Engine::GameObject& object);

// "path: what; path: what" for a script's error, the first few of them.
std::string DescribeFaults(const std::vector<LayoutFault>& faults);

}  // namespace Vantor::Runner
