/*
 * Drives coroutine tasks through the frame. Start registers a task and runs it at once to its
 * first wait; after that, three passes, one per frame point, test each task's recorded wait and
 * resume those that are ready. Stopped or ended tasks go through Finish, which destroys the
 * coroutine frame and deals with the tasks waiting on it. The list of tasks shrinks only in
 * Compact, which Finish puts off while a pass is walking its snapshot.
 */
#include "engine/time/TaskScheduler.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace lumo::engine {

// Frames are destroyed directly rather than through Finish, so no waiting task is resumed during
// teardown.
TaskScheduler::~TaskScheduler() {
    for (auto& s : m_tasks) {
        s->stopped = true;
        if (s->handle && !s->running) {
            auto h = s->handle;
            s->handle = nullptr;
            h.destroy();
        }
    }
}

void TaskScheduler::Register(const std::shared_ptr<TaskState>& state, Component* owner) {
    state->scheduler = this;
    state->owner = owner;
    state->started = true;
    m_tasks.push_back(state);
}

TaskHandle TaskScheduler::Start(Task task, Component* owner) {
    std::shared_ptr<TaskState> s = task.State();
    // A task can be started once; a second Start gets an empty handle and leaves the running task
    // alone.
    if (!s || s->started) return TaskHandle();
    Register(s, owner);
    Resume(s.get());
    return TaskHandle(s);
}

void TaskScheduler::Resume(TaskState* s) {
    if (!s->handle || s->running || s->stopped || s->done) return;
    // Holds the state alive, since Finish below may compact the list and drop the scheduler's
    // reference.
    auto keep = s->self.lock();
    // The old wait is cleared before resuming because the coroutine records its next one while it
    // runs.
    s->wait = WaitKind::None;
    s->condition = nullptr;
    s->predicate = nullptr;
    s->running = true;
    auto start = m_profile ? m_profile->Now() : FrameProfile::Clock::time_point{};
    s->handle.resume();
    if (m_profile)
        m_profile->Item(start, [s] {
            Component* owner = s->owner.Get();
            return "task of " + (owner ? owner->Object()->Name() : std::string("a destroyed object"));
        });
    s->running = false;
    // Covers a task that stopped itself: Stop saw it running and left its frame for this point.
    if (s->done || s->stopped) Finish(s);
}

void TaskScheduler::Stop(TaskState* s) {
    if (s->done || s->stopped) return;
    // Set before stopping the nested task, so that the nested task's Finish skips this one as a
    // waiter.
    s->stopped = true;
    if (s->nested) Stop(s->nested.get());
    if (!s->running && s->handle) Finish(s);
}

void TaskScheduler::Finish(TaskState* s) {
    auto keep = s->self.lock();
    if (s->handle) {
        auto h = s->handle;
        // Cleared before destroy, so a destructor that calls back into the scheduler finds no
        // frame to resume or destroy again.
        s->handle = nullptr;
        h.destroy();  // runs the frame's destructors; no user code resumes
    }
    s->nested.reset();
    m_compactDue = true;
    auto waiters = std::move(s->waiters);
    s->waiters.clear();
    for (auto& w : waiters) {
        auto p = w.lock();
        if (!p || p->stopped || p->done || p->wait != WaitKind::Task) continue;
        p->nested.reset();
        if (s->done) {
            Resume(p.get());
        } else {
            // A stopped task ends its waiters' wait at the next frame, not inside Stop.
            p->wait = WaitKind::NextFrame;
            // Frame waits need waitFrame below frameCount: a stop in frame 10 resumes the waiter
            // in frame 11.
            p->waitFrame = m_time.frameCount;
        }
    }
    if (m_passDepth == 0) Compact();
}

void TaskScheduler::Compact() {
    if (!m_compactDue) return;
    m_compactDue = false;
    std::erase_if(m_tasks, [](const std::shared_ptr<TaskState>& s) { return !s->handle; });
}

size_t TaskScheduler::LiveCount() const {
    return static_cast<size_t>(std::count_if(m_tasks.begin(), m_tasks.end(),
                                             [](const auto& s) { return s->handle && !s->stopped && !s->done; }));
}

namespace {
// Tests and resumes the tasks present when the pass begins. Tasks started meanwhile can grow the
// vector, so the loop walks a snapshot and leaves them for a later pass. A wait test that throws
// stops its task only.
template <class Ready>
void Pass(std::vector<std::shared_ptr<TaskState>>& tasks, TaskScheduler& sched, int& depth, Ready ready) {
    ++depth;
    // Raw pointers suffice: `tasks` only shrinks in Compact, which waits for depth 0.
    std::vector<TaskState*> snapshot;
    snapshot.reserve(tasks.size());
    for (auto& t : tasks) snapshot.push_back(t.get());
    for (TaskState* s : snapshot) {
        // Tasks resumed earlier in this pass may have stopped or finished this one.
        if (!s->handle || s->running || s->stopped || s->done) continue;
        bool go = false;
        try {
            go = ready(*s);
        } catch (const std::exception& e) {
            Log::Exception(std::string("task wait condition failed: ") + e.what());
            sched.Stop(s);
            continue;
        } catch (...) {
            Log::Exception("task wait condition failed: unknown exception");
            sched.Stop(s);
            continue;
        }
        if (go) sched.Resume(s);
    }
    --depth;
}
}  // namespace

void TaskScheduler::ResumeFrameWaits() {
    const Time& t = m_time;
    Pass(m_tasks, *this, m_passDepth, [&t](TaskState& s) {
        if (s.waitFrame >= t.frameCount) return false;
        switch (s.wait) {
            case WaitKind::NextFrame: return true;
            // With waitUntil 1.0, a time of 0.9999999995 already counts as reached.
            case WaitKind::Seconds: return t.time + kTimeEpsilon >= s.waitUntil;
            case WaitKind::RealSeconds: return t.realtimeSinceStartup + kTimeEpsilon >= s.waitUntil;
            case WaitKind::Condition: return !s.condition->KeepWaiting();
            case WaitKind::Predicate: return s.predicate();
            default: return false;
        }
    });
    Compact();
}

void TaskScheduler::ResumePhysicsWaits() {
    const Time& t = m_time;
    Pass(m_tasks, *this, m_passDepth, [&t](TaskState& s) {
        return s.wait == WaitKind::PhysicsStep && s.waitPhysicsStep < t.physicsStepCount;
    });
    Compact();
}

void TaskScheduler::ResumeEndOfFrameWaits() {
    // Needs no counter: a task that waits for the frame end again is visited once per snapshot, so
    // it resumes at the next call.
    Pass(m_tasks, *this, m_passDepth, [](TaskState& s) { return s.wait == WaitKind::EndOfFrame; });
    Compact();
}

}  // namespace lumo::engine
