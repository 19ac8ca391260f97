/*
 * Turns each layer's state and time into values on game objects. Advance drives a step:
 * TakeTransition settles which state the layer is in, the time moves on, and WriteCurves samples
 * the curves and hands the values to Write. Restart and Play go through Enter, which writes the
 * curves at once instead of waiting for a step. All layers share one set of bools and triggers.
 * Writing a curve can run other code that swaps the graph, so references into the layer list must
 * not be used after a write without checking.
 */
#include "platform/engine/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/ui/AnimatorController.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/UiSystem.h"

namespace Vantor::Engine {

namespace {

// A target without the component a curve asks for is skipped silently; the other curves still
// apply.
void Write(GameObject& target, AnimatedProperty property, float value) {
    RectTransform& rt = target.rect();
    switch (property) {
        case AnimatedProperty::CanvasGroupAlpha:
            if (auto* group = target.GetComponent<CanvasGroup>()) group->alpha = value;
            break;
        case AnimatedProperty::GraphicAlpha:
            if (auto* graphic = target.GetComponent<Graphic>()) graphic->color.a = value;
            break;
        case AnimatedProperty::Active:
            // A curve is continuous but this property is not: one rising from 0 to 1 switches the
            // object on at 0.5.
            target.SetActive(value >= 0.5f);
            break;
        case AnimatedProperty::AnchoredX:
            rt.anchoredPosition.x = value;
            break;
        case AnimatedProperty::AnchoredY:
            rt.anchoredPosition.y = value;
            break;
        case AnimatedProperty::AnchorMinX:
            rt.anchorMin.x = value;
            break;
        case AnimatedProperty::AnchorMaxX:
            rt.anchorMax.x = value;
            break;
        case AnimatedProperty::ScaleX:
            rt.localScale.x = value;
            break;
        case AnimatedProperty::ScaleY:
            rt.localScale.y = value;
            break;
        case AnimatedProperty::Rotation:
            rt.localRotation = value;
            break;
    }
}

}  // namespace

void Animator::LoadIfChanged() {
    if (controller == m_loadedPath) return;
    // Recorded before loading, so a path that yields no graph is not loaded again on every step.
    // Restart then leaves the animator with no layers.
    m_loadedPath = controller;
    m_graph = controller.empty() ? nullptr : UiSystem::For(runtime()).LoadController(controller);
    Restart();
}

void Animator::Awake() {
    LoadIfChanged();
}

void Animator::OnEnable() {
    m_asleep = false;
    UiSystem::For(runtime()).AddAnimator(*this);
    // Must be read before LoadIfChanged, which makes the two paths equal. A reload has already
    // restarted the graph, so the default states are not entered a second time below.
    const bool reloaded = controller != m_loadedPath;
    LoadIfChanged();
    if (!reloaded && (!keepStateOnDisable || !m_started)) Restart();
}

void Animator::OnDisable() {
    UiSystem::For(runtime()).RemoveAnimator(*this);
}

void Animator::Wake() {
    if (!m_asleep) return;
    m_asleep = false;
    // A disabled animator only loses its sleep mark here; OnEnable puts it back on the list.
    if (IsActiveAndEnabled()) UiSystem::For(runtime()).AddAnimator(*this);
}

void Animator::SetController(std::shared_ptr<const AnimatorController> graph) {
    Wake();
    m_graph = std::move(graph);
    // Marks the current path as loaded, or the next LoadIfChanged would replace this graph with
    // the one from the file.
    m_loadedPath = controller;
    Restart();
}

void Animator::Restart() {
    m_layers.clear();
    m_bools.clear();
    m_triggers.clear();
    m_started = true;
    if (!m_graph) return;
    // Triggers start unset whatever default they declare. If a bool is declared twice, the later
    // default wins.
    for (const auto& p : m_graph->parameters())
        if (!p.isTrigger) m_bools[p.name] = p.defaultValue;
    m_layers.resize(m_graph->layers().size());
    // Entering writes the curves at time 0, so the objects show the default states before the
    // first step.
    for (size_t i = 0; i < m_layers.size(); ++i) Enter(i, m_graph->layers()[i].defaultState, 0);
}

// Names form a set: setting a trigger twice before it is consumed counts once. It stays set until
// a transition consumes it, ResetTrigger removes it or the graph restarts.
void Animator::SetTrigger(std::string_view name) {
    m_triggers.emplace(name);
    Wake();
}

void Animator::ResetTrigger(std::string_view name) {
    if (const auto it = m_triggers.find(name); it != m_triggers.end()) m_triggers.erase(it);
}

void Animator::SetBool(std::string_view name, bool value) {
    if (const auto it = m_bools.find(name); it != m_bools.end()) {
        // An unchanged value cannot make a new transition hold, so a sleeping animator is left
        // asleep.
        if (it->second == value) return;
        it->second = value;
    } else {
        m_bools.emplace(std::string(name), value);
    }
    Wake();
}

bool Animator::GetBool(std::string_view name) const {
    const auto it = m_bools.find(name);
    // An unknown name reads as false, so a condition wanting false holds for a bool that was never
    // set.
    return it != m_bools.end() && it->second;
}

int Animator::layerCount() const {
    return static_cast<int>(m_layers.size());
}

bool Animator::HasState(int layer, std::string_view state) const {
    return m_graph && layer >= 0 && layer < layerCount() &&
           m_graph->layers()[static_cast<size_t>(layer)].FindState(state) >= 0;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    Wake();
    // Applies a path assigned since the last step first, so the state is looked up in the new
    // graph.
    LoadIfChanged();
    if (!m_graph || layer < 0 || layer >= layerCount()) {
        Log::Warning("Animator on '" + gameObject().Path() + "': no layer " +
                     std::to_string(layer));
        return;
    }
    const auto index = static_cast<size_t>(layer);
    const int found = m_graph->layers()[index].FindState(state);
    if (found < 0) {
        Log::Warning("Animator on '" + gameObject().Path() + "': no state '" + std::string(state) +
                     "'");
        return;
    }
    const float length = m_graph->layers()[index].states[static_cast<size_t>(found)].length;
    // Normalised time becomes seconds: 0.5 in a state of length 2 enters at 1 second, and negative
    // values enter at 0. Bools and pending triggers are kept.
    Enter(index, found, std::max(0.0f, normalizedTime) * length);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (!m_graph || layer < 0 || layer >= layerCount()) return {};
    const LayerState& ls = m_layers[static_cast<size_t>(layer)];
    const AnimatorState& state =
        m_graph->layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.state)];
    // Not wrapped or clamped: 3 seconds in a state of length 2 reports 1.5. The division relies on
    // a length above 0, which the graph reader enforces.
    return {state.name, ls.time / state.length, state.length, state.loop};
}

void Animator::Enter(size_t layer, int state, float time) {
    m_layers[layer].state = state;
    m_layers[layer].time = time;
    WriteCurves(layer);
}

bool Animator::Holds(size_t layer, const AnimatorTransition& transition) const {
    const LayerState& ls = m_layers[layer];
    const AnimatorState& state = m_graph->layers()[layer].states[static_cast<size_t>(ls.state)];
    // All conditions must hold together. An empty list would hold on every step, which is why the
    // graph reader refuses one.
    return std::all_of(transition.conditions.begin(), transition.conditions.end(),
                       [&](const auto& c) {
                           switch (c.kind) {
                               case AnimatorCondition::Kind::Trigger:
                                   return m_triggers.contains(c.parameter);
                               case AnimatorCondition::Kind::Bool:
                                   return GetBool(c.parameter) == c.value;
                               case AnimatorCondition::Kind::End:
                                   return ls.time >= state.length;
                           }
                           return false;
                       });
}

bool Animator::TakeTransition(size_t layer) {
    const AnimatorLayer& graphLayer = m_graph->layers()[layer];
    const AnimatorState& state = graphLayer.states[static_cast<size_t>(m_layers[layer].state)];
    const AnimatorTransition* taken = nullptr;
    // List order is priority. Consuming a trigger here also stops later transitions that need the
    // same trigger from holding in this pass.
    for (const auto& t : graphLayer.anyState) {
        if (!Holds(layer, t)) continue;
        if (t.target != m_layers[layer].state) {
            taken = &t;
            break;
        }
        // Already there: the trigger is spent, or it would fire later from another state.
        Consume(t);
    }
    for (size_t i = 0; !taken && i < state.transitions.size(); ++i)
        if (Holds(layer, state.transitions[i])) taken = &state.transitions[i];
    if (!taken) return false;
    Consume(*taken);
    m_layers[layer].state = taken->target;
    // Time past the old state's end is dropped. Advance then adds the step's time and writes the
    // curves, so the new state is first seen one step in, not at 0.
    m_layers[layer].time = 0;
    return true;
}

// Triggers are shared, so one consumed by layer 0 is already gone when layer 1 is stepped.
void Animator::Consume(const AnimatorTransition& transition) {
    for (const auto& c : transition.conditions)
        if (c.kind == AnimatorCondition::Kind::Trigger) ResetTrigger(c.parameter);
}

void Animator::Advance(float deltaTime) {
    LoadIfChanged();
    if (!m_graph) return;
    // Keep the graph alive even if a curve's side effect replaces it.
    const auto graph = m_graph;
    // Layers are written in order, so where two drive the same property the later one wins.
    for (size_t layer = 0; layer < m_layers.size(); ++layer) {
        TakeTransition(layer);
        LayerState& ls = m_layers[layer];
        const AnimatorState& state = graph->layers()[layer].states[static_cast<size_t>(ls.state)];
        // A negative speed runs the state backwards and stops at its start. With a step of 0.1,
        // speed 2 and state speed 0.5, the time grows by 0.1.
        ls.time = std::max(0.0f, ls.time + deltaTime * speed * state.speed);
        WriteCurves(layer);
        // A new graph has rebuilt m_layers, so ls and the loop's count no longer apply.
        if (m_graph != graph) return;
    }
    for (size_t layer = 0; layer < m_layers.size(); ++layer)
        if (!Settled(layer)) return;
    m_asleep = true;
    UiSystem::For(runtime()).RemoveAnimator(*this);
}

// At rest: held at the end of a state that does not loop (the curves' values no longer change),
// with no transition ready to be taken on the next step.
bool Animator::Settled(size_t layer) const {
    const AnimatorLayer& graphLayer = m_graph->layers()[layer];
    const LayerState& ls = m_layers[layer];
    const AnimatorState& state = graphLayer.states[static_cast<size_t>(ls.state)];
    if (state.loop || ls.time < state.length) return false;
    // Any-state transitions into the current state count as well, so the animator stays awake for
    // the step that consumes their trigger.
    const auto holds = [&](const AnimatorTransition& t) { return Holds(layer, t); };
    return std::none_of(graphLayer.anyState.begin(), graphLayer.anyState.end(), holds) &&
           std::none_of(state.transitions.begin(), state.transitions.end(), holds);
}

GameObject* Animator::Target(LayerState& ls, size_t curve, const std::string& path) {
    // The cache belongs to one state, because curve indices mean other objects in another state.
    // targetsOf starts at -1, which matches no state, so the first call always clears.
    if (ls.targetsOf != ls.state) {
        ls.targets.clear();
        ls.targetsOf = ls.state;
    }
    if (ls.targets.size() <= curve) ls.targets.resize(curve + 1);
    Ref<GameObject>& cached = ls.targets[curve];
    if (GameObject* found = cached.Get()) return found;
    // Reached when the cached reference yields nothing, so an object that is missing now is
    // searched for again on each write and picked up once it exists. An empty path means the
    // animator's own object.
    GameObject* found = path.empty() ? &gameObject() : gameObject().Find(path);
    cached = found;
    return found;
}

void Animator::WriteCurves(size_t layer) {
    // Curves may change the graph (a side effect of showing an object); keep this one alive.
    const auto graph = m_graph;
    LayerState& ls = m_layers[layer];
    const AnimatorState& state = graph->layers()[layer].states[static_cast<size_t>(ls.state)];
    // With length 2, time 5 samples a loop at 1 and a state that does not loop at 2. A loop at
    // exactly 2 samples 0, its start.
    const float t = state.loop ? std::fmod(ls.time, state.length) : std::min(ls.time, state.length);
    for (size_t i = 0; i < state.curves.size(); ++i) {
        const auto& curve = state.curves[i];
        // The layer is indexed afresh for each curve, as an earlier write may have rebuilt the
        // list that ls points into.
        if (GameObject* target = Target(m_layers[layer], i, curve.path))
            Write(*target, curve.property, curve.Sample(t));
        if (m_graph != graph || layer >= m_layers.size()) return;
    }
}

}  // namespace Vantor::Engine
