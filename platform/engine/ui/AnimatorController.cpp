/*
 * Reads an animator graph from JSON, checks it and samples its curves. LoadFile reads the bytes
 * and Parse turns them into a graph, with AnimatorGraphReader walking down from the graph through
 * layers, states and curves. Each reader method returns false on failure, and its callers pass
 * that straight up, so the first error ends the reading and becomes the message. Transitions name
 * their targets, so they are held back until their layer's states are all read and then turned
 * into state indices. A graph is handed out only when the whole text was accepted.
 */
#include "platform/engine/ui/AnimatorController.h"

#include "platform/engine/core/JsonText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

namespace Vantor::Engine {

using Json = nlohmann::json;

// Linear between keys and flat outside them: keys (0, 0) and (2, 10) give 2.5 at time 0.5 and 10
// at time 3. Keys must be in rising time, which the reader ensures by sorting.
float AnimationCurve::Sample(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().x) return keys.front().y;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Vector2 a = keys[i - 1];
        const Vector2 b = keys[i];
        // Finds the first key at or after the time. Two keys at the same time make a step: with
        // (1, 0) followed by (1, 5), time 1 gives 0 and anything later starts from 5.
        if (time > b.x) continue;
        const float span = b.x - a.x;
        return span > 0 ? Lerp(a.y, b.y, (time - a.x) / span) : b.y;
    }
    return keys.back().y;
}

// Names match exactly, case included. The index returned is what transitions and layers store, so
// states must not be reordered once targets are resolved.
int AnimatorLayer::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

namespace {

// The spellings a graph file may use. A new property needs the count raised here and a case in the
// animator's Write.
constexpr std::array<std::pair<std::string_view, AnimatedProperty>, 10> kProperties{{
    {"CanvasGroup.alpha", AnimatedProperty::CanvasGroupAlpha},
    {"Graphic.color.a", AnimatedProperty::GraphicAlpha},
    {"active", AnimatedProperty::Active},
    {"anchoredPosition.x", AnimatedProperty::AnchoredX},
    {"anchoredPosition.y", AnimatedProperty::AnchoredY},
    {"anchorMin.x", AnimatedProperty::AnchorMinX},
    {"anchorMax.x", AnimatedProperty::AnchorMaxX},
    {"localScale.x", AnimatedProperty::ScaleX},
    {"localScale.y", AnimatedProperty::ScaleY},
    {"localRotation", AnimatedProperty::Rotation},
}};

}  // namespace

// Reads one graph, collecting the first error with the place it was found.
class AnimatorGraphReader {
  public:
    // Empty until something fails.
    std::string error;

    // Returns false so that a check can report and leave in one statement. Later calls do not
    // overwrite the first message.
    bool Fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }

    // A missing optional key leaves out untouched, so whatever the caller put there beforehand is
    // the default. A key that is present with another type, null included, is an error even when
    // optional.
    bool String(const Json& o, const char* key, const std::string& where, std::string& out,
                bool required) {
        if (!o.contains(key))
            return !required || Fail(where, std::string("'") + key + "' is missing");
        if (!o[key].is_string()) return Fail(where + "." + key, "must be a string");
        out = o[key].get<std::string>();
        return true;
    }

    // Whole numbers are accepted too. The value is narrowed to float, and no range is checked
    // here.
    bool Number(const Json& o, const char* key, const std::string& where, float& out) {
        if (!o.contains(key)) return true;
        if (!o[key].is_number()) return Fail(where + "." + key, "must be a number");
        out = o[key].get<float>();
        return true;
    }

    // Only true and false pass; 0 and 1 are refused.
    bool Bool(const Json& o, const char* key, const std::string& where, bool& out) {
        if (!o.contains(key)) return true;
        if (!o[key].is_boolean()) return Fail(where + "." + key, "must be true or false");
        out = o[key].get<bool>();
        return true;
    }

    // A missing list reads as an empty one, so callers that need entries check for that
    // themselves. The pointer refers either to the shared empty list or into the parsed document,
    // and must not outlive that document.
    bool Array(const Json& o, const char* key, const std::string& where, const Json*& out) {
        static const Json empty = Json::array();
        out = &empty;
        if (!o.contains(key)) return true;
        if (!o[key].is_array()) return Fail(where + "." + key, "must be a list");
        out = &o[key];
        return true;
    }

    bool Parameters(const Json& root, AnimatorController& graph) {
        const Json* list = nullptr;
        if (!Array(root, "parameters", "parameters", list)) return false;
        for (size_t i = 0; i < list->size(); ++i) {
            const std::string where = "parameters[" + std::to_string(i) + "]";
            const Json& p = (*list)[i];
            if (!p.is_object()) return Fail(where, "must be an object");
            AnimatorParameter parameter;
            // Stands when the file gives no type.
            std::string type = "bool";
            if (!String(p, "name", where, parameter.name, true) ||
                !String(p, "type", where, type, false) ||
                !Bool(p, "default", where, parameter.defaultValue))
                return false;
            if (type != "bool" && type != "trigger")
                return Fail(where + ".type", "must be \"bool\" or \"trigger\"");
            // A default given for a trigger is read and type-checked, but Restart does not use it.
            parameter.isTrigger = type == "trigger";
            graph.m_parameters.push_back(std::move(parameter));
        }
        return true;
    }

    bool Curve(const Json& c, const std::string& where, AnimationCurve& curve) {
        if (!c.is_object()) return Fail(where, "must be an object");
        std::string property;
        // The path may be left out; the curve then drives the animator's own object.
        if (!String(c, "path", where, curve.path, false) ||
            !String(c, "property", where, property, true))
            return false;
        const auto known = std::find_if(kProperties.begin(), kProperties.end(),
                                        [&](const auto& p) { return p.first == property; });
        if (known == kProperties.end())
            return Fail(where + ".property", "unknown property '" + property + "'");
        curve.property = known->second;
        const Json* keys = nullptr;
        if (!Array(c, "keys", where, keys)) return false;
        // Sample would give 0 for a curve without keys, which would overwrite the property instead
        // of leaving it alone.
        if (keys->empty()) return Fail(where + ".keys", "needs at least one key");
        for (size_t k = 0; k < keys->size(); ++k) {
            const Json& key = (*keys)[k];
            if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number())
                return Fail(where + ".keys[" + std::to_string(k) + "]", "must be [time, value]");
            curve.keys.push_back({key[0].get<float>(), key[1].get<float>()});
        }
        // Keys may be written in any order. The sort is stable so that keys sharing a time keep
        // their file order, which decides the direction of a step.
        std::stable_sort(curve.keys.begin(), curve.keys.end(),
                         [](Vector2 a, Vector2 b) { return a.x < b.x; });
        return true;
    }

    // Targets are names until every state of the layer is known.
    struct PendingTransition {
        std::string to;
        // Kept so that Resolve can still name the place in the file when the target turns out not
        // to exist.
        std::string where;
        AnimatorTransition transition;
    };

    // One transition may combine a trigger, a bool and onEnd, and then needs all of them at once.
    // For example, a trigger with onEnd set waits for the state's end even if the trigger was set
    // early.
    bool Transition(const Json& t, const std::string& where, PendingTransition& out) {
        if (!t.is_object()) return Fail(where, "must be an object");
        out.where = where;
        if (!String(t, "to", where, out.to, true)) return false;
        AnimatorCondition condition;
        if (t.contains("trigger")) {
            condition = {AnimatorCondition::Kind::Trigger, {}, true};
            if (!String(t, "trigger", where, condition.parameter, true)) return false;
            out.transition.conditions.push_back(condition);
        }
        if (t.contains("bool")) {
            // The wanted value is true unless the file gives one, so a bool condition without
            // "value" waits for the bool to be set.
            condition = {AnimatorCondition::Kind::Bool, {}, true};
            if (!String(t, "bool", where, condition.parameter, true) ||
                !Bool(t, "value", where, condition.value))
                return false;
            out.transition.conditions.push_back(condition);
        }
        bool onEnd = false;
        if (!Bool(t, "onEnd", where, onEnd)) return false;
        if (onEnd) out.transition.conditions.push_back({AnimatorCondition::Kind::End, {}, true});
        // A transition without conditions would hold on every step. An onEnd of false adds none,
        // so it does not count.
        if (out.transition.conditions.empty())
            return Fail(where, "needs a trigger, a bool or onEnd");
        return true;
    }

    // Keeps the file's order, which is the order the animator tries them in.
    bool Transitions(const Json& owner, const char* key, const std::string& where,
                     std::vector<PendingTransition>& out) {
        const Json* list = nullptr;
        if (!Array(owner, key, where, list)) return false;
        for (size_t i = 0; i < list->size(); ++i) {
            PendingTransition pending;
            if (!Transition((*list)[i], where + "." + key + "[" + std::to_string(i) + "]", pending))
                return false;
            out.push_back(std::move(pending));
        }
        return true;
    }

    // Call it only once the layer's states are complete, since a name not yet added would be
    // reported as unknown. It moves the transitions out of pending, so each list can be resolved
    // once.
    bool Resolve(const AnimatorLayer& layer, std::vector<PendingTransition>& pending,
                 std::vector<AnimatorTransition>& out) {
        for (auto& p : pending) {
            p.transition.target = layer.FindState(p.to);
            if (p.transition.target < 0)
                return Fail(p.where + ".to", "no state named '" + p.to + "'");
            out.push_back(std::move(p.transition));
        }
        return true;
    }

    bool State(const Json& s, const std::string& where, AnimatorState& state,
               std::vector<PendingTransition>& pending) {
        if (!s.is_object()) return Fail(where, "must be an object");
        if (!String(s, "name", where, state.name, true) ||
            !Number(s, "length", where, state.length) || !Bool(s, "loop", where, state.loop) ||
            !Number(s, "speed", where, state.speed))
            return false;
        if (state.name.empty()) return Fail(where + ".name", "must not be empty");
        // The animator divides by the length and wraps loops with it, so zero must not get
        // through. The check is on the float: a length of 1e-50 narrows to 0 and is refused.
        // Writing it as a negation refuses NaN too.
        if (!(state.length > 0))
            return Fail(where + ".length", "must be a positive number of seconds");
        const Json* curves = nullptr;
        if (!Array(s, "curves", where, curves)) return false;
        for (size_t i = 0; i < curves->size(); ++i) {
            AnimationCurve curve;
            if (!Curve((*curves)[i], where + ".curves[" + std::to_string(i) + "]", curve))
                return false;
            state.curves.push_back(std::move(curve));
        }
        // The transitions go to pending, not into the state, because they may name states further
        // down the list.
        return Transitions(s, "transitions", where, pending);
    }

    bool Layer(const Json& l, const std::string& where, AnimatorLayer& layer) {
        if (!l.is_object()) return Fail(where, "must be an object");
        std::string defaultState;
        if (!String(l, "name", where, layer.name, false) ||
            !String(l, "defaultState", where, defaultState, false))
            return false;
        const Json* states = nullptr;
        if (!Array(l, "states", where, states)) return false;
        if (states->empty()) return Fail(where + ".states", "needs at least one state");
        // One list per state under the same index. This holds because every state read is either
        // added to the layer or ends the reading.
        std::vector<std::vector<PendingTransition>> pending(states->size());
        for (size_t i = 0; i < states->size(); ++i) {
            AnimatorState state;
            const std::string at = where + ".states[" + std::to_string(i) + "]";
            if (!State((*states)[i], at, state, pending[i])) return false;
            // Checked before the state is added, so it is compared with the earlier ones only.
            // Unique names make each transition target unambiguous.
            if (layer.FindState(state.name) >= 0)
                return Fail(at + ".name", "'" + state.name + "' is used twice");
            layer.states.push_back(std::move(state));
        }
        // Runs after the loop above so that the first state can lead to the last. Filling a
        // state's transitions does not move the states, so the indices stay valid.
        for (size_t i = 0; i < pending.size(); ++i)
            if (!Resolve(layer, pending[i], layer.states[i].transitions)) return false;
        std::vector<PendingTransition> any;
        if (!Transitions(l, "anyState", where, any) || !Resolve(layer, any, layer.anyState))
            return false;
        // Without a default the layer starts in its first state. An empty string means the same,
        // which is unambiguous because state names cannot be empty.
        layer.defaultState = defaultState.empty() ? 0 : layer.FindState(defaultState);
        if (layer.defaultState < 0)
            return Fail(where + ".defaultState", "no state named '" + defaultState + "'");
        return true;
    }

    // On failure the graph may already hold some parameters and layers, so the caller must discard
    // it. Keys the reader does not look for are passed over without an error.
    bool Graph(const Json& root, AnimatorController& graph) {
        if (!root.is_object()) return Fail("graph", "must be an object");
        if (!Parameters(root, graph)) return false;
        const Json* layers = nullptr;
        if (!Array(root, "layers", "graph", layers)) return false;
        if (layers->empty()) return Fail("graph.layers", "needs at least one layer");
        for (size_t i = 0; i < layers->size(); ++i) {
            AnimatorLayer layer;
            if (!Layer((*layers)[i], "layers[" + std::to_string(i) + "]", layer)) return false;
            graph.m_layers.push_back(std::move(layer));
        }
        return true;
    }
};

Expected<std::shared_ptr<const AnimatorController>> AnimatorController::Parse(
    std::string_view json) {
    const Json root = ParseJsonText(json);
    // Malformed text arrives as a discarded value, so it is turned into an error before any key is
    // looked up.
    if (root.is_discarded()) return Engine::Fail("CORRUPT", "not valid JSON");
    std::shared_ptr<AnimatorController> graph(new AnimatorController());
    AnimatorGraphReader reader;
    if (!reader.Graph(root, *graph)) return Engine::Fail("CORRUPT", reader.error);
    // Becomes const here: animators may share one graph, and each keeps its own state, time, bools
    // and triggers.
    return std::shared_ptr<const AnimatorController>(std::move(graph));
}

Expected<std::shared_ptr<const AnimatorController>> AnimatorController::LoadFile(
    const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Engine::Fail(errno == ENOENT ? "NOT_FOUND" : "IO_ERROR",
                            "cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    // Errors in the content come back from Parse as they are, without the file's name.
    return Parse(text.str());
}

}  // namespace Vantor::Engine
