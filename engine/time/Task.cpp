/*
 * Connects coroutines to the frame scheduler. Each awaiter finds the task's state through its
 * promise, notes there what the task waits for, and suspends; the scheduler holds the clock values
 * used and resumes tasks. A task awaited directly runs its first step inside the parent's await,
 * and the parent suspends only if the child has not ended by then.
 */
#include "engine/time/Task.h"

#include <exception>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/time/TaskScheduler.h"

namespace lumo::engine {

// A coroutine may be destroyed only while suspended, so a frame that is still executing is left
// alone.
TaskState::~TaskState() {
    if (handle && !running) handle.destroy();
}

// The state owns the coroutine frame, so the promise inside that frame points back with a raw
// pointer; a shared one would keep both alive forever.
Task Task::promise_type::get_return_object() {
    auto s = std::make_shared<TaskState>();
    s->handle = handle_type::from_promise(*this);
    state = s.get();
    s->self = s;
    return Task(std::move(s));
}

// Rethrows to learn the type, then logs. The coroutine goes on to its final suspend and is marked
// done, so the exception does not reach a task awaiting this one.
void Task::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(std::string("task failed: ") + e.what());
    } catch (...) {
        Log::Exception("task failed: unknown exception");
    }
}

namespace {
bool Ended(const TaskState& s) { return s.done || s.stopped; }

TaskState& StateOf(Task::handle_type h) { return *h.promise().state; }

void BeginWait(TaskState& s, WaitKind kind) {
    s.wait = kind;
    s.waitFrame = s.scheduler->GetTime().frameCount;
    s.waitPhysicsStep = s.scheduler->GetTime().physicsStepCount;
}

}  // namespace

bool Task::NestedAwaiter::await_suspend(handle_type parent) {
    TaskState& p = StateOf(parent);
    if (p.stopped) return true;  // stopped earlier in this step: the child never starts
    TaskScheduler* sched = p.scheduler;
    sched->Register(child, p.owner.Get());
    // Set before the child's first step, so that stopping the parent during that step can find the
    // child.
    p.nested = child;
    sched->Resume(child.get());
    if (p.stopped) return true;  // our own step stopped us: the scheduler finishes us
    if (Ended(*child)) {
        p.nested.reset();
        // Returning false continues the parent at once, so a child that never waits costs no
        // frame.
        return false;
    }
    child->waiters.push_back(p.self);
    BeginWait(p, WaitKind::Task);
    return true;
}

bool TaskHandle::IsRunning() const {
    auto s = m_state.lock();
    return s && s->started && !Ended(*s);
}

bool TaskHandle::IsDone() const {
    auto s = m_state.lock();
    // An expired state counts as done, and so does a default-made handle.
    return !s || Ended(*s);
}

void TaskHandle::Stop() const {
    if (auto s = m_state.lock(); s && s->scheduler) s->scheduler->Stop(s.get());
}

bool TaskHandle::Awaiter::await_ready() const noexcept { return !other || Ended(*other); }

bool TaskHandle::Awaiter::await_suspend(Task::handle_type h) {
    TaskState& s = StateOf(h);
    if (Ended(*other)) return false;
    other->waiters.push_back(s.self);
    BeginWait(s, WaitKind::Task);
    return true;
}

void NextFrame::await_suspend(Task::handle_type h) const { BeginWait(StateOf(h), WaitKind::NextFrame); }
void EndOfFrame::await_suspend(Task::handle_type h) const { BeginWait(StateOf(h), WaitKind::EndOfFrame); }
void NextPhysicsStep::await_suspend(Task::handle_type h) const { BeginWait(StateOf(h), WaitKind::PhysicsStep); }

void WaitSeconds::await_suspend(Task::handle_type h) const {
    TaskState& s = StateOf(h);
    BeginWait(s, WaitKind::Seconds);
    // An absolute deadline: 2.5 seconds awaited at time 10 gives 12.5.
    s.waitUntil = s.scheduler->GetTime().time + seconds;
}

void WaitRealSeconds::await_suspend(Task::handle_type h) const {
    TaskState& s = StateOf(h);
    BeginWait(s, WaitKind::RealSeconds);
    s.waitUntil = s.scheduler->GetTime().realtimeSinceStartup + seconds;
}

void Wait::await_suspend(Task::handle_type h) const {
    TaskState& s = StateOf(h);
    BeginWait(s, WaitKind::Condition);
    s.condition = &condition;
}

void WaitUntil::await_suspend(Task::handle_type h) {
    TaskState& s = StateOf(h);
    BeginWait(s, WaitKind::Predicate);
    s.predicate = std::move(predicate);
}

void WaitWhile::await_suspend(Task::handle_type h) {
    TaskState& s = StateOf(h);
    BeginWait(s, WaitKind::Predicate);
    // Negated, so that both predicate waits share one rule: resume on true.
    s.predicate = [p = std::move(predicate)] { return !p(); };
}

}  // namespace lumo::engine
