// Frame-stepped tasks: C++20 coroutines owned by a component and resumed by the
// world's scheduler. A task runs synchronously up to its first wait. Stopping a
// task destroys its frame: it never resumes and calls nothing; stopping also
// stops the nested task it is waiting on.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/EngineObject.h"

namespace lumo::engine {

class Component;
class TaskScheduler;

// An object a task can wait on: asked once per frame whether to keep waiting.
class WaitCondition {
public:
    virtual ~WaitCondition() = default;
    virtual bool KeepWaiting() = 0;
};

enum class WaitKind { None, NextFrame, EndOfFrame, PhysicsStep, Seconds, RealSeconds, Condition, Predicate, Task };

struct TaskState {
    std::coroutine_handle<> handle;  // owns the coroutine frame
    TaskScheduler* scheduler = nullptr;
    Handle<Component> owner;
    bool started = false;
    bool running = false;
    bool stopped = false;
    bool done = false;

    WaitKind wait = WaitKind::None;
    long long waitFrame = 0;         // frame in which the wait began
    long long waitPhysicsStep = 0;   // physics steps counted when the wait began
    double waitUntil = 0.0;
    WaitCondition* condition = nullptr;
    std::function<bool()> predicate; // resume when it answers true
    std::shared_ptr<TaskState> nested;  // child started by co_await Task: stopped with us
    std::vector<std::weak_ptr<TaskState>> waiters;
    std::weak_ptr<TaskState> self;

    ~TaskState();
};

class Task {
public:
    struct promise_type;
    using handle_type = std::coroutine_handle<promise_type>;

    struct promise_type {
        TaskState* state = nullptr;

        Task get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(handle_type h) noexcept { h.promise().state->done = true; }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Task() = default;
    Task(Task&&) = default;
    Task& operator=(Task&&) = default;

    bool Valid() const { return m_state != nullptr; }
    const std::shared_ptr<TaskState>& State() const { return m_state; }

    // Awaiting a task starts it nested in the awaiting one (same owner).
    struct NestedAwaiter {
        std::shared_ptr<TaskState> child;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(handle_type parent);
        void await_resume() const noexcept {}
    };
    NestedAwaiter operator co_await() && { return NestedAwaiter{std::move(m_state)}; }

private:
    explicit Task(std::shared_ptr<TaskState> s) : m_state(std::move(s)) {}
    std::shared_ptr<TaskState> m_state;
};

class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<TaskState> s) : m_state(std::move(s)) {}

    // Started, not finished and not stopped.
    bool IsRunning() const;
    bool IsDone() const;
    void Stop() const;
    explicit operator bool() const { return !m_state.expired(); }
    std::shared_ptr<TaskState> Lock() const { return m_state.lock(); }

    // Waits until that task ends (finished or stopped); does not own it.
    struct Awaiter {
        std::shared_ptr<TaskState> other;
        bool await_ready() const noexcept;
        bool await_suspend(Task::handle_type h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{m_state.lock()}; }

private:
    std::weak_ptr<TaskState> m_state;
};

// The waits. Each can only be awaited inside a Task.
struct WaitBase {
    bool await_ready() const noexcept { return false; }
    void await_resume() const noexcept {}
};
struct NextFrame : WaitBase { void await_suspend(Task::handle_type h) const; };
struct EndOfFrame : WaitBase { void await_suspend(Task::handle_type h) const; };
struct NextPhysicsStep : WaitBase { void await_suspend(Task::handle_type h) const; };
// Scaled seconds of game time.
struct WaitSeconds : WaitBase {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    void await_suspend(Task::handle_type h) const;
};
// Unscaled seconds of real (or virtual real) time.
struct WaitRealSeconds : WaitBase {
    double seconds;
    explicit WaitRealSeconds(double s) : seconds(s) {}
    void await_suspend(Task::handle_type h) const;
};
// Polls the condition once per frame, from the next frame on; the caller keeps it alive.
struct Wait : WaitBase {
    WaitCondition& condition;
    explicit Wait(WaitCondition& c) : condition(c) {}
    void await_suspend(Task::handle_type h) const;
};
struct WaitUntil : WaitBase {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    void await_suspend(Task::handle_type h);
};
struct WaitWhile : WaitBase {
    std::function<bool()> predicate;
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    void await_suspend(Task::handle_type h);
};

}  // namespace lumo::engine
