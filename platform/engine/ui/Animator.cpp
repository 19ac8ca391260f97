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

void Write(GameObject& target, AnimatedProperty property, float value) {
    RectTransform& rt = target.rect();
    switch (property) {
        case AnimatedProperty::CanvasGroupAlpha:
            if (auto* group = target.GetComponent<CanvasGroup>()) group->alpha = value;
            break;
        case AnimatedProperty::GraphicAlpha:
            if (auto* graphic = target.GetComponent<Graphic>()) graphic->color.a = value;
            break;
        case AnimatedProperty::Active: target.SetActive(value >= 0.5f); break;
        case AnimatedProperty::AnchoredX: rt.anchoredPosition.x = value; break;
        case AnimatedProperty::AnchoredY: rt.anchoredPosition.y = value; break;
        case AnimatedProperty::ScaleX: rt.localScale.x = value; break;
        case AnimatedProperty::ScaleY: rt.localScale.y = value; break;
        case AnimatedProperty::Rotation: rt.localRotation = value; break;
    }
}

}  // namespace

void Animator::Awake() {
    if (!m_graph && !controller.empty()) m_graph = UiSystem::For(runtime()).LoadController(controller);
}

void Animator::OnEnable() {
    UiSystem::For(runtime()).AddAnimator(*this);
    if (!keepStateOnDisable || !m_started) Restart();
}

void Animator::OnDisable() {
    UiSystem::For(runtime()).RemoveAnimator(*this);
}

void Animator::SetController(std::shared_ptr<const AnimatorController> graph) {
    m_graph = std::move(graph);
    Restart();
}

void Animator::Restart() {
    m_layers.clear();
    m_bools.clear();
    m_triggers.clear();
    m_started = true;
    if (!m_graph) return;
    for (const auto& p : m_graph->parameters())
        if (!p.isTrigger) m_bools[p.name] = p.defaultValue;
    m_layers.resize(m_graph->layers().size());
    for (size_t i = 0; i < m_layers.size(); ++i) Enter(i, m_graph->layers()[i].defaultState, 0);
}

void Animator::SetTrigger(std::string_view name) {
    m_triggers.emplace(name);
}

void Animator::ResetTrigger(std::string_view name) {
    if (const auto it = m_triggers.find(name); it != m_triggers.end()) m_triggers.erase(it);
}

void Animator::SetBool(std::string_view name, bool value) {
    if (const auto it = m_bools.find(name); it != m_bools.end())
        it->second = value;
    else
        m_bools.emplace(std::string(name), value);
}

bool Animator::GetBool(std::string_view name) const {
    const auto it = m_bools.find(name);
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
    if (!m_graph || layer < 0 || layer >= layerCount()) {
        Log::Warning("Animator on '" + gameObject().Path() + "': no layer " + std::to_string(layer));
        return;
    }
    const auto index = static_cast<size_t>(layer);
    const int found = m_graph->layers()[index].FindState(state);
    if (found < 0) {
        Log::Warning("Animator on '" + gameObject().Path() + "': no state '" + std::string(state) + "'");
        return;
    }
    const float length = m_graph->layers()[index].states[static_cast<size_t>(found)].length;
    Enter(index, found, std::max(0.0f, normalizedTime) * length);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (!m_graph || layer < 0 || layer >= layerCount()) return {};
    const LayerState& ls = m_layers[static_cast<size_t>(layer)];
    const AnimatorState& state = m_graph->layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(ls.state)];
    return {state.name, ls.time / state.length, state.length, state.loop};
}

void Animator::Enter(size_t layer, int state, float time) {
    m_layers[layer] = {state, time};
    WriteCurves(layer);
}

bool Animator::Holds(size_t layer, const AnimatorTransition& transition) const {
    const LayerState& ls = m_layers[layer];
    const AnimatorState& state = m_graph->layers()[layer].states[static_cast<size_t>(ls.state)];
    return std::all_of(transition.conditions.begin(), transition.conditions.end(), [&](const auto& c) {
        switch (c.kind) {
            case AnimatorCondition::Kind::Trigger: return m_triggers.contains(c.parameter);
            case AnimatorCondition::Kind::Bool: return GetBool(c.parameter) == c.value;
            case AnimatorCondition::Kind::End: return ls.time >= state.length;
        }
        return false;
    });
}

bool Animator::TakeTransition(size_t layer) {
    const AnimatorLayer& graphLayer = m_graph->layers()[layer];
    const AnimatorState& state = graphLayer.states[static_cast<size_t>(m_layers[layer].state)];
    const AnimatorTransition* taken = nullptr;
    for (const auto& t : graphLayer.anyState)
        if (t.target != m_layers[layer].state && Holds(layer, t)) {
            taken = &t;
            break;
        }
    for (size_t i = 0; !taken && i < state.transitions.size(); ++i)
        if (Holds(layer, state.transitions[i])) taken = &state.transitions[i];
    if (!taken) return false;
    for (const auto& c : taken->conditions)
        if (c.kind == AnimatorCondition::Kind::Trigger) ResetTrigger(c.parameter);
    m_layers[layer] = {taken->target, 0};
    return true;
}

void Animator::Advance(float deltaTime) {
    if (!m_graph) return;
    // Keep the graph alive even if a curve's side effect replaces it.
    const auto graph = m_graph;
    for (size_t layer = 0; layer < m_layers.size(); ++layer) {
        TakeTransition(layer);
        LayerState& ls = m_layers[layer];
        const AnimatorState& state = graph->layers()[layer].states[static_cast<size_t>(ls.state)];
        ls.time = std::max(0.0f, ls.time + deltaTime * speed * state.speed);
        WriteCurves(layer);
        if (m_graph != graph) return;
    }
}

void Animator::WriteCurves(size_t layer) {
    const LayerState ls = m_layers[layer];
    const AnimatorState& state = m_graph->layers()[layer].states[static_cast<size_t>(ls.state)];
    const float t = state.loop ? std::fmod(ls.time, state.length) : std::min(ls.time, state.length);
    for (const auto& curve : state.curves) {
        GameObject* target = curve.path.empty() ? &gameObject() : gameObject().Find(curve.path);
        if (target) Write(*target, curve.property, curve.Sample(t));
    }
}

}  // namespace Vantor::Engine
