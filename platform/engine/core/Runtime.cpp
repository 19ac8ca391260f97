/*
 * Runs the engine's frame loop and owns the scenes, routines, prefabs and pending destructions it
 * works on. Tick() fixes the order of a frame: time, scene loads, posted actions, input hooks,
 * updates, routines, late updates, late hooks, deletion, render hooks. Activation changes pass
 * through Activate and Deactivate, which deliver the component callbacks and keep the phase lists
 * in step. Callbacks may change the tree at nearly any point, so walks use snapshots of weak
 * references or indexes, and flags are set before the callback they belong to.
 */
#include "platform/engine/core/Runtime.h"

#include <cxxabi.h>
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneLoader.h"

namespace Vantor::Engine {

namespace {
// The runtime that the static Time functions read. Without one they return zero, or 1 for the time
// scale.
Runtime* g_current = nullptr;
}

// ---------------------------------------------------------------- time

double Time::time() {
    return g_current ? g_current->timeState().time : 0;
}
double Time::unscaledTime() {
    return g_current ? g_current->timeState().unscaledTime : 0;
}
double Time::realtimeSinceStartup() {
    // Asks the clock itself, while the other getters return what AdvanceTime() stored for the
    // frame.
    return g_current ? g_current->clock().Now() : 0;
}
float Time::deltaTime() {
    return g_current ? g_current->timeState().deltaTime : 0;
}
float Time::unscaledDeltaTime() {
    return g_current ? g_current->timeState().unscaledDeltaTime : 0;
}
int64_t Time::frameCount() {
    return g_current ? g_current->timeState().frameCount : 0;
}
float Time::timeScale() {
    return g_current ? g_current->timeState().timeScale : 1;
}
void Time::SetTimeScale(float scale) {
    // A negative scale becomes 0, so scaled time can stop but not run backwards. The deltas of the
    // current frame stay as they are.
    if (g_current) g_current->mutableTimeState().timeScale = std::max(0.0f, scale);
}

// ---------------------------------------------------------------- scenes

GameObject* Scene::FindRoot(std::string_view name) const {
    // With duplicate names the first root wins; inactive roots are found as well.
    for (const auto& root : m_roots)
        if (root->name() == name) return root.get();
    return nullptr;
}

Runtime::Runtime(std::shared_ptr<Clock> clock, RuntimeOptions options)
    : m_clock(std::move(clock)),
      m_options(std::move(options)),
      m_registry(m_options.registry ? m_options.registry : &ComponentRegistry::Global()),
      m_queue(std::make_shared<MainThreadQueue>()),
      m_dontDestroyScene(std::make_unique<Scene>()),
      m_assetScene(std::make_unique<Scene>()) {
    assert(g_current == nullptr && "one runtime at a time");
    g_current = this;
    MainThreadQueue::SetCurrent(m_queue);
    m_dontDestroyScene->m_name = "DontDestroyOnLoad";
    m_assetScene->m_name = "Assets";
    m_assetScene->m_inert = true;
    // An empty scene to start with, so that CreateObject has an active scene to put roots in
    // before anything is loaded.
    auto initial = std::make_unique<Scene>();
    initial->m_name = "Untitled";
    m_activeScene = initial.get();
    m_scenes.push_back(std::move(initial));
    m_time.lastClock = m_clock->Now();
}

Runtime::~Runtime() {
    // All destroy callbacks run while every scene still exists and g_current is still set, so they
    // can use Time and reach other objects. Routines go before the scenes because their frames may
    // refer to the components hosting them.
    for (auto& scene : m_scenes)
        for (auto& root : scene->m_roots) DeliverDestroy(*root);
    for (auto& root : m_dontDestroyScene->m_roots) DeliverDestroy(*root);
    m_routines.clear();
    m_scenes.clear();
    m_dontDestroyScene.reset();
    m_assetScene.reset();
    MainThreadQueue::SetCurrent(nullptr);
    g_current = nullptr;
}

Runtime* Runtime::Current() {
    return g_current;
}

std::vector<Scene*> Runtime::LoadedScenes() const {
    std::vector<Scene*> out;
    for (const auto& s : m_scenes) out.push_back(s.get());
    // Comes last, so FindObject prefers objects in ordinary scenes. The asset scene is left out,
    // which keeps loaded prefabs out of name lookups.
    out.push_back(m_dontDestroyScene.get());
    return out;
}

Scene& Runtime::holdingScene(GameObject& object) {
    Scene* scene = object.scene();
    return scene ? *scene : *m_activeScene;
}

// ---------------------------------------------------------------- objects

GameObject* Runtime::CreateObject(std::string name, GameObject* parent) {
    CheckMainThread("CreateObject");
    auto object = std::make_unique<GameObject>(GameObject::Key{}, *this, std::move(name));
    GameObject* raw = object.get();
    if (parent) {
        object->m_parent = parent;
        parent->m_children.push_back(std::move(object));
    } else {
        // Only a root stores its scene; a child leaves m_scene null and is reached through its
        // parent.
        object->m_scene = m_activeScene;
        m_activeScene->m_roots.push_back(std::move(object));
    }
    return raw;
}

void Runtime::Destroy(GameObject* object) {
    CheckMainThread("Destroy");
    // Destroying an object marks everything below it, so a later call on a descendant ends here
    // and is not queued a second time.
    if (!object || object->m_destroyRequested) return;
    // Marks the whole subtree at once, so IsDestroyed() is true from now on, while callbacks and
    // deletion wait for FlushDestroyed(). Only the top object is queued, since its children are
    // deleted with it.
    const std::function<void(GameObject&)> mark = [&](GameObject& o) {
        o.m_destroyRequested = true;
        for (const auto& c : o.components()) c->m_destroyRequested = true;
        for (const auto& child : o.m_children) mark(*child);
    };
    mark(*object);
    m_destroyObjects.emplace_back(object);
}

void Runtime::Destroy(Component* component) {
    CheckMainThread("Destroy");
    if (!component || component->m_destroyRequested) return;
    component->m_destroyRequested = true;
    m_destroyComponents.emplace_back(component);
}

GameObject* Runtime::FindObject(std::string_view nameOrPath) const {
    const bool isPath = nameOrPath.find('/') != std::string_view::npos;
    if (isPath) {
        auto path = nameOrPath;
        // For "/Menu/Panel/Title" the leading slash goes, "Menu" is looked up among the roots and
        // Find() gets "Panel/Title". For "/Menu" no slash is left and the root itself is the
        // result.
        if (path.front() == '/') path.remove_prefix(1);
        const auto slash = path.find('/');
        const auto rootName = path.substr(0, slash);
        for (auto* scene : LoadedScenes()) {
            GameObject* root = scene->FindRoot(rootName);
            if (!root) continue;
            GameObject* found =
                slash == std::string_view::npos ? root : root->Find(path.substr(slash + 1));
            if (found && found->activeInHierarchy()) return found;
        }
        return nullptr;
    }
    // A plain name is searched depth first. An inactive object ends the search of its branch, so
    // whatever is found has only active ancestors and activeSelf() is enough.
    std::function<GameObject*(GameObject&)> search = [&](GameObject& o) -> GameObject* {
        if (!o.activeSelf()) return nullptr;
        if (o.name() == nameOrPath) return &o;
        for (size_t i = 0; i < o.childCount(); ++i)
            if (auto* f = search(*o.GetChild(i))) return f;
        return nullptr;
    };
    for (auto* scene : LoadedScenes())
        for (const auto& root : scene->roots())
            if (auto* f = search(*root)) return f;
    return nullptr;
}

bool Runtime::SendMessage(std::string_view objectName, std::string_view method,
                          std::string_view argument) {
    GameObject* target = FindObject(objectName);
    if (!target) {
        Log::Warning("SendMessage: no active object named '" + std::string(objectName) + "'");
        return false;
    }
    // A receiver may add or destroy components while it handles the message, so the walk uses weak
    // references and checks each one just before its call. The result says that the object was
    // found, not that a component reacted.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : target->components()) receivers.emplace_back(c.get());
    for (auto& c : receivers)
        if (c && !c->IsDestroyed()) c->OnMessage(method, argument);
    return true;
}

// ---------------------------------------------------------------- lifecycle

void Runtime::OnActiveChanged(GameObject& object, bool wasActiveInHierarchy) {
    const bool now = object.activeInHierarchy();
    // Toggling an object below a hidden parent leaves its state in the hierarchy unchanged, so no
    // callbacks are due.
    if (now == wasActiveInHierarchy) return;
    if (now)
        Activate(object);
    else
        Deactivate(object);
}

void Runtime::Activate(GameObject& object) {
    // Components come before children, so a parent's Awake and OnEnable run ahead of those below
    // it. Both lists are copied as weak references because the callbacks may change them.
    std::vector<Ref<Component>> components;
    for (const auto& c : object.components()) components.emplace_back(c.get());
    for (auto& ref : components) {
        Component* c = ref.Get();
        // Checked anew for each component: an earlier callback may have destroyed this one or
        // hidden the object.
        if (!c || c->IsDestroyed() || !object.activeInHierarchy()) continue;
        if (!c->m_awoken) {
            // Set before the call, so that hiding and showing the object from within Awake does
            // not run Awake again.
            c->m_awoken = true;
            c->Awake();
        }
        // Awake may have disabled or destroyed the component, or already caused its OnEnable
        // through a nested activation, so every condition is read after it.
        if (c->m_enabled && !c->m_enableDelivered && !c->IsDestroyed() &&
            object.activeInHierarchy())
            EnableComponent(*c);
    }
    std::vector<Ref<GameObject>> children;
    for (size_t i = 0; i < object.childCount(); ++i) children.emplace_back(object.GetChild(i));
    // A callback may have moved the child elsewhere; it is then no longer this walk's concern.
    for (auto& child : children)
        if (child && child->parent() == &object && child->activeInHierarchy()) Activate(*child);
}

void Runtime::Deactivate(GameObject& object) {
    std::vector<Ref<Component>> components;
    for (const auto& c : object.components()) components.emplace_back(c.get());
    for (auto& ref : components) {
        if (!ref) continue;
        // Done for disabled components too, since StartRoutine asks only for an active object and
        // a disabled component can host routines. They stop before OnDisable is called.
        StopRoutines(*ref);
        if (ref->m_enableDelivered) DisableComponent(*ref);
    }
    std::vector<Ref<GameObject>> children;
    for (size_t i = 0; i < object.childCount(); ++i) children.emplace_back(object.GetChild(i));
    for (auto& child : children)
        if (child && child->parent() == &object) Deactivate(*child);
}

void Runtime::EnableComponent(Component& component) {
    // The flag and the lists are settled before OnEnable. If OnEnable disables the component,
    // OnComponentEnabledChanged sees the flag and DisableComponent undoes a complete state.
    component.m_enableDelivered = true;
    JoinPhases(component);
    component.OnEnable();
}

void Runtime::DisableComponent(Component& component) {
    component.m_enableDelivered = false;
    LeavePhases(component);
    component.OnDisable();
}

void Runtime::JoinPhases(Component& c) {
    // Start is queued even for a component that does not want updates; m_updating governs the two
    // update lists only.
    if (!c.m_started) m_phaseLists[kStartPhase].Add(c, c.m_phaseSlots[kStartPhase]);
    if (!c.m_updating) return;
    if (c.m_phases & detail::kUpdatePhase)
        m_phaseLists[kUpdatePhaseList].Add(c, c.m_phaseSlots[kUpdatePhaseList]);
    if (c.m_phases & detail::kLateUpdatePhase)
        m_phaseLists[kLateUpdatePhaseList].Add(c, c.m_phaseSlots[kLateUpdatePhaseList]);
}

void Runtime::LeavePhases(Component& c) {
    // Goes through every list, joined or not, so Remove() has to accept a slot that holds no
    // entry.
    for (int phase = 0; phase < kPhaseCount; ++phase)
        m_phaseLists[phase].Remove(c.m_phaseSlots[phase]);
}

void Runtime::OnUpdatingChanged(Component& c) {
    // Nothing to do while disabled: EnableComponent calls JoinPhases, which reads m_updating then.
    if (!c.m_enableDelivered) return;
    if (c.m_updating) {
        JoinPhases(c);
        return;
    }
    // The start list is left alone, so a pending Start still runs after updating is switched off.
    m_phaseLists[kUpdatePhaseList].Remove(c.m_phaseSlots[kUpdatePhaseList]);
    m_phaseLists[kLateUpdatePhaseList].Remove(c.m_phaseSlots[kLateUpdatePhaseList]);
}

void Runtime::ForgetComponent(Component& c) {
    LeavePhases(c);
}

void Runtime::OnComponentAdded(Component& component) {
    GameObject& object = component.gameObject();
    // On an inactive object Awake is put off until Activate() first reaches the component.
    if (!object.activeInHierarchy()) return;
    component.m_awoken = true;
    component.Awake();
    if (component.m_enabled && !component.m_enableDelivered && !component.IsDestroyed() &&
        object.activeInHierarchy())
        EnableComponent(component);
}

void Runtime::OnComponentEnabledChanged(Component& component) {
    // While the object is inactive only m_enabled changes; Activate() reads it when the object is
    // shown.
    if (!component.gameObject().activeInHierarchy() || component.IsDestroyed()) return;
    if (component.m_enabled && !component.m_enableDelivered)
        EnableComponent(component);
    else if (!component.m_enabled && component.m_enableDelivered)
        DisableComponent(component);
}

void Runtime::DeliverDestroy(Component& component) {
    // A component can be reached through its own Destroy, its object's or a scene unload; this
    // flag makes the callbacks run once.
    if (component.m_destroyDelivered) return;
    StopRoutines(component);
    if (component.m_enableDelivered) DisableComponent(component);
    component.m_destroyDelivered = true;
    // A component that was never awoken gets no OnDestroy, so OnDestroy can count on Awake having
    // run.
    if (component.m_awoken) component.OnDestroy();
}

void Runtime::DeliverDestroy(GameObject& object) {
    // Scene unloading comes here without Destroy(), so the marks are set on the way down as well.
    object.m_destroyRequested = true;
    std::vector<Ref<Component>> components;
    for (const auto& c : object.components()) components.emplace_back(c.get());
    for (auto& c : components)
        if (c) {
            c->m_destroyRequested = true;
            DeliverDestroy(*c);
        }
    std::vector<Ref<GameObject>> children;
    for (size_t i = 0; i < object.childCount(); ++i) children.emplace_back(object.GetChild(i));
    for (auto& child : children)
        if (child) DeliverDestroy(*child);
}

void Runtime::FlushDestroyed() {
    // Destroy callbacks may destroy more; keep going until nothing is left.
    while (!m_destroyObjects.empty() || !m_destroyComponents.empty()) {
        // Taken out before the walk, so a Destroy() from a callback goes into the member list for
        // the next pass and does not disturb this loop.
        auto components = std::move(m_destroyComponents);
        m_destroyComponents.clear();
        for (auto& ref : components) {
            Component* c = ref.Get();
            if (!c) continue;
            DeliverDestroy(*c);
            auto& list = c->gameObject().m_components;
            // Deletes the component, since the object's list holds its only owner. The pointer
            // must not be used after this.
            std::erase_if(list, [c](const auto& p) { return p.get() == c; });
        }
        auto objects = std::move(m_destroyObjects);
        m_destroyObjects.clear();
        for (auto& ref : objects) {
            if (!ref) continue;
            DeliverDestroy(*ref);
        }
        // Deletion is a second pass, so every OnDestroy of the batch can still reach the other
        // objects in it. An object already deleted along with its parent shows up as a null
        // reference.
        for (auto& ref : objects) {
            if (GameObject* o = ref.Get()) o->DetachFromOwner();  // the returned owner deletes it
        }
    }
}

// ---------------------------------------------------------------- routines

namespace {
void Step(detail::RoutineState& state) {
    auto handle = state.routine.handle();
    // Cleared before resuming, so the condition just met cannot linger; the next co_await stores
    // its own.
    handle.promise().ready = nullptr;
    state.running = true;
    handle.resume();
    state.running = false;
    // A stop asked for during the step is carried out here, once the coroutine is suspended and
    // its frame may be destroyed.
    if (handle.done() || state.stopRequested) {
        state.done = true;
        state.routine = Routine{};
    }
}
}  // namespace

RoutineHandle Runtime::StartRoutine(Component& host, Routine routine) {
    CheckMainThread("StartRoutine");
    // The empty handle returned here counts as done, so code waiting on it does not hang.
    if (!routine.Valid() || routine.Done()) return {};
    if (!host.gameObject().activeInHierarchy() || host.IsDestroyed()) {
        Log::Warning("Routine couldn't be started because the game object '" +
                     host.gameObject().name() + "' is inactive");
        return {};
    }
    auto state = std::make_shared<detail::RoutineState>();
    // The state's host lets StopRoutines find the routine; the promise's host is where nested
    // routines are started.
    state->host = &host;
    routine.handle().promise().host = &host;
    state->routine = std::move(routine);
    // Listed before the first step, so if that step hides the host, StopRoutines finds the routine
    // and requests its stop.
    m_routines.push_back(state);
    Step(*state);
    // One that ended within its first step (a cache hit, a nested routine with nothing to wait
    // for) leaves the list at once rather than at the next frame: chains of them stay cheap.
    if (state->done) {
        // Searched from the back, where the newest entries are, because the step may itself have
        // added or removed some. For a match in the last of three entries, std::next(it).base() is
        // the forward iterator to index 2, that same entry.
        const auto it = std::find(m_routines.rbegin(), m_routines.rend(), state);
        if (it != m_routines.rend()) m_routines.erase(std::next(it).base());
    }
    return RoutineHandle(state);
}

void Runtime::StopRoutine(const RoutineHandle& handle) {
    auto state = handle.m_state.lock();
    if (!state || state->done) return;
    if (state->running) {
        // The routine is stopping itself or is further up the call stack. Destroying a running
        // coroutine is undefined, so Step() finishes the job.
        state->stopRequested = true;
        return;
    }
    // The frame and its locals go now; the finished state stays listed until ResumeRoutines
    // removes it.
    state->done = true;
    state->routine = Routine{};
}

void Runtime::StopRoutines(const Component& host) {
    // Works on a copy, as destroying a frame runs the destructors of its locals, and those may
    // start or stop routines.
    for (const auto& state : std::vector(m_routines))
        if (state->host == &host) StopRoutine(RoutineHandle(state));
}

void Runtime::ResumeRoutines() {
    // A copy again: routines started during the walk have had their first step and wait for the
    // next frame. A nested routine is listed after its outer one, so if it ends during this walk
    // in frame 5, the outer one notices in frame 6.
    for (const auto& state : std::vector(m_routines)) {
        if (state->done) continue;
        const auto& ready = state->routine.handle().promise().ready;
        if (!ready || ready()) Step(*state);
    }
    std::erase_if(m_routines, [](const auto& s) { return s->done; });
}

// ---------------------------------------------------------------- frame

namespace {
void CollectActiveBelow(const GameObject& object, std::vector<Component*>& out) {
    // The walk starts at the roots and stops at inactive objects, so all ancestors of an object
    // reached here are active.
    if (!object.activeSelf()) return;
    for (const auto& c : object.components())
        if (c->IsActiveAndEnabled() && !c->IsDestroyed()) out.push_back(c.get());
    for (size_t i = 0; i < object.childCount(); ++i) CollectActiveBelow(*object.GetChild(i), out);
}
}  // namespace

void Runtime::CollectActive(std::vector<Component*>& out) const {
    out.clear();
    for (const auto& scene : m_scenes)
        for (const auto& root : scene->roots()) CollectActiveBelow(*root, out);
    for (const auto& root : m_dontDestroyScene->roots()) CollectActiveBelow(*root, out);
}

void Runtime::UpdateComponents() {
    // Indexes, not iterators: components enabled during the walk land past `count` and join
    // next frame; those disabled or destroyed during it leave a hole.
    auto& starts = m_phaseLists[kStartPhase];
    // Done before the count is taken and not during the walk, since moving entries would upset the
    // indexes.
    starts.Compact();
    for (size_t i = 0, count = starts.size(); i < count; ++i) {
        Component* c = starts[i];
        if (!c || c->m_started || !c->IsActiveAndEnabled() || c->IsDestroyed()) continue;
        // Set before Start, so a component that hides and shows its object from there is not
        // queued for Start again.
        c->m_started = true;
        starts.Remove(c->m_phaseSlots[kStartPhase]);
        c->Start();
    }
    auto& updates = m_phaseLists[kUpdatePhaseList];
    updates.Compact();
    // A component enabled by one of the Starts above is in this list already but has not started.
    // The m_started check holds it back, so Start comes before the first Update.
    for (size_t i = 0, count = updates.size(); i < count; ++i)
        if (Component* c = updates[i];
            c && c->m_started && c->IsActiveAndEnabled() && !c->IsDestroyed())
            c->Update();
}

void Runtime::LateUpdateComponents() {
    auto& lates = m_phaseLists[kLateUpdatePhaseList];
    // Compacted separately, as Update and the routines may have left holes in this list since the
    // frame began.
    lates.Compact();
    for (size_t i = 0, count = lates.size(); i < count; ++i)
        if (Component* c = lates[i];
            c && c->m_started && c->IsActiveAndEnabled() && !c->IsDestroyed())
            c->LateUpdate();
}

void Runtime::AdvanceTime() {
    const double now = m_clock->Now();
    // The first frame has a delta of 0, and a clock that steps back counts as standing still. From
    // 10.0 to 10.5 at time scale 0.5, the unscaled delta is 0.5 and the scaled one 0.25.
    const double delta = m_time.frameCount == 0 ? 0.0 : std::max(0.0, now - m_time.lastClock);
    m_time.lastClock = now;
    m_time.unscaledDeltaTime = static_cast<float>(delta);
    m_time.deltaTime = static_cast<float>(delta * m_time.timeScale);
    m_time.unscaledTime += delta;
    m_time.time += delta * m_time.timeScale;
    ++m_time.frameCount;
}

Event<>& Runtime::HooksOf(HookPhase phase) {
    switch (phase) {
        case HookPhase::Input:
            return m_inputHooks;
        case HookPhase::Late:
            return m_lateHooks;
        case HookPhase::Render:
            break;
    }
    return m_renderHooks;
}

void Runtime::RunHooks(HookPhase phase) {
    HooksOf(phase).Invoke();
}

Subscription Runtime::AddHook(HookPhase phase, std::function<void()> hook) {
    return HooksOf(phase).Add(std::move(hook));
}

void Runtime::Tick() {
    CheckMainThread("Tick");
    AdvanceTime();
    // Scenes change before anything else runs in the frame, so posted actions and updates see the
    // new tree.
    RunPendingSceneLoad();
    m_queue->Drain();
    RunHooks(HookPhase::Input);
    UpdateComponents();
    ResumeRoutines();
    LateUpdateComponents();
    RunHooks(HookPhase::Late);
    // Runs before the render hooks, so they no longer meet objects destroyed in this frame.
    FlushDestroyed();
    RunHooks(HookPhase::Render);
}

bool Runtime::TickUntil(const std::function<bool()>& done, int maxFrames, double dt) {
    // Only a ManualClock is moved by dt; with any other clock dt has no effect.
    auto* manual = dynamic_cast<ManualClock*>(m_clock.get());
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        if (manual) manual->Advance(dt);
        Tick();
    }
    // Asked once more after the last frame: with maxFrames 3 there are up to three ticks and four
    // checks, and with 0 a single check.
    return done();
}

void Runtime::TickFrames(int frames, double dt) {
    TickUntil([] { return false; }, frames, dt);
}

void Runtime::SetApplicationFocus(bool hasFocus) {
    std::vector<Component*> active;
    // Destroy() from a callback only marks its target, so it does not invalidate the pointers
    // collected here.
    CollectActive(active);
    for (auto* c : active) c->OnApplicationFocus(hasFocus);
}

void Runtime::SetApplicationPause(bool paused) {
    std::vector<Component*> active;
    CollectActive(active);
    for (auto* c : active) c->OnApplicationPause(paused);
}

// ---------------------------------------------------------------- scene loading

const std::vector<std::filesystem::path>& Runtime::BuildList() {
    // A flag and not an emptiness test, so an empty build list is not read again on each call.
    if (!m_buildListRead) {
        m_buildList = SceneLoader::ReadBuildList(m_options.contentDir);
        m_buildListRead = true;
    }
    return m_buildList;
}

int Runtime::sceneCountInBuildSettings() {
    return static_cast<int>(BuildList().size());
}

bool Runtime::LoadScene(int buildIndex, LoadSceneMode mode) {
    CheckMainThread("LoadScene");
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Log::Error("Scene with build index " + std::to_string(buildIndex) +
                   " couldn't be loaded because it is not in the build list");
        return false;
    }
    // Only queued: true means the index is valid, and loading happens at the start of the next
    // frame, where it can still fail.
    m_pendingLoads.push_back({buildIndex, mode});
    return true;
}

void Runtime::RunPendingSceneLoad() {
    if (m_pendingLoads.empty()) return;
    // A load requested by a callback during these loads goes into the emptied list and waits for
    // the next frame.
    auto loads = std::move(m_pendingLoads);
    m_pendingLoads.clear();
    const auto list = BuildList();
    for (const auto& load : loads)
        if (static_cast<size_t>(load.buildIndex) < list.size())
            LoadSceneFile(m_options.contentDir / list[static_cast<size_t>(load.buildIndex)],
                          load.buildIndex, load.mode);
}

void Runtime::UnloadNonSurvivingScenes() {
    // Every root gets its callbacks before any scene is freed. The scene of surviving objects is
    // not touched, and the active scene stays null until the caller sets the new one.
    for (auto& scene : m_scenes)
        for (auto& root : scene->m_roots) DeliverDestroy(*root);
    m_scenes.clear();
    m_activeScene = nullptr;
}

Scene* Runtime::LoadSceneFile(const std::filesystem::path& file, int buildIndex,
                              LoadSceneMode mode) {
    CheckMainThread("LoadSceneFile");
    // The file is built in a separate scene first, so a failed load leaves the current scenes and
    // the active scene unchanged.
    Scene staging;
    staging.m_inert = true;
    const auto sceneName = SceneLoader(*this).LoadInto(file, staging);
    if (!sceneName) {
        Log::Error("Scene '" + file.string() +
                   "' couldn't be loaded: " + sceneName.error().message);
        for (auto& root : staging.m_roots) DeliverDestroy(*root);
        return nullptr;
    }
    Scene* previous = m_activeScene;
    if (mode == LoadSceneMode::Single) {
        UnloadNonSurvivingScenes();
        // The unload has freed the old scene, so activeSceneChanged passes null and not a dangling
        // pointer.
        previous = nullptr;
    }
    auto scene = std::make_unique<Scene>();
    // Without a name in the file, the file name serves: "Menu.json" gives "Menu".
    scene->m_name = sceneName->empty() ? file.stem().string() : *sceneName;
    scene->m_buildIndex = buildIndex;
    Scene* loaded = scene.get();
    m_scenes.push_back(std::move(scene));
    for (auto& root : staging.m_roots) {
        // Roots must be pointed at their new scene, because staging ends with this function.
        root->m_scene = loaded;
        loaded->m_roots.push_back(std::move(root));
    }
    staging.m_roots.clear();
    // Set before activation, so root objects created in an Awake land in the new scene. An
    // additive load keeps the active scene.
    if (mode == LoadSceneMode::Single) m_activeScene = loaded;
    // Walks a copy, since an Awake may add roots and reallocate the scene's list.
    for (const auto& root : std::vector<GameObject*>([&] {
             std::vector<GameObject*> r;
             for (auto& o : loaded->m_roots) r.push_back(o.get());
             return r;
         }()))
        if (root->activeInHierarchy()) Activate(*root);
    if (mode == LoadSceneMode::Single) activeSceneChanged.Invoke(previous, *loaded);
    sceneLoaded.Invoke(*loaded, mode);
    return loaded;
}

namespace {

// Prefab paths come from content files: relative, and never climbing out of the folder.
bool IsInsideContentFolder(const std::filesystem::path& relativePath) {
    if (relativePath.empty() || relativePath.has_root_path()) return false;
    // Normalizing resolves inner steps first: "ui/../a" becomes "a" and passes, while "ui/../../a"
    // becomes "../a" and is refused.
    const auto normal = relativePath.lexically_normal();
    return normal.empty() || *normal.begin() != "..";
}

}  // namespace

GameObject* Runtime::LoadPrefab(const std::filesystem::path& relativePath) {
    const std::string key = relativePath.generic_string();
    for (const auto& [path, object] : m_prefabs)
        if (path == key) return object;
    if (!IsInsideContentFolder(relativePath)) {
        Log::Error("Prefab '" + key + "' couldn't be loaded: the path leaves the content folder");
        return nullptr;
    }
    // The list holds the prefabs now being built, outermost first. If A includes B and B includes
    // A, the inner request for A finds its key here and the recursion ends.
    if (std::find(m_prefabsLoading.begin(), m_prefabsLoading.end(), key) !=
        m_prefabsLoading.end()) {
        Log::Error("Prefab '" + key + "' couldn't be loaded: it includes itself");
        return nullptr;
    }
    m_prefabsLoading.push_back(key);
    Scene staging;
    staging.m_inert = true;
    const auto built =
        SceneLoader(*this).LoadPrefabInto(m_options.contentDir / relativePath, staging);
    // Removed before the result is checked, so a failed prefab can be requested again; failures
    // are not cached.
    m_prefabsLoading.pop_back();
    if (!built) {
        Log::Error("Prefab '" + key + "' couldn't be loaded: " + built.error().message);
        return nullptr;
    }
    GameObject* root = *built;
    for (auto& r : staging.m_roots) {
        // Prefabs are kept in the asset scene and not activated here, so their components get no
        // Awake from this load.
        r->m_scene = m_assetScene.get();
        m_assetScene->m_roots.push_back(std::move(r));
    }
    m_prefabs.emplace_back(key, root);
    return root;
}

GameObject* Runtime::Instantiate(const GameObject& original, GameObject* parent) {
    CheckMainThread("Instantiate");
    Scene staging;
    staging.m_inert = true;
    // The copy is built whole in an inert scene and activated only after it has its final parent,
    // so Awake sees the complete tree in place.
    GameObject* copy = SceneLoader(*this).CopyTree(original, staging);
    auto owned = std::move(staging.m_roots.front());
    staging.m_roots.clear();
    copy->m_scene = nullptr;
    if (parent) {
        owned->m_parent = parent;
        parent->m_children.push_back(std::move(owned));
    } else {
        owned->m_scene = m_activeScene;
        m_activeScene->m_roots.push_back(std::move(owned));
    }
    if (copy->activeInHierarchy()) Activate(*copy);
    return copy;
}

void Runtime::CheckMainThread(const char* entry) const {
    // A wrong thread ends the program in release builds too, as going on would race on the tree.
    if (std::this_thread::get_id() == m_mainThread) return;
    const std::string text = std::string("Runtime::") + entry +
                             " called off the main thread: the scene tree is not guarded; post "
                             "the work to the main-thread queue";
    Log::Error(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

namespace {
std::string NotProvided(const char* typeName) {
    int status = 0;
    // The demangler returns malloc memory, hence std::free, and null on failure, in which case the
    // raw type name is used.
    const std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(typeName, nullptr, nullptr, &status), std::free);
    return std::string("No dependency of type ") + (readable ? readable.get() : typeName) +
           " was provided to the runtime: the host wires every one before scenes load";
}
}  // namespace

void Runtime::ReportMissing(const char* typeName) {
    // Returns in release builds, so the caller must cope without the dependency;
    // Runtime::MissingDependency aborts in every build.
    Log::MissingDependency(NotProvided(typeName));
}

void Runtime::MissingDependency(const char* typeName) {
    const std::string text = NotProvided(typeName);
    Log::Error(text);
    // Straight to the terminal as well: a test's captured log dies with the program.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

}  // namespace Vantor::Engine
