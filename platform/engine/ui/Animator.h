#pragma once
// Plays an animator state graph (AnimatorController.h) on its object, advanced in the late phase
// of every frame by the scaled (or, with updateUnscaled, the unscaled) frame time.
//
// Each layer is in one state at a time. On every step a layer first takes the first transition
// whose conditions hold (any-state transitions first; they never re-enter the current state),
// consuming its triggers (a trigger that would lead an any-state transition into the state the
// layer is already in is consumed too), then advances its time and writes its curves. End
// transitions are thus taken one step after the state reached normalised time 1, so a state that
// ends is always seen at normalised time 1 or more before it is left. Normalised time keeps growing
// past 1 (loops count whole turns). Enabling the animator restarts it from the default states with
// the graph's parameter defaults, unless keepStateOnDisable. Triggers and bools need not be
// declared.
//
// An animator without a usable graph (missing or malformed file: logged once) does nothing and
// reports an empty state name.
//
// Once every layer rests at the end of a state that does not loop and no transition holds, the
// animator falls asleep: it is no longer stepped (its state's time stops growing past the end,
// and its curves are not written again) until a trigger, a bool, Play or a new graph wakes it.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Fields.h"
#include "platform/engine/core/SlotList.h"

namespace Vantor::Engine {

class AnimatorController;
struct AnimatorTransition;

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;
    float length = 0;
    bool loop = false;
    bool IsName(std::string_view stateName) const { return !name.empty() && name == stateName; }
};

class Animator final : public Component {
  public:
    // Content-relative graph file, e.g. "animators/black_veil.json"; read when the animator wakes
    // or is enabled and again whenever it changes (the animator then restarts).
    std::string controller;
    float speed = 1;
    bool updateUnscaled = false;
    bool keepStateOnDisable = false;

    static void Describe(FieldSet<Animator>& f) {
        f.Field("controller", &Animator::controller)
            .Field("speed", &Animator::speed)
            .Field("updateUnscaled", &Animator::updateUnscaled)
            .Field("keepStateOnDisable", &Animator::keepStateOnDisable);
    }

    // Replaces the graph (code-built graphs, tests) and restarts from the default states.
    void SetController(std::shared_ptr<const AnimatorController> graph);
    bool hasController() const { return m_graph != nullptr; }

    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    // Jumps to a state of a layer at a normalised time, at once; an unknown state is logged.
    void Play(std::string_view state, int layer = 0, float normalizedTime = 0);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    bool HasState(int layer, std::string_view state) const;
    int layerCount() const;
    bool asleep() const { return m_asleep; }

    // One step of the graph; called by the late phase.
    void Advance(float deltaTime);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class UiSystem;
    struct LayerState {
        int state = -1;
        float time = 0;  // seconds in the state
        // The objects the state's curves write to, found when the state is entered.
        int targetsOf = -1;
        std::vector<Ref<GameObject>> targets;
    };
    void Wake();
    bool Settled(size_t layer) const;
    GameObject* Target(LayerState& ls, size_t curve, const std::string& path);
    void Restart();
    void LoadIfChanged();
    void Enter(size_t layer, int state, float time);
    bool TakeTransition(size_t layer);
    bool Holds(size_t layer, const AnimatorTransition& transition) const;
    void Consume(const AnimatorTransition& transition);
    void WriteCurves(size_t layer);

    std::shared_ptr<const AnimatorController> m_graph;
    std::string m_loadedPath;  // the controller path m_graph came from
    std::vector<LayerState> m_layers;
    std::map<std::string, bool, std::less<>> m_bools;
    std::set<std::string, std::less<>> m_triggers;
    bool m_started = false;
    bool m_asleep = false;
    SlotList<Animator>::Slot m_listSlot = -1;  // place in the runtime's animator list
};

}  // namespace Vantor::Engine
