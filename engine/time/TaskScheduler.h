// TaskScheduler: resumes the world's tasks at their points of the frame.
#pragma once

#include <memory>
#include <vector>

#include "engine/time/FrameProfile.h"
#include "engine/time/Task.h"
#include "engine/time/Time.h"

namespace lumo::engine {

class TaskScheduler {
public:
    explicit TaskScheduler(const Time& time) : m_time(time) {}
    ~TaskScheduler();

    // Binds the task to its owner and runs it to its first wait.
    TaskHandle Start(Task task, Component* owner);
    void Stop(TaskState* state);

    // Frame points: after every frame update, after each physics step, at frame end.
    void ResumeFrameWaits();
    void ResumePhysicsWaits();
    void ResumeEndOfFrameWaits();

    const Time& GetTime() const { return m_time; }
    // Times each resume into `profile` when not null.
    void SetProfile(FrameProfile* profile) { m_profile = profile; }
    size_t LiveCount() const;

    // Internal: resume one task, finishing it when it ended or was stopped.
    void Resume(TaskState* state);
    void Register(const std::shared_ptr<TaskState>& state, Component* owner);

private:
    void Finish(TaskState* state);
    void Compact();

    const Time& m_time;
    FrameProfile* m_profile = nullptr;
    std::vector<std::shared_ptr<TaskState>> m_tasks;
    bool m_compactDue = false;
    int m_passDepth = 0;
};

}  // namespace lumo::engine
