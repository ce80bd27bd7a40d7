// Order of component moments: one table, each case a small script of frames.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace lumo::engine {
namespace {

// Keys under which Recorder::Then stores its actions. Frame, Late and Physics are the repeating
// ones that Rig::perFrame can keep out of the log.
enum class Moment { Created, Enabled, FirstFrame, Frame, Late, Physics, Disabled, Destroyed, Pause, Focus };

// The ground each case runs on: a world and the one log that the script, the frame marks and the
// recorders all write to. Because they share it, the log shows how moments fall relative to steps
// and to the script's own notes.
struct Rig {
    std::vector<std::string> log;  // declared before the world: its teardown still logs
    bool perFrame = true;          // false: leave out frame, late and physics moments
    World world;

    Rig() { world.SetFixedDeltaTime(0); }  // no physics unless a case asks for it
    // The mark is written before the world steps, so what follows "#2" happened in the second
    // frame or after it, up to "#3". Moments set off by the script between two steps thus appear
    // under the earlier mark.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            log.push_back("#" + std::to_string(world.GetTime().frameCount + 1));
            world.Step();
        }
    }
    void Note(std::string s) { log.push_back(std::move(s)); }
};

// Logs each moment it receives as "tag.Moment" and can carry one action per moment, which lets a
// case change the world from inside a callback. It refers to the rig without owning it; the rig's
// world owns the recorder, so the rig's log must outlast that world.
class Recorder : public Component {
public:
    // Disabling in the constructor means the component is already off when the world first handles
    // it, so it gets Created without Enabled.
    Recorder(Rig& rig, std::string tag, bool enabled = true) : m_rig(rig), m_tag(std::move(tag)) {
        if (!enabled) SetEnabled(false);
    }
    // Runs once, right after the moment is logged.
    Recorder* Then(Moment m, std::function<void(Recorder&)> action) {
        // A second action for the same moment replaces the first. Returning the recorder lets a
        // case chain this onto Add.
        m_then[m] = std::move(action);
        return this;
    }

protected:
    void OnCreated() override { Hit(Moment::Created, "Created"); }
    void OnEnabled() override { Hit(Moment::Enabled, "Enabled"); }
    void OnFirstFrame() override { Hit(Moment::FirstFrame, "FirstFrame"); }
    void OnFrame() override { Hit(Moment::Frame, "Frame"); }
    void OnLateFrame() override { Hit(Moment::Late, "Late"); }
    void OnPhysicsStep() override { Hit(Moment::Physics, "Physics"); }
    void OnDisabled() override { Hit(Moment::Disabled, "Disabled"); }
    void OnDestroyed() override { Hit(Moment::Destroyed, "Destroyed"); }
    void OnPause(bool paused) override { Hit(Moment::Pause, paused ? "Pause(1)" : "Pause(0)"); }
    void OnFocus(bool focused) override { Hit(Moment::Focus, focused ? "Focus(1)" : "Focus(0)"); }

private:
    // perFrame mutes the log line alone: an action waiting on a frame moment still runs while
    // those moments are hidden.
    void Hit(Moment m, const char* what) {
        bool everyFrame = m == Moment::Frame || m == Moment::Late || m == Moment::Physics;
        if (m_rig.perFrame || !everyFrame) m_rig.log.push_back(m_tag + "." + what);
        auto it = m_then.find(m);
        if (it == m_then.end()) return;
        // The action is taken out of the map before it runs. It may set off the same moment again
        // or register a new action for it without being called twice or destroyed while running.
        auto action = std::move(it->second);
        m_then.erase(it);
        action(*this);
    }

    Rig& m_rig;
    std::string m_tag;
    std::map<Moment, std::function<void(Recorder&)>> m_then;
};

// On an active object Created, and Enabled unless the recorder is off, run inside this call,
// before the caller can attach an action with Then. Cases that hook those two moments therefore
// add to an inactive object and activate it afterwards.
Recorder* Add(Rig& r, SceneObject* o, const char* tag, bool enabled = true) {
    return o->AddComponent<Recorder>(r, tag, enabled);
}

// A and B run their first frame; B is disabled; in the next frame A's frame
// enables B again. `between` objects lie between the two in the world's lists.
void EnableLaterDuringFrame(Rig& r, int between) {
    // The first frame's repeating moments are muted to keep the expected lists short; they are
    // switched on again before the second frame, where the order of Frame and Late is what
    // matters.
    r.perFrame = false;
    Recorder* a = Add(r, r.world.CreateObject("a"), "A");
    for (int i = 0; i < between; ++i) r.world.CreateObject("filler");
    Recorder* b = Add(r, r.world.CreateObject("b"), "B");
    r.Step();
    b->SetEnabled(false);
    r.perFrame = true;
    // B was added after A, so the walk has not reached it yet when A's frame turns it on.
    a->Then(Moment::Frame, [b](Recorder&) { b->SetEnabled(true); });
    r.log.push_back("#2");
    r.world.Step();
}

// `expected` is the whole log in exact order, so an extra moment fails a case just as a missing
// one does.
struct LifecycleCase {
    const char* name;
    std::function<void(Rig&)> run;
    std::vector<std::string> expected;
};

// Reading the lists: within a frame, the first frames of all new components come before any Frame,
// and all Frames before any Late. Components take their turns in the order they were added, while
// entries ahead of "#1" come from the script itself.
std::vector<LifecycleCase> Cases() {
    return {
        {"added to an active object",
         [](Rig& r) {
             Add(r, r.world.CreateObject("o"), "A");
             r.Step(2);
         },
         {"A.Created", "A.Enabled", "#1", "A.FirstFrame", "A.Frame", "A.Late", "#2", "A.Frame", "A.Late"}},

        {"added to an inactive object, then activated",
         [](Rig& r) {
             SceneObject* o = r.world.CreateObject("o");
             // An inactive object holds back even Created: the step logs a bare "#1", and Created
             // and Enabled both come with SetActive(true).
             o->SetActive(false);
             Add(r, o, "A");
             r.Step();
             o->SetActive(true);
             r.Step();
         },
         {"#1", "A.Created", "A.Enabled", "#2", "A.FirstFrame", "A.Frame", "A.Late"}},

        {"disabled at add: created only, first frame after enabling",
         [](Rig& r) {
             Recorder* a = Add(r, r.world.CreateObject("o"), "A", false);
             r.Step();
             // Enabled follows at once, but the first frame waits for the next step, as it would
             // for a newly added component.
             a->SetEnabled(true);
             r.Step();
             a->SetEnabled(false);
             r.Step();
         },
         {"A.Created", "#1", "A.Enabled", "#2", "A.FirstFrame", "A.Frame", "A.Late", "A.Disabled", "#3"}},

        {"object deactivated and reactivated: no second first frame",
         [](Rig& r) {
             SceneObject* o = r.world.CreateObject("o");
             Add(r, o, "A");
             r.Step();
             o->SetActive(false);
             r.Step();
             // A component has one first frame in its life, so after this it goes from Enabled
             // straight to Frame.
             o->SetActive(true);
             r.Step();
         },
         {"A.Created", "A.Enabled", "#1", "A.FirstFrame", "A.Frame", "A.Late", "A.Disabled", "#2", "A.Enabled", "#3",
          "A.Frame", "A.Late"}},

        {"parent deactivated: the child keeps its own flag",
         [](Rig& r) {
             SceneObject* p = r.world.CreateObject("p");
             SceneObject* c = r.world.CreateObject("c", p->GetTransform());
             Add(r, c, "B");
             r.Step();
             p->SetActive(false);
             // The parent's state hides the child without touching the child's own flag, which is
             // why reactivating the parent is enough to bring B back.
             r.Note(c->ActiveSelf() && !c->ActiveInHierarchy() ? "self-active, hidden" : "wrong flags");
             r.Step();
             p->SetActive(true);
             r.Step();
         },
         {"B.Created", "B.Enabled", "#1", "B.FirstFrame", "B.Frame", "B.Late", "B.Disabled", "self-active, hidden", "#2",
          "B.Enabled", "#3", "B.Frame", "B.Late"}},

        {"destroyed: deferred to the frame end, children too, disabled before destroyed",
         [](Rig& r) {
             SceneObject* p = r.world.CreateObject("p");
             SceneObject* c = r.world.CreateObject("c", p->GetTransform());
             Recorder* a = Add(r, p, "A");
             Add(r, c, "B");
             // The destroy call comes in A's Frame, yet B.Frame and both Late moments still run.
             // At the frame's end the whole tree is disabled first and destroyed second, so no
             // component sees Destroyed while another in the tree is still enabled.
             a->Then(Moment::Frame, [](Recorder& self) { self.GetWorld().Destroy(self.Object()); });
             // Taken while the objects are alive: after the step the raw pointers dangle, and the
             // handles are the way to ask whether anything is left.
             Handle<SceneObject> hp(p), hc(c);
             Handle<Component> ha(a);
             r.Step();
             r.Note(hp || hc || ha ? "handles live" : "handles null");
             r.Note(r.world.FindAny("c") ? "found" : "not found");
             r.Step();
         },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "A.Frame", "B.Frame",
          "A.Late", "B.Late", "A.Disabled", "B.Disabled", "A.Destroyed", "B.Destroyed", "handles null", "not found", "#2"}},

        {"an object made under the dying tree by OnDestroyed goes with it",
         [](Rig& r) {
             r.perFrame = false;
             SceneObject* p = r.world.CreateObject("p");
             Add(r, p, "A");
             // When B is destroyed, p is already dying but can still take a child. C then passes
             // through Created, Enabled, Disabled and Destroyed within the same frame's end, and
             // never gets a first frame.
             Add(r, r.world.CreateObject("c", p->GetTransform()), "B")->Then(Moment::Destroyed, [&r, p](Recorder&) {
                 Add(r, r.world.CreateObject("late", p->GetTransform()), "C");
             });
             r.world.Destroy(p);
             r.Step();
             r.Note(r.world.FindAny("late") || r.world.ObjectCount() != 0 ? "late left behind" : "all gone");
             r.Step();
         },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "A.Disabled",
          "B.Disabled", "A.Destroyed", "B.Destroyed", "C.Created", "C.Enabled", "C.Disabled", "C.Destroyed", "all gone",
          "#2"}},

        {"one component destroyed, its object stays",
         [](Rig& r) {
             SceneObject* o = r.world.CreateObject("o");
             Recorder* a = Add(r, o, "A");
             Recorder* b = Add(r, o, "B");
             Handle<Component> hb(b);
             r.perFrame = false;
             r.Step();
             r.world.Destroy(b);
             r.Note(o->GetComponent<Recorder>() == a ? "b hidden at once" : "b still listed");
             r.Step();
             r.Note(!hb && Handle<SceneObject>(o) ? "b gone, o kept" : "wrong");
         },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "b hidden at once", "#2",
          "B.Disabled", "B.Destroyed", "b gone, o kept"}},

        {"added during a frame: first frame on the next one",
         [](Rig& r) {
             // The first-frame pass of frame 1 is over when A's Frame runs. B is created and
             // enabled on the spot but sits out the rest of that frame, Late included, and starts
             // in frame 2.
             Add(r, r.world.CreateObject("o"), "A")->Then(Moment::Frame, [&r](Recorder& a) {
                 a.Object()->AddComponent<Recorder>(r, "B");
             });
             r.Step(2);
         },
         {"A.Created", "A.Enabled", "#1", "A.FirstFrame", "A.Frame", "B.Created", "B.Enabled", "A.Late", "#2",
          "B.FirstFrame", "A.Frame", "B.Frame", "A.Late", "B.Late"}},

        {"OnEnabled deactivates its own object",
         [](Rig& r) {
             SceneObject* o = r.world.CreateObject("o");
             o->SetActive(false);
             // Disabled follows inside the same activation, before the script's next line. The
             // action is spent by then, so the second SetActive(true) leaves the object on and the
             // first frame comes in "#2".
             Add(r, o, "A")->Then(Moment::Enabled, [](Recorder& a) { a.Object()->SetActive(false); });
             o->SetActive(true);
             r.Step();
             o->SetActive(true);
             r.Step();
         },
         {"A.Created", "A.Enabled", "A.Disabled", "#1", "A.Enabled", "#2", "A.FirstFrame", "A.Frame", "A.Late"}},

        {"OnFrame destroys another object",
         [](Rig& r) {
             // o2 is made before o1, yet A runs before B: the order follows when the components
             // were added, not when their objects were created.
             SceneObject* o2 = r.world.CreateObject("o2");
             Add(r, r.world.CreateObject("o1"), "A")->Then(Moment::Frame, [o2](Recorder& a) { a.GetWorld().Destroy(o2); });
             Add(r, o2, "B");
             r.Step(2);
         },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "A.Frame", "B.Frame",
          "A.Late", "B.Late", "B.Disabled", "B.Destroyed", "#2", "A.Frame", "A.Late"}},

        {"OnFrame activates another object: its first frame is the next frame",
         [](Rig& r) {
             SceneObject* o2 = r.world.CreateObject("o2");
             o2->SetActive(false);
             // B was added to an inactive object, so this call is also what creates it. It then
             // waits for the next frame, like a component added in mid-frame.
             Add(r, r.world.CreateObject("o1"), "A")->Then(Moment::Frame, [o2](Recorder&) { o2->SetActive(true); });
             Add(r, o2, "B");
             r.Step(2);
         },
         {"A.Created", "A.Enabled", "#1", "A.FirstFrame", "A.Frame", "B.Created", "B.Enabled", "A.Late", "#2",
          "B.FirstFrame", "A.Frame", "B.Frame", "A.Late", "B.Late"}},

        {"OnFrame deactivates another object: no late update for it",
         [](Rig& r) {
             SceneObject* o2 = r.world.CreateObject("o2");
             // Unlike a destroy, deactivation takes effect at once: B has had its first frame but
             // loses its Frame in this same walk, and then its Late.
             Add(r, r.world.CreateObject("o1"), "A")->Then(Moment::Frame, [o2](Recorder&) { o2->SetActive(false); });
             Add(r, o2, "B");
             r.Step();
         },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "A.Frame", "B.Disabled",
          "A.Late"}},

        // The walk reads which components run eight at a time: one enabled again by an
        // earlier one's frame runs in the same walk, near it or many components on.
        {"OnFrame enables a later component again: it runs in the same walk",
         [](Rig& r) { EnableLaterDuringFrame(r, 0); },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "B.Disabled", "#2",
          "A.Frame", "B.Enabled", "B.Frame", "A.Late", "B.Late"}},
        {"the same with twenty objects between them",
         [](Rig& r) { EnableLaterDuringFrame(r, 20); },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "B.Disabled", "#2",
          "A.Frame", "B.Enabled", "B.Frame", "A.Late", "B.Late"}},

        {"OnCreated adds another component",
         [](Rig& r) {
             SceneObject* o = r.world.CreateObject("o");
             o->SetActive(false);
             // Activation reaches A first, and its Created adds B to an object that is by now
             // active. B's Created and Enabled therefore run nested, ahead of A.Enabled, but A
             // keeps its earlier place in the frame walks.
             Add(r, o, "A")->Then(Moment::Created, [&r](Recorder& a) { a.Object()->AddComponent<Recorder>(r, "B"); });
             o->SetActive(true);
             r.Step();
         },
         {"A.Created", "B.Created", "B.Enabled", "A.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "A.Frame", "B.Frame",
          "A.Late", "B.Late"}},

        {"pause and focus reach enabled components only",
         [](Rig& r) {
             SceneObject* o = r.world.CreateObject("o");
             Add(r, o, "A");
             Add(r, o, "B", false);
             // Pause and focus are sent at once, without a step, so the log has no frame marks. B,
             // added disabled, gets Created and nothing more.
             r.world.SetPaused(true);
             r.world.SetFocused(false);
             r.world.SetFocused(true);
         },
         {"A.Created", "A.Enabled", "B.Created", "A.Pause(1)", "A.Focus(0)", "A.Focus(1)"}},

        {"physics steps come between first frame and frame updates",
         [](Rig& r) {
             // The rig switches physics off, so this case sets a step length of its own. No
             // physics step falls in frame 1; the first comes in frame 2, ahead of A.Frame.
             r.world.SetFixedDeltaTime(1.0 / 60.0);
             Add(r, r.world.CreateObject("o"), "A");
             r.Step(2);
         },
         {"A.Created", "A.Enabled", "#1", "A.FirstFrame", "A.Frame", "A.Late", "#2", "A.Physics", "A.Frame", "A.Late"}},

        {"a persistent object survives a single scene load",
         [](Rig& r) {
             r.perFrame = false;
             // The builder runs inside LoadScene, so C is created and enabled before the
             // listener's note and before "#2".
             r.world.RegisterScene("Level", [&r](World& w, Scene&) { Add(r, w.CreateObject("fresh"), "C"); });
             r.world.AddSceneLoadedListener([&r](Scene& s, LoadSceneMode mode) {
                 r.Note("loaded " + s.name + (mode == LoadSceneMode::Single ? " single" : " additive"));
             });
             SceneObject* keep = r.world.CreateObject("keep");
             r.world.CreateObject("keepChild", keep->GetTransform());
             Add(r, keep, "A");
             // Set on the root, this carries keepChild along as well, which the script checks
             // after the load.
             keep->SetPersistent();
             Add(r, r.world.CreateObject("old"), "B");
             r.Step();
             // The old scene's objects outlast this call: B is disabled and destroyed at the end
             // of the next step, after C has had its first frame.
             r.world.LoadScene("Level");
             r.Step();
             World& w = r.world;
             bool kept = w.FindAny("keep") && w.FindAny("keepChild") && w.FindAny("fresh") && !w.FindAny("old");
             r.Note(kept && keep->Persistent() && w.ActiveScene()->name == "Level" ? "kept, old gone" : "wrong");
         },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "C.Created", "C.Enabled",
          "loaded Level single", "#2", "C.FirstFrame", "B.Disabled", "B.Destroyed", "kept, old gone"}},

        // Fault mend: a child moved out of a dying tree is live again, never both
        // destroyed and left behind.
        {"a child moved out by its dying parent lives on",
         [](Rig& r) {
             r.perFrame = false;
             SceneObject* p = r.world.CreateObject("p");
             SceneObject* c = r.world.CreateObject("c", p->GetTransform());
             Add(r, c, "B");
             // The parent is disabled before its child, so c leaves while B is still enabled. B
             // therefore logs neither Disabled nor a second Enabled; it just goes on.
             Add(r, p, "A")->Then(Moment::Disabled, [c](Recorder&) { c->GetTransform()->SetParent(nullptr); });
             r.Step();
             r.world.Destroy(p);
             r.Step();
             r.Note(!c->DestroyPending() && r.world.FindAny("c") == c && !r.world.FindAny("p") ? "c lives" : "wrong");
             r.Step();
         },
         {"B.Created", "B.Enabled", "A.Created", "A.Enabled", "#1", "B.FirstFrame", "A.FirstFrame", "#2", "A.Disabled",
          "A.Destroyed", "c lives", "#3"}},

        {"a child already disabled and moved out is enabled again",
         [](Rig& r) {
             r.perFrame = false;
             SceneObject* p = r.world.CreateObject("p");
             SceneObject* a = r.world.CreateObject("a", p->GetTransform());
             SceneObject* b = r.world.CreateObject("b", p->GetTransform());
             Add(r, a, "A");
             // Here a is disabled before b, so moving it out has something to undo: A is enabled
             // again, and B alone goes on to Destroyed.
             Add(r, b, "B")->Then(Moment::Disabled, [a](Recorder&) { a->GetTransform()->SetParent(nullptr); });
             r.world.Destroy(p);
             r.Step();
             r.Note(r.world.FindAny("a") && !r.world.FindAny("b") ? "a lives" : "wrong");
         },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "A.Disabled",
          "B.Disabled", "A.Enabled", "B.Destroyed", "a lives"}},

        {"moved out after its destroyed moment: freed all the same",
         [](Rig& r) {
             r.perFrame = false;
             SceneObject* p = r.world.CreateObject("p");
             SceneObject* a = r.world.CreateObject("a", p->GetTransform());
             SceneObject* b = r.world.CreateObject("b", p->GetTransform());
             Add(r, a, "A");
             // One stage later than the case above: a has already had its Destroyed moment, so
             // leaving the tree can no longer save it.
             Add(r, b, "B")->Then(Moment::Destroyed, [a](Recorder&) { a->GetTransform()->SetParent(nullptr); });
             Handle<SceneObject> moved(a);
             r.world.Destroy(p);
             r.Step();
             r.Note(!moved && !r.world.FindAny("a") ? "a freed" : "wrong");
         },
         {"A.Created", "A.Enabled", "B.Created", "B.Enabled", "#1", "A.FirstFrame", "B.FirstFrame", "A.Disabled",
          "B.Disabled", "A.Destroyed", "B.Destroyed", "a freed"}},

        {"destroyed itself inside a dying tree, then moved out: destroyed all the same",
         [](Rig& r) {
             r.perFrame = false;
             SceneObject* p = r.world.CreateObject("p");
             SceneObject* c = r.world.CreateObject("c", p->GetTransform());
             Add(r, c, "B");
             r.world.Destroy(p);
             // c now has a destroy call of its own besides the one it falls under through p, so
             // leaving p does not release it.
             r.world.Destroy(c);
             c->GetTransform()->SetParent(nullptr);
             r.Step();
             r.Note(!r.world.FindAny("c") && r.world.ObjectCount() == 0 ? "both gone" : "wrong");
         },
         {"B.Created", "B.Enabled", "#1", "B.FirstFrame", "B.Disabled", "B.Destroyed", "both gone"}},

        {"moved out between the destroy call and the frame's end: never destroyed",
         [](Rig& r) {
             r.perFrame = false;
             SceneObject* p = r.world.CreateObject("p");
             SceneObject* c = r.world.CreateObject("c", p->GetTransform());
             Add(r, c, "B");
             r.world.Destroy(p);
             // c was dying only as part of p's tree; once outside it nothing marks it, and it
             // skips even Disabled.
             c->GetTransform()->SetParent(nullptr);
             r.Step();
             r.Note(!c->DestroyPending() && r.world.FindAny("c") ? "c lives" : "wrong");
         },
         {"B.Created", "B.Enabled", "#1", "B.FirstFrame", "c lives"}},
    };
}

// Safe form: a tree far deeper than any template may be is walked without
// recursion: world matrices, activation, destroy.
TEST(Lifecycle, DeepTreesNeedNoStack) {
    World world;
    SceneObject* root = world.CreateObject("root");
    Transform* t = root->GetTransform();
    for (int i = 0; i < 10000; ++i) {
        // Each new object becomes the parent of the next, giving a single chain 10,000 levels
        // deep.
        t = world.CreateObject("n", t)->GetTransform();
        t->localPosition = {1, 0, 0};
    }
    // Every level adds 1 to x, so the deepest object ends at 10,000, a value a float holds
    // exactly.
    EXPECT_FLOAT_EQ(t->Position().x, 10000.0f);
    EXPECT_EQ(t->LossyScale(), glm::vec3(1));
    root->SetActive(false);
    root->SetActive(true);
    // Destroying the root must take the whole chain; the count of 0 after the step shows that no
    // level was left behind.
    world.Destroy(root);
    world.Step();
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST(Lifecycle, MomentOrders) {
    for (const LifecycleCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps logs and frame numbers apart. The log is compared while the
        // rig is still alive, so the moments of its teardown are not part of the expected lists.
        Rig rig;
        c.run(rig);
        EXPECT_EQ(rig.log, c.expected);
    }
}

}  // namespace
}  // namespace lumo::engine
