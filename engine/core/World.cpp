/*
 * Owns the scene objects, scenes and services and drives them frame by frame. Step advances the
 * clock, then runs timers, messages, input, first frames, physics, updates and tasks in a fixed
 * order, with destroys near the end. Components sit in m_components with a byte each in m_moments
 * at the same index; Mark, ClearSlot and CompactLists keep the two in step, and WalkRunning reads
 * the bytes to find whom to call. Destroy only marks and queues; ProcessDestroys later delivers
 * the last moments and frees. Calls into components can change the world, so walks hold handles or
 * read state again.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <exception>
#include <unordered_set>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/files/FileUtil.h"

namespace lumo::engine {
namespace {
std::vector<World*> g_live;  // in order made

// What a moment throws is logged here and goes no further, so one failing component does not stop
// the frame for the others.
void Guard(const char* moment, Component* c, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Exception(std::string(moment) + " of " + (c->Object() ? c->Object()->Name() : "?") + ": " + e.what());
    } catch (...) {
        Log::Exception(std::string(moment) + " of " + (c->Object() ? c->Object()->Name() : "?") + ": unknown exception");
    }
}

// Parents before children, siblings in order; a loop, so any depth is fine.
void CollectSubtree(SceneObject* root, std::vector<Handle<SceneObject>>& out) {
    std::vector<Transform*> stack{root->GetTransform()};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        out.emplace_back(t->Object());
        const auto& kids = t->Children();
        // Pushed in reverse because the stack pops the last one first: for children A and B, B
        // goes in before A, and A's whole subtree comes out before B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
}
}  // namespace

World::World(std::unique_ptr<Clock> clock)
    : m_clock(std::move(clock)), m_tasks(m_time), m_queue(*this), m_timers(*this) {
    g_live.push_back(this);
    auto scene = std::make_unique<Scene>();
    scene->name = "Untitled";
    scene->handle = m_nextSceneHandle++;
    scene->isLoaded = true;
    m_activeScene = scene.get();
    m_scenes.push_back(std::move(scene));
}

World::~World() {
    // Tear down like a final scene unload: disabled and destroyed moments for all.
    for (auto& o : m_objects)
        if (o && !o->GetTransform()->Parent()) Destroy(o.get());
    // Destroy only queued the roots; their moments run here, while the services they may use still
    // exist.
    ProcessDestroys();
    m_prefs.Save();
    std::erase(g_live, this);
    auto ended = std::move(m_endObservers);
    for (auto& fn : ended) fn();
}

World* World::Current() { return g_live.empty() ? nullptr : g_live.back(); }

// ---------------------------------------------------------------- objects

SceneObject* World::CreateObject(std::string name, Transform* parent) {
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = obj.get();
    raw->m_slot = m_objects.size();
    m_objects.push_back(std::move(obj));
    raw->m_scene = parent ? parent->Object()->m_scene : m_activeScene;
    // The transform is put in by hand instead of through Attach: marked created and not registered
    // with the world, it is passed over by the frame walks and gets no moments.
    auto t = std::make_unique<Transform>();
    raw->m_transform = t.get();
    t->m_object = raw;
    t->m_created = true;
    raw->m_components.push_back(std::move(t));
    Restructured();
    if (parent) raw->m_transform->SetParent(parent);
    return raw;
}

World::Derived* World::GetDerived(const void* key) const {
    auto it = m_derived.find(key);
    return it == m_derived.end() ? nullptr : it->second.get();
}

void World::SetDerived(const void* key, std::unique_ptr<Derived> state) { m_derived[key] = std::move(state); }

void World::Destroy(SceneObject* object) {
    if (!object || object->m_destroyRoot) return;
    // Marked even inside a dying tree: moved out of it later, it still goes.
    object->m_destroyRoot = true;
    // Inside a tree already dying the marks are set, but the object is queued all the same. If the
    // parent's destroy frees it first, its handle tests null in ProcessDestroys and is skipped.
    if (!object->m_destroyPending) {
        std::vector<Handle<SceneObject>> subtree;
        CollectSubtree(object, subtree);
        for (auto& h : subtree) h->m_destroyPending = true;
        Restructured();
    }
    m_destroyObjects.emplace_back(object);
}

void World::Destroy(Component* component) {
    if (!component || component->m_destroyPending) return;
    if (dynamic_cast<Transform*>(component)) {
        Log::Warning("a transform cannot be destroyed; destroy its object instead");
        return;
    }
    // Only the mark changes now: GetComponent stops returning it, while its disabled and destroyed
    // moments wait for ProcessDestroys.
    component->m_destroyPending = true;
    Restructured();
    m_destroyComponents.emplace_back(component);
}

SceneObject* World::Find(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    size_t slash = path.find('/');
    // A lone name matches an active object at any depth, so "/lamp" finds a nested lamp too. With
    // a slash inside, as in "room/lamp", the first part must be a root, and roots of the same name
    // are tried in turn.
    if (slash == std::string_view::npos) {
        for (auto& o : m_objects)
            if (o && !o->m_destroyPending && o->Name() == path && o->ActiveInHierarchy()) return o.get();
        return nullptr;
    }
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest = path.substr(slash + 1);
    for (auto& o : m_objects) {
        if (!o || o->m_destroyPending || o->GetTransform()->Parent() || o->Name() != rootName) continue;
        if (Transform* t = o->GetTransform()->Find(rest); t && t->Object()->ActiveInHierarchy()) return t->Object();
    }
    return nullptr;
}

// Unlike Find, this takes inactive objects too and treats a slash as part of the name.
SceneObject* World::FindAny(std::string_view name) const {
    for (auto& o : m_objects)
        if (o && !o->m_destroyPending && o->Name() == name) return o.get();
    return nullptr;
}

std::vector<SceneObject*> World::Roots(const Scene* scene) const {
    std::vector<SceneObject*> out;
    for (auto& o : m_objects)
        if (o && !o->GetTransform()->Parent() && o->m_scene == scene) out.push_back(o.get());
    return out;
}

std::vector<SceneObject*> World::AllRoots() const {
    std::vector<SceneObject*> out;
    for (auto& o : m_objects)
        if (o && !o->m_destroyPending && !o->GetTransform()->Parent()) out.push_back(o.get());
    return out;
}

size_t World::ObjectCount() const {
    // Freed objects leave null entries until CompactLists, so the vector's size could count too
    // many.
    return static_cast<size_t>(std::count_if(m_objects.begin(), m_objects.end(), [](auto& o) { return o != nullptr; }));
}

// ---------------------------------------------------------------- moments

void World::RegisterComponent(Component* c) {
    c->m_addedFrame = m_time.frameCount;
    // The slot is the shared index into m_components and m_moments, so both must grow here
    // together.
    c->m_slot = static_cast<uint32_t>(m_components.size());
    m_components.push_back(c);
    m_moments.push_back(MomentsByte(c));
    CountMoments(c, 1);
    m_firstFrameQueue.emplace_back(c);
}

// Brings one component in line with its object's state, delivering created at most once and
// enabled and disabled in turn. Calling it again with nothing changed does nothing.
void World::Refresh(Component* c) {
    Handle<Component> alive(c);
    SceneObject* o = c->m_object;
    if (!o->ActiveInHierarchy() || c->m_destroyPending) {
        if (c->m_enabledCalled) {
            // Cleared before the call, so a Refresh started from inside OnDisabled does not
            // deliver it twice.
            c->m_enabledCalled = false;
            Mark(c);
            c->StopAllTasks();
            Guard("disabled", c, [c] { c->OnDisabled(); });
        }
        return;
    }
    if (!c->m_created) {
        c->m_created = true;
        Guard("created", c, [c] { c->OnCreated(); });
        if (!alive) return;
    }
    // Worked out again, because OnCreated may have changed the answer: a duplicate
    // SingletonService disables itself and destroys its object there, and so gets no enabled
    // moment.
    bool shouldEnable = o->ActiveInHierarchy() && c->m_enabled && !c->m_destroyPending && !o->m_destroyPending;
    if (shouldEnable && !c->m_enabledCalled) {
        c->m_enabledCalled = true;
        Mark(c);
        Guard("enabled", c, [c] { c->OnEnabled(); });
    } else if (!shouldEnable && c->m_enabledCalled) {
        c->m_enabledCalled = false;
        Mark(c);
        c->StopAllTasks();
        Guard("disabled", c, [c] { c->OnDisabled(); });
    }
}

void World::RefreshSubtree(SceneObject* root) {
    std::vector<Handle<SceneObject>> objects;
    CollectSubtree(root, objects);
    for (auto& h : objects) {
        if (!h) continue;
        std::vector<Handle<Component>> comps;
        for (auto& c : h->m_components)
            if (c.get() != h->m_transform) comps.emplace_back(c.get());
        for (auto& c : comps)
            if (c && h) Refresh(c.Get());
    }
}

// One bit per component of the eight at `base` (bit 0 of each byte): set where the
// byte beside the list says the class replaces the moment `shift` and is running.
uint64_t World::RunningOf8(size_t base, size_t n, unsigned shift) const {
    // Byte k of the eight must land in bits 8k to 8k+7 of the word; WalkRunning turns a bit back
    // into an index on that basis.
    static_assert(std::endian::native == std::endian::little);
    uint64_t word = 0;
    // Past the last full eight, bytes are read one by one: with 10 components and base 8, two are
    // read and the other six stay zero.
    if (base + 8 <= n)
        std::memcpy(&word, m_moments.data() + base, sizeof word);
    else
        for (size_t k = 0; base + k < n; ++k) word |= uint64_t{m_moments[base + k]} << (8 * k);
    // The two shifts bring the moment bit and the running bit to bit 0 of their byte, the AND
    // keeps bytes with both set, and the mask drops bits shifted in from neighbours.
    return (word >> shift) & (word >> kRunningShift) & 0x0101010101010101ull;
}

template <bool kTimed, class F>
void World::WalkRunning(unsigned shift, F& call, const char* moment) {
    // Components added by these calls wait for the next frame; one stopped or started
    // by them counts at once: the eight bytes are read again after a call that changed any.
    const size_t n = m_components.size();
    for (size_t base = 0; base < n; base += 8) {
        for (uint64_t hits = RunningOf8(base, n, shift); hits;) {
            const unsigned j = static_cast<unsigned>(std::countr_zero(hits)) / 8;
            hits &= hits - 1;
            Component* c = m_components[base + j];
            assert(c && c->m_started && c->m_enabledCalled);
            const uint64_t marks = m_marks;
            try {
                if constexpr (kTimed) {
                    auto start = m_profile ? m_profile->Now() : FrameProfile::Clock::time_point{};
                    call(c);
                    if (m_profile) m_profile->Item(start, [&] { return std::string(moment) + " of " + c->Object()->Name(); });
                } else {
                    call(c);
                }
            } catch (const std::exception& e) {
                Log::Exception(std::string(moment) + " of " + c->Object()->Name() + ": " + e.what());
            } catch (...) {
                Log::Exception(std::string(moment) + " of " + c->Object()->Name() + ": unknown exception");
            }
            // Keeps only components after j: for j = 2 the mask starts at bit 24. At j = 7 the
            // shift would be 64, which is undefined for a 64-bit value, so that case is handled
            // apart.
            if (m_marks != marks) hits = j == 7 ? 0 : RunningOf8(base, n, shift) & (~0ull << (8 * (j + 1)));
        }
    }
}

template <class F>
void World::ForEachRunning(uint8_t which, F&& call, const char* moment) {
    // The position of the lowest bit set is the shift: 0b100 gives 2.
    const auto shift = static_cast<unsigned>(std::countr_zero(which));
    if (m_momentUsers[shift] == 0) return;
    if (m_profile)
        WalkRunning<true>(shift, call, moment);
    else
        WalkRunning<false>(shift, call, moment);
}

// The byte beside the list: the moments c's class replaces, and whether it runs
// (had its first frame and is enabled). Kept in step wherever either changes.
uint8_t World::MomentsByte(const Component* c) {
    // The running flag sits above the moment bits; one more moment must not spill into it.
    static_assert(Component::kAllMoments < (1u << kRunningShift));
    return static_cast<uint8_t>(c->m_moments | (c->m_started && c->m_enabledCalled ? 1u << kRunningShift : 0u));
}

void World::Mark(const Component* c) {
    if (c->m_slot < m_components.size() && m_components[c->m_slot] == c) {
        m_moments[c->m_slot] = MomentsByte(c);
        // The changed count tells a walk in progress to read its eight bytes again.
        ++m_marks;
    }
}

void World::CountMoments(const Component* c, int delta) {
    for (unsigned b = 0; b < kRunningShift; ++b)
        if (c->m_moments & (1u << b)) m_momentUsers[b] += delta;
}

// ---------------------------------------------------------------- frame

void World::Step() {
    m_inFrame = true;
    if (m_profile) m_profile->BeginFrame();
    // Each phase is timed only when a frame report is wanted.
    auto phase = [this](const char* name, auto&& work) {
        if (!m_profile) return work();
        auto start = m_profile->Now();
        work();
        m_profile->Phase(name, start);
    };
    double real = m_clock->Advance();
    // Raised before the frame's callbacks, so a component added by one of them carries this
    // frame's number and waits for the next.
    ++m_time.frameCount;
    m_time.unscaledDeltaTime = real;
    m_time.unscaledTime += real;
    m_time.realtimeSinceStartup = m_clock->Now();
    // Only game time is scaled: 0.02 s real at a timeScale of 0.5 adds 0.01 s.
    m_time.deltaTime = real * m_time.timeScale;
    m_time.time += m_time.deltaTime;

    phase("timers", [&] {
        if (m_clock->IsVirtual()) m_timers.FireDue(m_clock->Now());
    });
    phase("queued messages", [&] { m_queue.Drain(); });
    phase("input", [&] {
        m_input.Sample();
        RunHooks(FramePoint::Input);
    });
    phase("hooks before update", [&] { RunHooks(FramePoint::BeforeUpdate); });

    // First frame for everything added before this frame began. Only components
    // still waiting for it are visited; the rest of the world costs nothing here.
    if (!m_firstFrameQueue.empty()) phase("first frame", [&] {
        std::vector<Handle<Component>> waiting;
        // Moved out so that components registered during the calls below go into a fresh queue and
        // not into the one being walked.
        std::vector<Handle<Component>> queue = std::move(m_firstFrameQueue);
        m_firstFrameQueue.clear();
        for (auto& h : queue) {
            Component* c = h.Get();
            if (!c || c->m_started) continue;
            // A component added by a queued message in frame 6 has m_addedFrame 6, so it is held
            // until frame 7. A disabled one stays in the queue until it is enabled.
            if (!c->m_enabledCalled || c->m_addedFrame >= m_time.frameCount) {
                waiting.push_back(h);
                continue;
            }
            // Set before the call: even if OnFirstFrame throws, it is not repeated, and the
            // component can still join this same frame's physics and update.
            c->m_started = true;
            Mark(c);
            Guard("first frame", c, [c] { c->OnFirstFrame(); });
        }
        // Components added during these moments are already in the new queue; keep order.
        waiting.insert(waiting.end(), m_firstFrameQueue.begin(), m_firstFrameQueue.end());
        m_firstFrameQueue = std::move(waiting);
    });

    phase("physics", [&] { PhysicsSteps(); });

    phase("every frame", [&] { ForEachRunning(Component::kFrameMoment, [](Component* c) { c->OnFrame(); }, "every frame"); });
    phase("frame tasks", [&] { m_tasks.ResumeFrameWaits(); });
    phase("after update", [&] { ForEachRunning(Component::kLateMoment, [](Component* c) { c->OnLateFrame(); }, "after update"); });
    phase("hooks after late update", [&] { RunHooks(FramePoint::AfterLateUpdate); });
    phase("end-of-frame tasks", [&] { m_tasks.ResumeEndOfFrameWaits(); });

    // Freed only after the frame's other calls. Closing the holes renumbers slots, so it has to
    // wait until the walks over the lists are done.
    phase("destroys", [&] {
        ProcessDestroys();
        CompactLists();
    });
    phase("preferences", [&] {
        if (m_prefs.Dirty()) m_prefs.Save();
    });
    m_inFrame = false;
}

void World::PhysicsSteps() {
    double step = m_time.fixedDeltaTime;
    if (step <= 0) return;
    // A stalled frame catches up at most maximumDeltaTime of game time; the rest is dropped.
    int maxSteps = std::max(1, static_cast<int>(std::ceil(m_time.maximumDeltaTime / step - 1e-9)));
    int steps = 0;
    while (m_time.fixedTime + step <= m_time.time + 1e-9 && steps < maxSteps) {
        ++steps;
        m_time.fixedTime += step;
        ++m_time.physicsStepCount;
        ForEachRunning(Component::kPhysicsMoment, [](Component* c) { c->OnPhysicsStep(); }, "physics step");
        RunHooks(FramePoint::PhysicsStep);
        m_tasks.ResumePhysicsWaits();
    }
    // Still a full step behind after the cap: whole steps are dropped and the remainder kept. With
    // step 0.02, time 1.37 and fixedTime 1.10, the gap of 0.27 leaves 0.01, so fixedTime becomes
    // 1.36.
    if (m_time.fixedTime + step <= m_time.time)
        m_time.fixedTime = m_time.time - std::fmod(m_time.time - m_time.fixedTime, step);
}

void World::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) Step();
}

bool World::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Step();
    }
    return done();
}

void World::SetPaused(bool paused) {
    m_paused = paused;
    std::vector<Handle<Component>> comps(m_components.begin(), m_components.end());
    for (auto& h : comps)
        if (h && h->m_enabledCalled) Guard("pause", h.Get(), [&] { h->OnPause(paused); });
}

void World::SetFocused(bool focused) {
    m_focused = focused;
    std::vector<Handle<Component>> comps(m_components.begin(), m_components.end());
    for (auto& h : comps)
        if (h && h->m_enabledCalled) Guard("focus", h.Get(), [&] { h->OnFocus(focused); });
}

int World::AddFrameHook(FramePoint point, std::function<void()> hook) {
    int id = m_nextHookId++;
    m_hooks.push_back({id, point, std::move(hook)});
    return id;
}

void World::RemoveFrameHook(int id) {
    // Only emptied here: erasing would shift the entries under a RunHooks loop in progress.
    // RunHooks erases them when its loop is done.
    for (auto& h : m_hooks)
        if (h.id == id) h.fn = nullptr;
}

void World::RunHooks(FramePoint point) {
    // Hooks added by a hook lie past n and first run at the next call for their point.
    size_t n = m_hooks.size();
    for (size_t i = 0; i < n; ++i) {
        if (m_hooks[i].point != point || !m_hooks[i].fn) continue;
        auto fn = m_hooks[i].fn;  // a hook may add hooks
        try {
            auto start = m_profile ? m_profile->Now() : FrameProfile::Clock::time_point{};
            fn();
            if (m_profile) m_profile->Item(start, [] { return std::string("frame hook"); });
        } catch (const std::exception& e) {
            Log::Exception(std::string("frame hook: ") + e.what());
        } catch (...) {
            Log::Exception("frame hook: unknown exception");
        }
    }
    std::erase_if(m_hooks, [](const Hook& h) { return !h.fn; });
}

// ---------------------------------------------------------------- destroy

void World::ProcessDestroys() {
    // Moments may queue further destroys; they are handled in the same call, until both queues are
    // empty.
    while (!m_destroyObjects.empty() || !m_destroyComponents.empty()) {
        auto comps = std::move(m_destroyComponents);
        m_destroyComponents.clear();
        for (auto& h : comps)
            if (h) DestroyComponentNow(h.Get());
        auto objs = std::move(m_destroyObjects);
        m_destroyObjects.clear();
        for (auto& h : objs)
            if (h) DestroyNow(h.Get());
    }
}

void World::DestroyComponentNow(Component* c) {
    Handle<Component> alive(c);
    if (c->m_enabledCalled) {
        c->m_enabledCalled = false;
        Mark(c);
        c->StopAllTasks();
        Guard("disabled", c, [c] { c->OnDisabled(); });
    }
    if (!alive) return;
    // A component whose created moment never came, because its object was never active, gets no
    // destroyed one either.
    if (c->m_created) Guard("destroyed", c, [c] { c->OnDestroyed(); });
    if (!alive) return;
    c->StopAllTasks();
    // The world's list holds raw pointers, so the slot is emptied before the component is freed.
    ClearSlot(c);
    auto& list = c->m_object->m_components;
    auto own = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
    if (own != list.end()) list.erase(own);
    Restructured();
}

void World::DestroyNow(SceneObject* root) {
    std::vector<Handle<SceneObject>> subtree, everyone;
    std::unordered_set<const SceneObject*> seen;
    std::unordered_set<const Component*> finished;
    // Each moment skips what a moment before it moved out of the tree (Rescue).
    auto dying = [](const Handle<Component>& c) { return c && c->Object()->m_destroyPending; };
    // The moments below may add objects to the dying tree; repeat until each component had its last ones.
    for (;;) {
        subtree.clear();
        CollectSubtree(root, subtree);
        std::vector<Handle<Component>> comps;
        for (auto& h : subtree) {
            h->m_destroyPending = true;
            if (seen.insert(h.Get()).second) everyone.push_back(h);
            for (auto& c : h->m_components)
                if (c.get() != h->m_transform && finished.insert(c.get()).second) comps.emplace_back(c.get());
        }
        if (comps.empty()) break;
        for (auto& c : comps) {
            if (!dying(c) || !c->m_enabledCalled) continue;
            c->m_enabledCalled = false;
            Mark(c.Get());
            c->StopAllTasks();
            Guard("disabled", c.Get(), [&] { c->OnDisabled(); });
        }
        // A second loop, so the disabled moments of this pass all come before its first destroyed
        // one. The components themselves are freed later, with their objects.
        for (auto& c : comps)
            if (dying(c) && c->m_created) {
                // From here Rescue refuses the object, since its destroyed moments cannot be taken
                // back.
                c->Object()->m_destroyed = true;
                Guard("destroyed", c.Get(), [&] { c->OnDestroyed(); });
            }
        for (auto& c : comps)
            if (dying(c)) {
                c->StopAllTasks();
                ClearSlot(c.Get());
            }
    }
    if (!root->m_destroyPending) return;
    // Free children before parents: everything that was in the tree and is still
    // dying, also what a moment moved elsewhere after its destroyed moments.
    std::unordered_set<const SceneObject*> freed;
    for (auto& h : everyone)
        if (h && h->m_destroyPending) freed.insert(h.Get());
    for (auto it = everyone.rbegin(); it != everyone.rend(); ++it) {
        SceneObject* o = it->Get();
        if (!o || !freed.count(o)) continue;
        Transform* t = o->GetTransform();
        if (t->m_parent && !freed.count(t->m_parent->Object())) std::erase(t->m_parent->m_children, t);
        t->m_parent = nullptr;
        t->m_children.clear();
        // Resetting leaves a null entry, so the slots of other objects stay valid until
        // CompactLists.
        m_objects[o->m_slot].reset();
        m_holes = true;
    }
    Restructured();
}

void World::Rescue(SceneObject* moved) {
    // An object that was destroyed in its own right, or whose destroyed moments have begun, stays
    // dying wherever it is moved.
    if (moved->m_destroyRoot || moved->m_destroyed) return;
    std::vector<Transform*> stack{moved->GetTransform()};
    while (!stack.empty()) {
        SceneObject* o = stack.back()->Object();
        stack.pop_back();
        if (o->m_destroyRoot || o->m_destroyed) continue;  // dies with its own destroy
        o->m_destroyPending = false;
        // Added while it was dying: never registered until now.
        for (auto& c : o->m_components)
            if (c->m_destroyPending && c->m_slot == Component::kNoSlot) {
                c->m_destroyPending = false;
                RegisterComponent(c.get());
            }
        for (Transform* c : o->GetTransform()->m_children) stack.push_back(c);
    }
    Restructured();
    // Comes after the marks are cleared, so the moments do not meet half-rescued objects. A
    // component that the destroy had already disabled gets its enabled moment again if it is still
    // active.
    RefreshSubtree(moved);
}

void World::ClearSlot(Component* c) {
    if (c->m_slot < m_components.size() && m_components[c->m_slot] == c) {
        // Emptied and not erased, so the indexes a walk is using stay put; the zero byte and the
        // new mark count keep it from visiting this slot.
        m_components[c->m_slot] = nullptr;
        m_moments[c->m_slot] = 0;
        ++m_marks;
        CountMoments(c, -1);
        m_holes = true;
    }
}

// Only a destroy leaves holes; an addition takes the next number as it is.
void World::CompactLists() {
    if (!m_holes) return;
    m_holes = false;
    // Later entries move down: A, null, C becomes A, C, and C's slot goes from 2 to 1. Its byte is
    // then rebuilt from the component, and the surplus bytes are cut off.
    std::erase(m_components, nullptr);
    for (size_t i = 0; i < m_components.size(); ++i) {
        m_components[i]->m_slot = static_cast<uint32_t>(i);
        m_moments[i] = MomentsByte(m_components[i]);
    }
    m_moments.resize(m_components.size());
    std::erase_if(m_objects, [](auto& o) { return o == nullptr; });
    for (size_t i = 0; i < m_objects.size(); ++i) m_objects[i]->m_slot = i;
}

// ---------------------------------------------------------------- scenes

int World::RegisterScene(std::string name, SceneBuilder builder) {
    m_sceneDefs.push_back({std::move(name), std::move(builder)});
    return static_cast<int>(m_sceneDefs.size()) - 1;
}

bool World::LoadScene(std::string_view name, LoadSceneMode mode) {
    for (size_t i = 0; i < m_sceneDefs.size(); ++i)
        if (m_sceneDefs[i].name == name) return LoadSceneAt(i, mode);
    Log::Error("scene '" + std::string(name) + "' is not registered");
    return false;
}

bool World::LoadScene(int buildIndex, LoadSceneMode mode) {
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= m_sceneDefs.size()) {
        Log::Error("no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    return LoadSceneAt(static_cast<size_t>(buildIndex), mode);
}

bool World::LoadSceneAt(size_t index, LoadSceneMode mode) {
    if (mode == LoadSceneMode::Single) {
        // The old roots are only marked and queued here, with those in the persistent scene
        // spared; they stay in memory until the destroys at the end of a frame.
        for (auto& o : m_objects)
            if (o && !o->GetTransform()->Parent() && o->m_scene != m_persistentScene) Destroy(o.get());
        for (auto& s : m_scenes)
            if (s.get() != m_persistentScene) s->isLoaded = false;
    }
    auto scene = std::make_unique<Scene>();
    scene->name = m_sceneDefs[index].name;
    scene->buildIndex = static_cast<int>(index);
    scene->handle = m_nextSceneHandle++;
    scene->isLoaded = true;
    Scene* raw = scene.get();
    m_scenes.push_back(std::move(scene));
    Scene* previousActive = m_activeScene;
    // The new scene is active while its builder runs, so root objects created there land in it; an
    // additive load then gives the place back to a scene that is still loaded.
    m_activeScene = raw;
    if (m_sceneDefs[index].builder) m_sceneDefs[index].builder(*this, *raw);
    if (mode == LoadSceneMode::Additive && previousActive && previousActive->isLoaded) m_activeScene = previousActive;
    // An unloaded scene stays while an object still points to it. Just after a single load the old
    // one still has its dying objects, so it goes at a later load.
    std::erase_if(m_scenes, [this](auto& s) {
        return !s->isLoaded && std::none_of(m_objects.begin(), m_objects.end(),
                                            [&](auto& o) { return o && o->m_scene == s.get(); });
    });
    // Copied, since a listener may add or remove listeners; one removed during the round is still
    // called in it.
    auto listeners = m_sceneListeners;
    for (auto& [id, fn] : listeners) fn(*raw, mode);
    return true;
}

std::vector<Scene*> World::LoadedScenes() const {
    std::vector<Scene*> out;
    for (auto& s : m_scenes)
        if (s->isLoaded && s.get() != m_persistentScene) out.push_back(s.get());
    return out;
}

int World::AddSceneLoadedListener(std::function<void(Scene&, LoadSceneMode)> listener) {
    int id = m_nextListenerId++;
    m_sceneListeners.emplace(id, std::move(listener));
    return id;
}

void World::RemoveSceneLoadedListener(int id) { m_sceneListeners.erase(id); }

Scene* World::PersistentScene() {
    if (!m_persistentScene) {
        auto scene = std::make_unique<Scene>();
        scene->name = "Persistent";
        scene->handle = m_nextSceneHandle++;
        scene->isLoaded = true;
        m_persistentScene = scene.get();
        m_scenes.push_back(std::move(scene));
    }
    return m_persistentScene;
}

// ---------------------------------------------------------------- services

bool World::SetDirectories(const Directories& dirs, std::string* error) {
    // Both directories must exist before anything changes; on failure the old settings stay in
    // force.
    for (const std::string* d : {&dirs.writableDir, &dirs.cacheDir})
        if (!d->empty() && !EnsureDirectory(*d, error)) return false;
    // Unsaved preferences go to the file in use until now, before Open switches to the new one.
    m_prefs.Save();
    m_dirs = dirs;
    if (!dirs.writableDir.empty()) m_prefs.Open(dirs.writableDir + "/" + Preferences::kFileName);
    return true;
}

void World::DeliverMessage(const std::string& objectName, const std::string& method, const std::string& arg) {
    SceneObject* target = nullptr;
    // The first live object of that name in list order gets the message, active or not; others of
    // the name do not.
    for (auto& o : m_objects)
        if (o && !o->m_destroyPending && o->Name() == objectName) {
            target = o.get();
            break;
        }
    if (!target) {
        Log::Warning("message " + method + " dropped: no object named " + objectName);
        return;
    }
    if (!target->SendMessage(method, arg)) Log::Warning("message " + method + " dropped: " + objectName + " does not answer it");
}

}  // namespace lumo::engine
