#include "engine/core/Component.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace lumo::engine {

Component::~Component() {
    for (auto& t : m_tasks)
        if (t->scheduler) t->scheduler->Stop(t.get());
}

Transform* Component::GetTransform() const { return m_object ? m_object->GetTransform() : nullptr; }

World& Component::GetWorld() const { return m_object->GetWorld(); }

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    if (m_object && !m_destroyPending && m_slot != static_cast<size_t>(-1)) m_object->GetWorld().Refresh(this);
}

bool Component::IsActiveAndEnabled() const {
    return m_object && m_enabled && m_enabledCalled && !m_destroyPending && !m_object->DestroyPending();
}

TaskHandle Component::StartTask(Task task) {
    if (!m_object || !m_object->ActiveInHierarchy() || m_destroyPending || m_object->DestroyPending()) {
        Log::Warning("task not started: " + (m_object ? m_object->Name() : std::string("?")) + " is inactive or destroyed");
        return TaskHandle();
    }
    std::erase_if(m_tasks, [](const std::shared_ptr<TaskState>& s) { return !s->handle; });
    if (!task.Valid()) return TaskHandle();
    m_tasks.push_back(task.State());
    return GetWorld().Tasks().Start(std::move(task), this);
}

void Component::StopTask(const TaskHandle& task) {
    if (auto s = task.Lock(); s && s->owner.Get() == this) s->scheduler->Stop(s.get());
}

void Component::StopAllTasks() {
    auto tasks = m_tasks;
    for (auto& t : tasks)
        if (t->scheduler) t->scheduler->Stop(t.get());
    // Nested tasks started by ours share this owner; they are stopped through the cascade.
    std::erase_if(m_tasks, [](const std::shared_ptr<TaskState>& s) { return !s->handle; });
}

void Component::AddMessageHandler(std::string name, MessageHandler handler) {
    m_messages[std::move(name)] = std::move(handler);
}

bool Component::HasMessageHandler(std::string_view name) const { return m_messages.find(name) != m_messages.end(); }

}  // namespace lumo::engine
