// Component: a piece of behaviour on a scene object. The world calls its moments
// in this order: created (when added to an active object, or on first activation),
// enabled, first frame (the frame after it was added), every frame, after all frame
// updates, physics step, disabled, destroyed; pause and focus for app state.
#pragma once

#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/EngineObject.h"

namespace lumo::engine {

class SceneObject;
class Transform;
class World;
class Task;
class TaskHandle;
struct TaskState;

class Component : public EngineObject {
public:
    using MessageHandler = std::function<void(const std::string& arg)>;

    Component() = default;
    ~Component() override;

    SceneObject* Object() const { return m_object; }
    Transform* GetTransform() const;
    World& GetWorld() const;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and not destroyed.
    bool IsActiveAndEnabled() const;

    // Runs the task synchronously up to its first wait. Refused (null handle and a
    // warning) when the object is inactive or being destroyed.
    TaskHandle StartTask(Task task);
    void StopTask(const TaskHandle& task);
    void StopAllTasks();

    // By-name messages this component answers (sync SendMessage and the queued channel).
    void AddMessageHandler(std::string name, MessageHandler handler);
    bool HasMessageHandler(std::string_view name) const;

    // Components come from slabs (engine/core/Slabs.h), so those made together lie
    // together and a frame walks them in order. Sanitizer builds keep the heap's own
    // checks of use after free instead.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;
    static void* operator new(size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* block, size_t, std::align_val_t align) noexcept {
        ::operator delete(block, align);
    }

protected:
    virtual void OnCreated() {}
    virtual void OnEnabled() {}
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnLateFrame() {}
    virtual void OnPhysicsStep() {}
    virtual void OnDisabled() {}
    virtual void OnDestroyed() {}
    virtual void OnPause(bool paused) {}
    virtual void OnFocus(bool focused) {}

private:
    friend class SceneObject;
    friend class World;

    // The per-frame moments a class replaces, so the world passes over the others
    // without touching the component. Told by the type of `&T::OnFrame`: still
    // Component's when nothing between Component and T replaced it; a replacement
    // out of reach from here counts as one.
    enum : uint8_t { kFrameMoment = 1, kLateMoment = 2, kPhysicsMoment = 4, kAllMoments = 7 };
    template <class T>
    static constexpr uint8_t MomentsOf() {
        uint8_t m = 0;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>; })
            m |= kFrameMoment;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnLateFrame), void (Component::*)()>; })
            m |= kLateMoment;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>; })
            m |= kPhysicsMoment;
        return m;
    }

    // What few components have, apart: the frame reads only the fields above it.
    struct Extras {
        std::vector<std::shared_ptr<TaskState>> tasks;
        std::map<std::string, MessageHandler, std::less<>> messages;
    };
    Extras& GetExtras();

    static constexpr uint32_t kNoSlot = UINT32_MAX;

    // Small, so a component and the few fields of its class share a cache line.
    SceneObject* m_object = nullptr;
    long long m_addedFrame = 0;
    uint32_t m_slot = kNoSlot;        // index in the world's component list
    uint8_t m_moments = kAllMoments;  // set by AddComponent
    bool m_enabled : 1 = true;
    bool m_created : 1 = false;       // OnCreated delivered
    bool m_enabledCalled : 1 = false; // OnEnabled delivered without a matching OnDisabled
    bool m_started : 1 = false;       // OnFirstFrame delivered
    bool m_destroyPending : 1 = false;
    std::unique_ptr<Extras> m_extras;  // made on first use
};

}  // namespace lumo::engine
