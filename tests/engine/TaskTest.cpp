// Task semantics: one table; every note carries the frame it was made in ("b@3").
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/time/Task.h"
#include "tests/engine/EngineTestSupport.h"

namespace lumo::engine {
namespace {

using test::Host;

// One world with one host component that owns the tasks, and the log they write to. Tasks keep a
// pointer to the rig, so it must stay in place while they live.
struct TaskRig {
    std::vector<std::string> log;  // before the world: tasks die with it
    bool flag = false;
    World world;
    SceneObject* object = world.CreateObject("host");
    Host* host = object->AddComponent<Host>();

    // The frame count is 0 until the first frame runs, so "@0" marks whatever happens inside Start
    // itself.
    void Note(const std::string& s) { log.push_back(s + "@" + std::to_string(world.GetTime().frameCount)); }
    TaskHandle Start(Task t) { return host->StartTask(std::move(t)); }
};

// Coroutine parameters are copied into the frame, so tasks take the rig by pointer.
Task NoteEachFrame(TaskRig* r, std::string tag) {
    // The note comes before the wait, so the first one is made during Start. The loop has no exit:
    // such a task ends only by being stopped.
    for (;;) {
        r->Note(tag);
        co_await NextFrame();
    }
}

Task NoteAfterFrames(TaskRig* r, std::string tag, int frames) {
    // The wait comes before the note, so nothing is logged at the start. With frames = 2, a task
    // started before frame 1 notes in frames 1 and 2 and ends in frame 2.
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame();
        r->Note(tag);
    }
}

Task Quick(TaskRig* r) {
    r->Note("quick");
    // Without a co_return or co_await this would not be a coroutine. It never waits, so it is
    // finished as soon as it has run.
    co_return;
}

// The handle is taken by value, so the frame holds its own copy while it waits.
Task AwaitHandle(TaskRig* r, TaskHandle other, std::string tag) {
    co_await other;
    r->Note(tag);
}

// A condition that logs each poll, so the expected notes show both when it is asked and how often.
class Countdown : public WaitCondition {
public:
    Countdown(TaskRig* r, int polls) : m_rig(r), m_left(polls) {}
    bool KeepWaiting() override {
        m_rig->Note("poll");
        // The count drops before the test, so a start value of 3 gives 2, 1, 0: two polls keep
        // waiting and the third lets the task go on. A start value of 1 or less ends the wait at
        // the first poll.
        return --m_left > 0;
    }

private:
    TaskRig* m_rig;
    int m_left;
};

struct TaskCase {
    const char* name;
    std::function<void(TaskRig&)> run;
    // The whole log in order, so a missing, extra or misplaced note fails the case.
    std::vector<std::string> expected;
};

std::vector<TaskCase> Cases() {
    return {
        {"start runs to the first wait; NextFrame resumes on each following frame",
         [](TaskRig& r) {
             // The lambda captures nothing and gets the rig as a parameter. The closure is a
             // temporary that is gone after this statement, and a coroutine resumed later would
             // read captures from a dead object.
             r.Start([](TaskRig* r) -> Task {
                 r->Note("a");
                 co_await NextFrame();
                 r->Note("b");
                 co_await NextFrame();
                 r->Note("c");
             }(&r));
             r.Note("started");
             r.world.RunFrames(4);
         },
         {"a@0", "started@0", "b@1", "c@2"}},

        {"started in a frame update, NextFrame waits for the next frame",
         [](TaskRig& r) {
             // The task starts inside frame 1, so its note belongs to frame 2; "b@1" would mean
             // that the wait ended in the frame it began in.
             r.host->onFrame = [&r] { r.Start(NoteAfterFrames(&r, "b", 1)); };
             r.world.RunFrames(3);
         },
         {"b@2"}},

        {"EndOfFrame resumes after the late-update hooks",
         [](TaskRig& r) {
             // The hook's note gives the order within a frame: "late" has to come before the
             // task's note each time.
             r.world.AddFrameHook(FramePoint::AfterLateUpdate, [&r] { r.Note("late"); });
             r.Start([](TaskRig* r) -> Task {
                 co_await EndOfFrame();
                 r->Note("b");
                 co_await EndOfFrame();
                 r->Note("c");
             }(&r));
             r.world.RunFrames(2);
         },
         {"late@1", "b@1", "late@2", "c@2"}},

        {"NextPhysicsStep resumes after the next physics step",
         [](TaskRig& r) {
             // Frame 3 starts at 2/60 s, the first full step of 1/30 s, and frame 5 at 4/60 s, the
             // second. Frames 1, 2 and 4 complete no step and must not resume the task.
             r.world.SetFixedDeltaTime(1.0 / 30.0);  // a step every other frame from frame 3
             r.Start([](TaskRig* r) -> Task {
                 co_await NextPhysicsStep();
                 r->Note("b");
                 co_await NextPhysicsStep();
                 r->Note("c");
             }(&r));
             r.world.RunFrames(6);
         },
         {"b@3", "c@5"}},

        {"WaitSeconds resumes in the first frame whose time reaches it",
         [](TaskRig& r) {
             // Frame k starts at (k-1)/60 s; 0.5 s is reached by frame 31.
             r.Start([](TaskRig* r) -> Task {
                 co_await WaitSeconds(0.5);
                 r->Note("half");
                 // This wait counts from the resume at 0.5 s, not from the task's start, so it
                 // ends at 1.5 s, which is the start of frame 91.
                 co_await WaitSeconds(1.0);
                 r->Note("one more");
             }(&r));
             r.world.RunFrames(100);
         },
         {"half@31", "one more@91"}},

        {"the time scale slows WaitSeconds but not WaitRealSeconds",
         [](TaskRig& r) {
             // At half speed 0.25 s of scaled time takes 0.5 s of real time, hence frame 31. The
             // real wait ends after 15 frame lengths, at frame 16.
             r.world.SetTimeScale(0.5);
             r.Start([](TaskRig* r) -> Task {
                 co_await WaitSeconds(0.25);
                 r->Note("scaled");
             }(&r));
             r.Start([](TaskRig* r) -> Task {
                 co_await WaitRealSeconds(0.25);
                 r->Note("real");
             }(&r));
             r.world.RunFrames(40);
         },
         {"real@16", "scaled@31"}},

        {"a time scale of zero holds WaitSeconds",
         [](TaskRig& r) {
             // Scaled time stands still for 30 frames. Frame 31 is the first to add 1/60 s, about
             // 0.017 s, which is enough for the 0.01 s wait.
             r.world.SetTimeScale(0);
             r.Start([](TaskRig* r) -> Task {
                 co_await WaitSeconds(0.01);
                 r->Note("held");
             }(&r));
             r.world.RunFrames(30);
             r.world.SetTimeScale(1);
             r.world.RunFrames(2);
         },
         {"held@31"}},

        {"Wait(condition) is polled once per frame, from the next frame",
         [](TaskRig& r) {
             // The condition lives on this function's stack and the task only points to it. The
             // third poll, in frame 3, ends the wait before the function returns.
             Countdown three(&r, 3);
             r.Start([](TaskRig* r, Countdown* c) -> Task {
                 co_await Wait(*c);
                 r->Note("b");
             }(&r, &three));
             r.world.RunFrames(5);
         },
         {"poll@1", "poll@2", "poll@3", "b@3"}},

        {"WaitUntil and WaitWhile poll from the next frame",
         [](TaskRig& r) {
             r.Start([](TaskRig* r) -> Task {
                 // A predicate that is already true still costs one frame, because it is not asked
                 // during Start.
                 co_await WaitUntil([] { return true; });
                 r->Note("already true");
             }(&r));
             r.Start([](TaskRig* r) -> Task {
                 co_await WaitUntil([r] { return r->flag; });
                 r->Note("until");
             }(&r));
             r.Start([](TaskRig* r) -> Task {
                 co_await WaitWhile([r] { return !r->flag; });
                 r->Note("while");
             }(&r));
             r.world.RunFrames(2);
             // The flag changes between frames 2 and 3, so both tasks see it at their poll in
             // frame 3 and resume in the order they were started.
             r.flag = true;
             r.world.RunFrames(2);
         },
         {"already true@1", "until@3", "while@3"}},

        {"a nested task runs at once and its awaiter resumes in the frame it ends",
         [](TaskRig& r) {
             r.Start([](TaskRig* r) -> Task {
                 r->Note("outer");
                 // The nested task runs up to its own first wait during Start. Its last note and
                 // the outer task's next one share frame 2, so returning from a nested task costs
                 // no extra frame.
                 co_await NoteAfterFrames(r, "inner", 2);
                 r->Note("outer again");
                 // A nested task that never waits ends on the spot, and the outer one carries on
                 // within the same step.
                 co_await Quick(r);
                 r->Note("after quick");
             }(&r));
             r.world.RunFrames(4);
         },
         {"outer@0", "inner@1", "inner@2", "outer again@2", "quick@2", "after quick@2"}},

        {"awaiting a handle resumes in the frame that task ends",
         [](TaskRig& r) {
             // This task is started before its awaiter and ends in frame 2 right after its second
             // note, so "a" follows "b" in that frame.
             TaskHandle b = r.Start(NoteAfterFrames(&r, "b", 2));
             r.Start(AwaitHandle(&r, b, "a"));
             r.world.RunFrames(3);
         },
         {"b@1", "b@2", "a@2"}},

        {"awaiting a handle that is stopped resumes on the next frame",
         [](TaskRig& r) {
             TaskHandle c = r.Start(NoteEachFrame(&r, "c"));
             r.Start(AwaitHandle(&r, c, "a"));
             r.world.RunFrames(2);
             // Stop does not run the awaiter from inside the call: "c done@2" is logged first and
             // "a" only in frame 3. The awaiter must not hang on a task that will never finish by
             // itself.
             c.Stop();
             r.Note(c.IsDone() && !c.IsRunning() ? "c done" : "c running");
             r.world.RunFrames(2);
         },
         {"c@0", "c@1", "c@2", "c done@2", "a@3"}},

        {"stopping one task leaves the others",
         [](TaskRig& r) {
             TaskHandle x = r.Start(NoteEachFrame(&r, "x"));
             r.Start(NoteEachFrame(&r, "y"));
             r.world.Step();
             // Stopping goes through the owner here, with the handle naming the task; "y" shows
             // that its other task keeps running.
             r.host->StopTask(x);
             r.world.RunFrames(2);
         },
         {"x@0", "y@0", "x@1", "y@1", "y@2", "y@3"}},

        {"StopAllTasks stops every task of the owner",
         [](TaskRig& r) {
             r.Start(NoteEachFrame(&r, "x"));
             r.Start(NoteEachFrame(&r, "y"));
             r.world.Step();
             r.host->StopAllTasks();
             r.world.RunFrames(2);
         },
         {"x@0", "y@0", "x@1", "y@1"}},

        {"stopping a task stops the nested task it awaits",
         [](TaskRig& r) {
             TaskHandle outer = r.Start([](TaskRig* r) -> Task {
                 co_await NoteEachFrame(r, "inner");
                 r->Note("outer");
             }(&r));
             r.world.Step();
             // The outer task is suspended inside the nested one. Neither may run again, so there
             // is no further "inner" and "outer" is never reached.
             outer.Stop();
             r.world.RunFrames(2);
         },
         {"inner@0", "inner@1"}},

        {"a step that stops its owner's tasks finishes, then never resumes",
         [](TaskRig& r) {
             r.Start(NoteEachFrame(&r, "y"));
             r.Start([](TaskRig* r) -> Task {
                 r->Note("a");
                 // The running step is not cut off: it goes on to its next wait, which is why "b"
                 // is still logged. The stop takes effect there, and "y", suspended at the time,
                 // is gone as well.
                 r->host->StopAllTasks();
                 r->Note("b");
                 co_await NextFrame();
                 r->Note("c");
             }(&r));
             r.world.RunFrames(2);
         },
         {"y@0", "a@0", "b@0"}},

        {"a step that stopped its owner's tasks does not start the task it then awaits",
         [](TaskRig& r) {
             r.Start([](TaskRig* r) -> Task {
                 r->host->StopAllTasks();
                 // A nested task otherwise runs at once, so "nested@0" would appear if its body
                 // were entered after the stop.
                 co_await NoteEachFrame(r, "nested");
                 r->Note("after");
             }(&r));
             r.world.RunFrames(2);
             // Deactivating the owner stops its tasks a second time, which must log nothing for a
             // task that was already stopped.
             r.object->SetActive(false);
             r.world.RunFrames(2);
         },
         {}},

        {"a stopped task's wait predicate is never asked again",
         [](TaskRig& r) {
             r.Start([](TaskRig* r) -> Task {
                 // The predicate notes every call, so a poll after the stop would appear as
                 // "asked@3".
                 co_await WaitUntil([r] {
                     r->Note("asked");
                     return false;
                 });
             }(&r));
             r.world.RunFrames(2);
             r.host->StopAllTasks();
             r.world.RunFrames(2);
         },
         {"asked@1", "asked@2"}},

        {"disabling the owner stops its tasks; enabling does not revive them",
         [](TaskRig& r) {
             r.Start(NoteEachFrame(&r, "x"));
             r.world.Step();
             // A disabled owner loses its tasks for good: "x@3" would appear if enabling it again
             // brought them back.
             r.host->SetEnabled(false);
             r.world.Step();
             r.host->SetEnabled(true);
             r.world.Step();
         },
         {"x@0", "x@1"}},

        {"deactivating a parent stops the tasks; an inactive owner refuses new ones",
         [](TaskRig& r) {
             SceneObject* parent = r.world.CreateObject("parent");
             // The host's own object is never switched off. It becomes inactive only through its
             // parent, so the case covers the state inherited down the tree.
             r.object->GetTransform()->SetParent(parent->GetTransform());
             r.Start(NoteEachFrame(&r, "x"));
             r.world.Step();
             parent->SetActive(false);
             LogCapture log;
             // A refused start returns a handle that tests false and logs a warning containing
             // "host". "z" notes before its first wait, so its absence shows that the body never
             // ran.
             if (!r.Start(NoteEachFrame(&r, "z")) && log.Contains(LogLevel::Warning, "host")) r.Note("refused");
             parent->SetActive(true);
             r.world.RunFrames(2);
         },
         {"x@0", "x@1", "refused@1"}},

        {"destroying the owner stops its tasks when the frame ends",
         [](TaskRig& r) {
             r.Start(NoteEachFrame(&r, "x"));
             r.world.Step();
             // Destroy waits for the end of the next frame, so the task still gets its turn in
             // frame 2 and is gone in frame 3.
             r.world.Destroy(r.object);
             r.world.RunFrames(3);
         },
         {"x@0", "x@1", "x@2"}},

        {"destroying a component owner stops its tasks too",
         [](TaskRig& r) {
             // Both components sit on the same object. Destroying one ends only its own task,
             // after a last turn in frame 1, while the first host's task goes on.
             Host* second = r.object->AddComponent<Host>();
             second->StartTask(NoteEachFrame(&r, "x"));
             r.Start(NoteEachFrame(&r, "y"));
             r.world.Destroy(second);
             r.world.RunFrames(2);
         },
         {"x@0", "y@0", "x@1", "y@1", "y@2"}},

        {"an exception in a task is logged and does not leave the frame",
         [](TaskRig& r) {
             LogCapture log;
             r.Start([](TaskRig* r) -> Task {
                 // This throws before any wait, so the exception arises inside Start and has to be
                 // caught there as well as in a frame.
                 if (r) throw std::runtime_error("early boom");
                 co_return;
             }(&r));
             if (log.Contains(LogLevel::Exception, "early boom")) r.Note("logged at start");
             TaskHandle late = r.Start([](TaskRig* r) -> Task {
                 co_await NextFrame();
                 r->Note("before");
                 throw std::runtime_error("late boom");
             }(&r));
             // The throw happens in frame 1, and the note after the call carries 2 because both
             // frames run to their end.
             EXPECT_NO_THROW(r.world.RunFrames(2));
             if (log.Contains(LogLevel::Exception, "late boom") && late.IsDone()) r.Note("logged, done");
         },
         {"logged at start@0", "before@1", "logged, done@2"}},
    };
}

TEST(Tasks, Semantics) {
    for (const TaskCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a new rig, so frame counts start at 0 and no task or note carries over.
        TaskRig rig;
        c.run(rig);
        EXPECT_EQ(rig.log, c.expected);
    }
}

}  // namespace
}  // namespace lumo::engine
