#pragma once
// The runtime: the scene tree, the frame loop and the scene manager.
//
// Threading: everything here runs on the main thread (the one that made the runtime), except
// MainThreadQueue::Post which any thread may call (the queue is drained at the start of every
// frame). The entry points (Tick, scene loads, creating, copying and destroying objects, starting
// routines) check it and stop the program when called from another thread.
//
// One frame, Tick(), in this order and nowhere else:
//   1. time: read the clock, compute scaled and unscaled delta times, count the frame;
//   2. a scene load requested during the previous frame takes place;
//   3. the main-thread queue is drained;
//   4. input hooks run (pointer routing, keys);
//   5. Start (first time) and Update of every enabled component of active objects, in hierarchy
//   order;
//   6. routines resume whose wait is over;
//   7. LateUpdate, in hierarchy order;
//   8. late hooks run (layout, animation bookkeeping);
//   9. objects and components destroyed during the frame are deleted (OnDisable, OnDestroy first);
//  10. the render hook runs.
// Objects created during steps 5-7 join from the next frame on.
//
// Lifetime: one runtime is current at a time (Runtime::Current()); it is created and destroyed on
// the main thread and deletes every object it still holds when destroyed.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/engine/core/Clock.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/Event.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/MainThreadQueue.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/SlotList.h"

namespace Vantor::Engine {

class Scene {
  public:
    const std::string& name() const { return m_name; }
    int buildIndex() const { return m_buildIndex; }
    bool isLoaded() const { return m_loaded; }
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return m_roots; }
    GameObject* FindRoot(std::string_view name) const;

  private:
    friend class Runtime;
    friend class GameObject;
    friend class SceneLoader;
    friend struct SceneBuild;
    std::string m_name;
    int m_buildIndex = -1;
    bool m_loaded = true;
    bool m_inert = false;  // prefab assets and objects being built: never active
    std::vector<std::unique_ptr<GameObject>> m_roots;
};

enum class LoadSceneMode { Single, Additive };

struct RuntimeOptions {
    std::filesystem::path contentDir;  // scene, prefab and other content files live here
    Vector2 screenSize{1080, 1920};
    ComponentRegistry* registry = nullptr;  // null: the global registry
};

class Runtime {
  public:
    explicit Runtime(std::shared_ptr<Clock> clock, RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime* Current();

    // --- objects
    // Creates an active object under `parent` (null: a root of the active scene).
    GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
    // Deferred to the end of the frame.
    void Destroy(GameObject* object);
    void Destroy(Component* component);
    // Copies `original` and its subtree; references inside the subtree point at the copies.
    GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
    // An active object by name, or by an absolute "/"-separated path ("Canvas/Panel").
    GameObject* FindObject(std::string_view nameOrPath) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto* scene : LoadedScenes())
            for (const auto& root : scene->roots())
                if (auto* t = root->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto* scene : LoadedScenes())
            for (const auto& root : scene->roots())
                for (auto* t : root->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
        return out;
    }
    // Delivers OnMessage(method, argument) to the components of every object with that name.
    bool SendMessage(std::string_view objectName, std::string_view method,
                     std::string_view argument);

    // --- scenes
    ComponentRegistry& registry() const { return *m_registry; }
    const std::filesystem::path& contentDir() const { return m_options.contentDir; }
    int sceneCountInBuildSettings();
    // Requests a load by build index; it takes place at the start of the next frame.
    bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads a scene file at once (tests, tools); returns null and logs on error.
    Scene* LoadSceneFile(const std::filesystem::path& file, int buildIndex = -1,
                         LoadSceneMode mode = LoadSceneMode::Single);
    Scene* activeScene() const { return m_activeScene; }
    std::vector<Scene*> LoadedScenes() const;
    // A prefab asset (loaded once, kept inactive, never updated); instantiate copies of it.
    GameObject* LoadPrefab(const std::filesystem::path& relativePath);
    Event<Scene&, LoadSceneMode> sceneLoaded;
    Event<Scene*, Scene&> activeSceneChanged;

    // --- frame loop
    void Tick();
    // Test helper: advances the manual clock (if it is one) by `dt` per frame and ticks until
    // `done` answers true or `maxFrames` frames have passed; returns whether `done` held.
    bool TickUntil(const std::function<bool()>& done, int maxFrames = 600, double dt = 1.0 / 60);
    void TickFrames(int frames, double dt = 1.0 / 60);
    Clock& clock() const { return *m_clock; }
    std::shared_ptr<MainThreadQueue> queue() const { return m_queue; }

    int targetFrameRate() const { return m_targetFrameRate; }
    void SetTargetFrameRate(int fps) { m_targetFrameRate = fps; }
    Vector2 screenSize() const { return m_options.screenSize; }
    void SetScreenSize(Vector2 size) { m_options.screenSize = size; }
    // The part of the screen clear of notches, rounded corners and system bars, in screen pixels
    // (y up); the whole screen unless the device says otherwise.
    Rect safeArea() const {
        return m_safeArea.value_or(Rect{0, 0, m_options.screenSize.x, m_options.screenSize.y});
    }
    void SetSafeArea(std::optional<Rect> area) { m_safeArea = area; }
    // The interface's reading direction and language. Right to left: screens are laid out as in a
    // mirror (UiGeometry) and start-aligned texts align right; the language guides text shaping
    // and line breaking.
    bool layoutRightToLeft() const { return m_layoutRightToLeft; }
    void SetLayoutRightToLeft(bool rightToLeft) { m_layoutRightToLeft = rightToLeft; }
    const std::string& textLanguage() const { return m_textLanguage; }
    void SetTextLanguage(std::string language) { m_textLanguage = std::move(language); }

    enum class HookPhase { Input, Late, Render };
    // Runs `hook` in every frame's phase until the returned subscription goes.
    [[nodiscard]] Subscription AddHook(HookPhase phase, std::function<void()> hook);

    // --- what the host gives the components of this runtime
    // The app's composition root provides each dependency before the first scene loads;
    // components ask for it when they use it. Providing a type again replaces what later look-ups
    // return; the earlier one stays alive with the runtime, so a pointer Find gave never dangles.
    template <class T>
    void Provide(std::shared_ptr<T> dependency) {
        auto& slot = m_provided[std::type_index(typeid(T))];
        if (slot) m_replaced.push_back(std::move(slot));
        slot = std::move(dependency);
    }
    // Null when nothing of that type was provided.
    template <class T>
    T* Find() const {
        const auto it = m_provided.find(std::type_index(typeid(T)));
        return it == m_provided.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    // The same look-ups on the current runtime, for code outside a component (free functions,
    // records): null when no runtime runs.
    template <class T>
    static T* FindProvided() {
        const auto* current = Current();
        return current ? current->Find<T>() : nullptr;
    }
    template <class T>
    static T* NeedProvided() {
        if (const auto* current = Current()) return current->Need<T>();
        ReportMissing(typeid(T).name());
        return nullptr;
    }
    template <class T>
    static std::shared_ptr<T> ShareProvided() {
        const auto* current = Current();
        return current ? current->Share<T>() : nullptr;
    }
    // Shared ownership of what Find gives, for a holder that must keep or watch it; null as Find.
    template <class T>
    std::shared_ptr<T> Share() const {
        const auto it = m_provided.find(std::type_index(typeid(T)));
        return it == m_provided.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    // A component that needs what the host never provided is a wiring fault: it stops the
    // program with the missing type's name instead of running on without it.
    template <class T>
    T& Require() const {
        if (auto* found = Find<T>()) return *found;
        MissingDependency(typeid(T).name());
    }
    // For what a feature needs but the program can go on without: the missing-dependency rule
    // (Log::MissingDependency: debug builds and tests stop, release logs an error) and then null,
    // so the caller skips the feature only after saying so.
    template <class T>
    T* Need() const {
        if (auto* found = Find<T>()) return found;
        ReportMissing(typeid(T).name());
        return nullptr;
    }

    void SetApplicationFocus(bool hasFocus);
    void SetApplicationPause(bool paused);

    // --- used by GameObject / Component
    void OnActiveChanged(GameObject& object, bool wasActiveInHierarchy);
    void OnComponentAdded(Component& component);
    void OnComponentEnabledChanged(Component& component);
    void OnUpdatingChanged(Component& component);
    void ForgetComponent(Component& component);
    RoutineHandle StartRoutine(Component& host, Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopRoutines(const Component& host);
    Scene& dontDestroyOnLoadScene() { return *m_dontDestroyScene; }
    Scene& holdingScene(GameObject& object);

    struct TimeState {
        double time = 0, unscaledTime = 0, lastClock = 0;
        float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1;
        int64_t frameCount = 0;
    };
    const TimeState& timeState() const { return m_time; }
    TimeState& mutableTimeState() { return m_time; }

  private:
    friend class SceneLoader;
    friend struct SceneBuild;
    [[noreturn]] static void MissingDependency(const char* typeName);
    static void ReportMissing(const char* typeName);
    // Stops the program when an entry point runs on another thread than the one that made the
    // runtime.
    void CheckMainThread(const char* entry) const;
    void AdvanceTime();
    void RunPendingSceneLoad();
    void UpdateComponents();
    void LateUpdateComponents();
    void ResumeRoutines();
    void FlushDestroyed();
    void RunHooks(HookPhase phase);
    void CollectActive(std::vector<Component*>& out) const;
    void Activate(GameObject& object);    // Awake/OnEnable down the tree
    void Deactivate(GameObject& object);  // OnDisable down the tree, routines stopped
    void EnableComponent(Component& component);
    void DisableComponent(Component& component);
    void JoinPhases(Component& component);
    void LeavePhases(Component& component);
    void DeliverDestroy(GameObject& object);
    void DeliverDestroy(Component& component);
    void UnloadNonSurvivingScenes();
    void SetActiveScene(Scene& scene);
    const std::vector<std::filesystem::path>& BuildList();

    std::shared_ptr<Clock> m_clock;
    RuntimeOptions m_options;
    std::optional<Rect> m_safeArea;
    bool m_layoutRightToLeft = false;
    std::string m_textLanguage = "en";
    ComponentRegistry* m_registry;
    std::shared_ptr<MainThreadQueue> m_queue;
    TimeState m_time;
    int m_targetFrameRate = -1;

    std::vector<std::unique_ptr<Scene>> m_scenes;
    std::unique_ptr<Scene> m_dontDestroyScene;
    std::unique_ptr<Scene> m_assetScene;  // prefab assets: never active
    std::vector<std::pair<std::string, GameObject*>> m_prefabs;
    std::vector<std::string> m_prefabsLoading;  // detects a prefab that includes itself
    Scene* m_activeScene = nullptr;
    struct PendingLoad {
        int buildIndex;
        LoadSceneMode mode;
    };
    std::vector<PendingLoad> m_pendingLoads;

    std::vector<Ref<GameObject>> m_destroyObjects;
    std::vector<Ref<Component>> m_destroyComponents;
    std::vector<std::shared_ptr<detail::RoutineState>> m_routines;
    Event<> m_inputHooks, m_lateHooks, m_renderHooks;
    Event<>& HooksOf(HookPhase phase);
    // The enabled components waiting for Start, and those whose Update / LateUpdate is due,
    // kept as they are enabled and disabled, so that a frame never walks the tree.
    enum Phase { kStartPhase, kUpdatePhaseList, kLateUpdatePhaseList, kPhaseCount };
    SlotList<Component> m_phaseLists[kPhaseCount];
    std::vector<std::filesystem::path> m_buildList;  // read once
    bool m_buildListRead = false;
    std::map<std::type_index, std::shared_ptr<void>> m_provided;
    std::vector<std::shared_ptr<void>> m_replaced;  // kept so that earlier Finds stay valid
    std::thread::id m_mainThread = std::this_thread::get_id();
};

}  // namespace Vantor::Engine
