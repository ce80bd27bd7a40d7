/*
 * Gives a component its memory, its tasks and its named message handlers, and passes changes of
 * its enabled flag to the world. Tasks and handlers sit in m_extras, which GetExtras makes on
 * first use, so code that only reads it tests for null first. StartTask records a task's shared
 * state before the world's scheduler starts it; StopAllTasks and the destructor stop tasks through
 * that record.
 */
#include "engine/core/Component.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Slabs.h"
#include "engine/core/World.h"

namespace lumo::engine {

#if defined(__SANITIZE_ADDRESS__)
#define LUMO_HEAP_COMPONENTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMO_HEAP_COMPONENTS 1
#endif
#endif

#ifdef LUMO_HEAP_COMPONENTS
void* Component::operator new(size_t size) { return ::operator new(size); }
void Component::operator delete(void* block, size_t) noexcept { ::operator delete(block); }
#else
void* Component::operator new(size_t size) { return slabs::Allocate(size); }
// ~Component is virtual, so size is that of the most derived class and matches what Allocate was
// given.
void Component::operator delete(void* block, size_t size) noexcept { slabs::Free(block, size); }
#endif

Component::~Component() {
    if (m_extras)
        for (auto& t : m_extras->tasks)
            if (t->scheduler) t->scheduler->Stop(t.get());
}

Component::Extras& Component::GetExtras() {
    if (!m_extras) m_extras = std::make_unique<Extras>();
    return *m_extras;
}

Transform* Component::GetTransform() const { return m_object ? m_object->GetTransform() : nullptr; }

World& Component::GetWorld() const { return m_object->GetWorld(); }

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    if (m_object) m_object->GetWorld().Restructured();
    // A component without a slot in the world's list, or one being destroyed, keeps the new flag
    // but gets no Refresh.
    if (m_object && !m_destroyPending && m_slot != kNoSlot) m_object->GetWorld().Refresh(this);
}

bool Component::IsActiveAndEnabled() const {
    // m_enabledCalled keeps this false after SetEnabled(true) until OnEnabled has been delivered.
    return m_object && m_enabled && m_enabledCalled && !m_destroyPending && !m_object->DestroyPending();
}

TaskHandle Component::StartTask(Task task) {
    if (!m_object || !m_object->ActiveInHierarchy() || m_destroyPending || m_object->DestroyPending()) {
        Log::Warning("task not started: " + (m_object ? m_object->Name() : std::string("?")) + " is inactive or destroyed");
        return TaskHandle();
    }
    auto& tasks = GetExtras().tasks;
    std::erase_if(tasks, [](const std::shared_ptr<TaskState>& s) { return !s->handle; });
    if (!task.Valid()) return TaskHandle();
    // Recorded first, because Start takes the task by move and runs its body up to the first wait.
    tasks.push_back(task.State());
    return GetWorld().Tasks().Start(std::move(task), this);
}

void Component::StopTask(const TaskHandle& task) {
    if (auto s = task.Lock(); s && s->owner.Get() == this) s->scheduler->Stop(s.get());
}

void Component::StopAllTasks() {
    if (!m_extras || m_extras->tasks.empty()) return;
    // The copy keeps each state alive and the loop valid if stopping a task changes the member
    // list.
    auto tasks = m_extras->tasks;
    for (auto& t : tasks)
        if (t->scheduler) t->scheduler->Stop(t.get());
    // Nested tasks started by ours share this owner; they are stopped through the cascade.
    std::erase_if(m_extras->tasks, [](const std::shared_ptr<TaskState>& s) { return !s->handle; });
}

void Component::AddMessageHandler(std::string name, MessageHandler handler) {
    GetExtras().messages[std::move(name)] = std::move(handler);
}

bool Component::HasMessageHandler(std::string_view name) const {
    return m_extras && m_extras->messages.find(name) != m_extras->messages.end();
}

}  // namespace lumo::engine
