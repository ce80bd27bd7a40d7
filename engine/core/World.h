// World: the engine's main-thread state and its frame loop. One frame:
//   1. the clock advances; due virtual timers fire;
//   2. the main-thread queue is delivered (timer expiries, native callbacks);
//      input is sampled and hooks "Input" run (UI events);
//   3. frame hooks "BeforeUpdate" run (web polling);
//   4. first-frame moments for components added before this frame;
//   5. physics steps at the fixed step: physics-step moments, hooks, task waits;
//   6. every-frame moments, then tasks waiting on frames, seconds and conditions;
//   7. after-update moments; hooks "AfterLateUpdate" (rendering);
//   8. end-of-frame tasks; deferred destroys; preferences saved when changed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Device.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scene.h"
#include "engine/files/Directories.h"
#include "engine/files/Preferences.h"
#include "engine/input/Input.h"
#include "engine/time/Clock.h"
#include "engine/time/FrameProfile.h"
#include "engine/time/TaskScheduler.h"
#include "engine/time/Time.h"
#include "engine/time/Timer.h"
#include "engine/time/Workers.h"

namespace lumo::engine {

class Component;
class SceneObject;
class Transform;

enum class FramePoint { BeforeUpdate, PhysicsStep, AfterLateUpdate, Input };

class World {
public:
    explicit World(std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>());
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The most recently made world still alive; services reach it from static code.
    static World* Current();

    // ---- objects
    // Made active, in the active scene, or under `parent`.
    SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
    // Deferred to the end of the frame; handles read null afterwards.
    void Destroy(SceneObject* object);
    void Destroy(Component* component);
    // Active objects only. "a/b" walks names from a root; "/a/b" likewise.
    SceneObject* Find(std::string_view nameOrPath) const;
    // Any live object with that name, inactive ones included (first made wins).
    SceneObject* FindAny(std::string_view name) const;
    std::vector<SceneObject*> Roots(const Scene* scene) const;
    // Roots of every scene, the persistent one included, in creation order.
    std::vector<SceneObject*> AllRoots() const;
    size_t ObjectCount() const;

    // ---- frames
    void Step();
    void RunFrames(int frames);
    // Steps until `done` answers true (checked before each frame); false when
    // `maxFrames` ran out first.
    bool RunUntil(const std::function<bool()>& done, int maxFrames);
    const Time& GetTime() const { return m_time; }
    void SetTimeScale(double scale) { m_time.timeScale = scale < 0 ? 0 : scale; }
    void SetFixedDeltaTime(double step) { m_time.fixedDeltaTime = step; }
    Clock& GetClock() { return *m_clock; }
    bool InFrame() const { return m_inFrame; }

    // Times every frame's work into `profile` (null: none, the default); it must
    // outlive the world or be unset first.
    void SetFrameProfile(FrameProfile* profile) {
        m_profile = profile;
        m_tasks.SetProfile(profile);
    }

    // Asks the runner to end after this frame with `code` (scripts' Application.Quit).
    void RequestQuit(int code) {
        m_quitRequested = true;
        m_quitCode = code;
    }
    bool QuitRequested() const { return m_quitRequested; }
    int QuitCode() const { return m_quitCode; }

    // App state changes from the runner: delivered to active components at once.
    void SetPaused(bool paused);
    void SetFocused(bool focused);

    int AddFrameHook(FramePoint point, std::function<void()> hook);
    void RemoveFrameHook(int id);

    // ---- scenes
    int RegisterScene(std::string name, SceneBuilder builder);
    bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    Scene* ActiveScene() const { return m_activeScene; }
    std::vector<Scene*> LoadedScenes() const;
    int AddSceneLoadedListener(std::function<void(Scene&, LoadSceneMode)> listener);
    void RemoveSceneLoadedListener(int id);

    // ---- services of the engine
    TaskScheduler& Tasks() { return m_tasks; }
    MainThreadQueue& Queue() { return m_queue; }
    TimerService& Timers() { return m_timers; }
    WorkerPool& Workers() { return m_workers; }
    Preferences& Prefs() { return m_prefs; }
    Device& GetDevice() { return m_device; }
    Input& GetInput() { return m_input; }
    const Directories& Dirs() const { return m_dirs; }
    // Sets the directories, creates the writable and cache ones, opens the preferences.
    bool SetDirectories(const Directories& dirs, std::string* error = nullptr);

    // Delivers a queued by-name message; logs and drops it when nobody answers.
    void DeliverMessage(const std::string& objectName, const std::string& method, const std::string& arg);

    // Runs `fn` once the world has ended: its objects destroyed, its preferences
    // saved, and it no longer Current(). Services bound to this world's directories
    // let go of them there, so a later world in the process starts afresh.
    void AddEndObserver(std::function<void()> fn) { m_endObservers.push_back(std::move(fn)); }

    // ---- change tracking
    // Moves on whenever the tree or what it carries changes: objects made or
    // destroyed, components added or removed, parents, sibling order, active and
    // enabled flags. Kept state derived from the tree (the UI's hit lists) is
    // stale once it moved; field values (positions, sizes) are not counted here.
    uint64_t StructureVersion() const { return m_structureVersion; }
    // State other modules derive from this world and keep with it, by a key of
    // theirs; dropped with the world.
    struct Derived {
        virtual ~Derived() = default;
    };
    Derived* GetDerived(const void* key) const;
    void SetDerived(const void* key, std::unique_ptr<Derived> state);

private:
    friend class SceneObject;
    friend class Component;
    friend class Transform;

    struct Hook {
        int id;
        FramePoint point;
        std::function<void()> fn;
    };

    void Restructured() { ++m_structureVersion; }
    void RegisterComponent(Component* c);
    void Refresh(Component* c);
    void RefreshSubtree(SceneObject* root);
    void ProcessDestroys();
    void DestroyNow(SceneObject* root);
    // An object moved out of a dying tree lives again (with what it carries),
    // unless it was destroyed itself or its destroyed moments have begun.
    void Rescue(SceneObject* moved);
    void DestroyComponentNow(Component* c);
    void CompactLists();
    void ClearSlot(Component* c);
    void RunHooks(FramePoint point);
    void PhysicsSteps();
    template <class F>
    void ForEachRunning(uint8_t which, F&& call, const char* moment);
    template <bool kTimed, class F>
    void WalkRunning(unsigned shift, F& call, const char* moment);
    uint64_t RunningOf8(size_t base, size_t n, unsigned shift) const;
    static uint8_t MomentsByte(const Component* c);
    void Mark(const Component* c);
    void CountMoments(const Component* c, int delta);
    static constexpr unsigned kRunningShift = 3;  // above Component's moment bits
    Scene* PersistentScene();
    bool LoadSceneAt(size_t index, LoadSceneMode mode);

    std::unique_ptr<Clock> m_clock;
    Time m_time;
    TaskScheduler m_tasks;
    MainThreadQueue m_queue;
    TimerService m_timers;
    WorkerPool m_workers;
    Preferences m_prefs;
    Device m_device;
    Input m_input;
    Directories m_dirs;

    std::vector<std::unique_ptr<SceneObject>> m_objects;  // creation order; null holes until compaction
    std::vector<Component*> m_components;                 // creation order; null holes until compaction
    std::vector<uint8_t> m_moments;                       // each component's MomentsByte, 0 for a hole
    uint64_t m_marks = 0;                                 // changes of m_moments so far
    size_t m_momentUsers[3] = {};                         // listed components whose class replaces each moment
    FrameProfile* m_profile = nullptr;
    bool m_holes = false;                                 // a list has holes to compact
    std::vector<Handle<Component>> m_firstFrameQueue;      // not started yet, in creation order
    std::vector<Handle<SceneObject>> m_destroyObjects;
    std::vector<Handle<Component>> m_destroyComponents;

    struct SceneDef {
        std::string name;
        SceneBuilder builder;
    };
    std::vector<SceneDef> m_sceneDefs;
    std::vector<std::unique_ptr<Scene>> m_scenes;
    Scene* m_activeScene = nullptr;
    Scene* m_persistentScene = nullptr;
    int m_nextSceneHandle = 1;
    std::map<int, std::function<void(Scene&, LoadSceneMode)>> m_sceneListeners;

    uint64_t m_structureVersion = 0;
    std::map<const void*, std::unique_ptr<Derived>> m_derived;

    std::vector<Hook> m_hooks;
    std::vector<std::function<void()>> m_endObservers;
    int m_nextHookId = 1;
    int m_nextListenerId = 1;
    bool m_inFrame = false;
    bool m_focused = true;
    bool m_paused = false;
    bool m_quitRequested = false;
    int m_quitCode = 0;
};

}  // namespace lumo::engine
