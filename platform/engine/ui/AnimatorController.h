#pragma once
// Animator state graphs, read from content files (content/animators/*.json):
//
//   {"parameters": [{"name": "slideInContent", "type": "bool", "default": false},
//                   {"name": "resetView", "type": "trigger"}],          (optional)
//    "layers": [{"name": "Base Layer", "defaultState": "idle",          (default: the first)
//                "anyState": [<transition>, ...],                       (optional)
//                "states": [{"name": "idle", "length": 0.5, "loop": false, "speed": 1,
//                            "curves": [{"path": "Child/Leaf", "property": "CanvasGroup.alpha",
//                                        "keys": [[0, 0], [0.5, 1]]}],
//                            "transitions": [<transition>, ...]}]}]}
//   transition: {"to": "state", "trigger": "name"?, "bool": "name"?, "value": true?, "onEnd":
//   true?} (at least one condition; all must hold; "onEnd" holds once the state's normalised time
//   is 1)
//
// Curve properties: "CanvasGroup.alpha", "Graphic.color.a", "active" (on at 0.5 and above),
// "anchoredPosition.x", "anchoredPosition.y", "localScale.x", "localScale.y", "localRotation".
// Keys are [time in seconds, value], sampled linearly and held beyond the ends. The curve's path
// names a descendant of the animator's object ("" for the object itself). Lengths are seconds.
//
// Graphs are immutable once loaded and shared by every animator using the same file.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Expected.h"
#include "platform/engine/core/Math.h"

namespace Vantor::Engine {

enum class AnimatedProperty {
    CanvasGroupAlpha,
    GraphicAlpha,
    Active,
    AnchoredX,
    AnchoredY,
    AnchorMinX,  // the anchors as shares of the parent: a slide by whole parent widths
    AnchorMaxX,
    ScaleX,
    ScaleY,
    Rotation
};

struct AnimationCurve {
    std::string path;
    AnimatedProperty property = AnimatedProperty::CanvasGroupAlpha;
    std::vector<Vector2> keys;  // (time, value), sorted by time
    float Sample(float time) const;
};

struct AnimatorCondition {
    enum class Kind { Trigger, Bool, End };
    Kind kind = Kind::End;
    std::string parameter;
    bool value = true;
};

struct AnimatorTransition {
    int target = -1;  // state index in the layer
    std::vector<AnimatorCondition> conditions;
};

struct AnimatorState {
    std::string name;
    float length = 1;
    bool loop = false;
    float speed = 1;
    std::vector<AnimationCurve> curves;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyState;
    int FindState(std::string_view stateName) const;
};

struct AnimatorParameter {
    std::string name;
    bool isTrigger = false;
    bool defaultValue = false;
};

class AnimatorController {
  public:
    const std::vector<AnimatorParameter>& parameters() const { return m_parameters; }
    const std::vector<AnimatorLayer>& layers() const { return m_layers; }

    // A graph that does not read fails with "CORRUPT" and the place of the first fault; a file
    // that cannot be read with "NOT_FOUND" or "IO_ERROR".
    static Expected<std::shared_ptr<const AnimatorController>> Parse(std::string_view json);
    static Expected<std::shared_ptr<const AnimatorController>> LoadFile(
        const std::filesystem::path& file);

  private:
    // Graphs come only from the reader, which checks every index they hold.
    friend class AnimatorGraphReader;
    AnimatorController() = default;
    std::vector<AnimatorParameter> m_parameters;
    std::vector<AnimatorLayer> m_layers;
};

}  // namespace Vantor::Engine
