/*
 * Exercises the process-wide messenger, its per-object counterpart, the event table beneath them
 * and their use from Lua. Most tests register methods of a recorder, dispatch, and compare the
 * strings it collected, so both the choice of listeners and their order are checked. The
 * messenger's table, permanent types and helper are static, so the fixture resets them before a
 * test and empties the table afterwards. The script fixture adds a Lua state on top, which it
 * closes before that final clearing. The table test works on a local table and compares it with a
 * std::map.
 */
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/EngineClasses.h"
#include "engine/lua/LuaState.h"
#include "messaging/Lumo_Messenger.h"
#include "messaging/Lumo_MessengerBehaviour.h"
#include "messaging/MessagingApi.h"

namespace lumo {
namespace {

using engine::Listener;
using engine::LogCapture;

// C++ listeners that write what they were called with.
struct Recorder {
    // Entries are appended in call order, so comparing the whole vector checks the order as well
    // as the number of calls.
    std::vector<std::string> calls;
    void F() { calls.push_back("f"); }
    void G() { calls.push_back("g"); }
    void H(int v) { calls.push_back("h" + std::to_string(v)); }
    void K(int v, std::string s) { calls.push_back("k" + std::to_string(v) + s); }
    // The float is reduced to whether it exceeds 1, which avoids depending on how a float is
    // printed. The arguments 4, 2.5 and true give "3:" + "4" + "1" + "y", that is "3:41y".
    void Three(int a, float b, bool c) { calls.push_back("3:" + std::to_string(a) + std::to_string(b > 1) + (c ? "y" : "n")); }
};

class MessengerTest : public ::testing::Test {
protected:
    // The state is static and outlives a test, so it is reset here and not by construction. The
    // sequence test also calls this between its rows.
    void SetUp() override {
        Lumo_Messenger::eventTable.Clear();
        Lumo_Messenger::permanentMessages.clear();
        Lumo_Messenger::messengerHelper.Reset();
    }
    // The listeners hold pointers to rec and to objects local to a test. The static table has to
    // let go of them before the fixture's members are destroyed.
    void TearDown() override { Lumo_Messenger::eventTable.Clear(); }

    engine::World world;
    Recorder rec;
};

// Runs a few operations, written "+a f" (add f to a), "-a f" (remove), "!a" or
// "!a 5" or "!a 5 x" (broadcast with those arguments), "?a" (has a listener: notes
// "yes"/"no"), "~a" (the adding check alone). f and g take nothing, h an int, k an
// int and a string. Stops at the first exception and answers its message.
template <class Broadcaster>
std::string RunOps(Broadcaster& b, Recorder& rec, const std::string& script) {
    std::istringstream ops(script);
    std::string op;
    try {
        // Operations are separated by semicolons, and the stream extraction below skips the space
        // after each one.
        while (std::getline(ops, op, ';')) {
            std::istringstream in(op);
            // Words that are absent stay empty, and that selects the form of the broadcast: "!a"
            // has no argument, "!a 5" an int, "!a 5 x" an int and a string.
            std::string verb, a1, a2;
            in >> verb >> a1 >> a2;
            char kind = verb[0];
            // The first character is the operation and the rest is the event type. An operation
            // must not be blank: substr(1) on an empty verb throws, and the text of that exception
            // would be returned like a refusal by the messenger.
            std::string type = verb.substr(1);
            if (kind == '+' || kind == '-') {
                // A generic lambda, because listeners of different signatures are different types.
                // It passes the listener on unchanged, so adding and removing use the same object
                // and function.
                auto apply = [&](auto listener) {
                    if (kind == '+') b.AddListener(type, listener);
                    else b.RemoveListener(type, listener);
                };
                if (a1 == "f") apply(Listener<>::Of<&Recorder::F>(&rec));
                if (a1 == "g") apply(Listener<>::Of<&Recorder::G>(&rec));
                if (a1 == "h") apply(Listener<int>::Of<&Recorder::H>(&rec));
                if (a1 == "k") apply(Listener<int, std::string>::Of<&Recorder::K>(&rec));
            } else if (kind == '!') {
                // The template keyword is needed because b has a dependent type. The argument
                // types are spelled out so that they match the listener's signature and are not
                // deduced from the values.
                if (a1.empty()) b.template DispatchEvent<>(type);
                else if (a2.empty()) b.template DispatchEvent<int>(type, std::stoi(a1));
                else b.template DispatchEvent<int, std::string>(type, std::stoi(a1), a2);
            } else if (kind == '?') {
                rec.calls.push_back(b.HasEventListener(type) ? "yes" : "no");
            } else if (kind == '~') {
                // Compiled for the static messenger alone. With the per-object broadcaster this
                // operation does nothing.
                if constexpr (std::is_same_v<Broadcaster, Lumo_Messenger>) b.OnListenerAdding(type, engine::CallbackTypeOf<>());
            }
        }
    } catch (const std::exception& e) {
        // Calls noted before the exception stay in rec, and the operations after it do not run.
        return e.what();
    }
    // An empty answer means that nothing was thrown, which is how the error field of a Sequence
    // says the same.
    return "";
}

struct Sequence {
    const char* name;
    const char* script;
    // What the recorder must hold at the end, including the "yes" and "no" notes, in order.
    std::vector<std::string> calls;
    const char* error;  // the exception's message, "" for none
};

// The rows separate a type that has no entry from an entry whose callback is null. For the first,
// broadcasting and removing pass silently. For the second, which "~a" leaves behind,
// HasEventListener answers yes while both broadcast and remove throw. Removal searches from the
// end: f, g, f without the last f leaves f, g.
const std::vector<Sequence> kSequences = {
    {"unused type", "!a; -a f; ?a", {"no"}, ""},
    {"added twice, called twice", "+a f; +a f; !a", {"f", "f"}, ""},
    {"order of adding", "+a g; +a f; !a", {"g", "f"}, ""},
    {"remove takes the last equal one", "+a f; +a g; +a f; -a f; !a", {"f", "g"}, ""},
    {"remove of one never added", "+a f; -a g; !a", {"f"}, ""},
    {"the last removed takes the type", "+a f; -a f; ?a; !a", {"no"}, ""},
    {"typed broadcast", "+a h; +b k; !a 5; !b 2 x", {"h5", "k2x"}, ""},
    {"types apart", "+a f; +b h; !a; !b 1", {"f", "h1"}, ""},
    {"0 then 1 argument",
     "+a f; +a h",
     {},
     "Attempting to add listener with inconsistent signature for event type a. Current listeners have type Callback "
     "and listener being added has type Callback<int>"},
    {"1 then 2 arguments",
     "+a h; +a k",
     {},
     "Attempting to add listener with inconsistent signature for event type a. Current listeners have type Callback<int> "
     "and listener being added has type Callback<int, string>"},
    {"remove of another signature",
     "+a h; -a f",
     {},
     "Attempting to remove listener with inconsistent signature for event type a. Current listeners have type "
     "Callback<int> and listener being removed has type Callback"},
    {"wrong arity broadcast", "+a f; !a 5", {}, "Broadcasting message \"a\" but listeners have a different signature than the broadcaster."},
    {"wrong argument types", "+a h; !a 5 x", {}, "Broadcasting message \"a\" but listeners have a different signature than the broadcaster."},
    {"an entry left empty by the adding check",
     "~a; ?a; -a f",
     {"yes"},
     "Attempting to remove listener with for event type \"a\" but current listener is null."},
    {"broadcast to an empty entry", "~a; !a", {}, "Broadcasting message \"a\" but listeners have a different signature than the broadcaster."},
};

TEST_F(MessengerTest, SequencesOfAddRemoveAndDispatch) {
    for (const Sequence& s : kSequences) {
        // Every row uses type "a" in the same static table, so without this reset one row's
        // listeners and signature would carry over to the next.
        SetUp();
        rec.calls.clear();
        // Lets RunOps call the static members with the same object syntax as the per-object
        // broadcaster. The table behind it is still the shared one.
        Lumo_Messenger messenger;
        EXPECT_EQ(RunOps(messenger, rec, s.script), s.error) << s.name;
        EXPECT_EQ(rec.calls, s.calls) << s.name;
    }
}

TEST_F(MessengerTest, ExceptionKinds) {
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::F>(&rec));
    // The type was fixed as parameterless by the first listener, so adding or removing one that
    // takes an int is refused, and so is a broadcast with an int.
    EXPECT_THROW(Lumo_Messenger::AddListener("a", Listener<int>::Of<&Recorder::H>(&rec)), ListenerException);
    EXPECT_THROW(Lumo_Messenger::RemoveListener("a", Listener<int>::Of<&Recorder::H>(&rec)), ListenerException);
    EXPECT_THROW(Lumo_Messenger::DispatchEvent<int>("a", 1), BroadcastException);
    // The function returns the exception and does not throw it, so the message can be read
    // directly.
    EXPECT_EQ(Lumo_Messenger::CreateBroadcastSignatureException("z").Message(),
              "Broadcasting message \"z\" but listeners have a different signature than the broadcaster.");
    // The refused calls left the one listener in place.
    Lumo_Messenger::DispatchEvent("a");
    // A single "f" shows that the refused add, remove and broadcast neither changed the list nor
    // called the listener.
    EXPECT_EQ(rec.calls, std::vector<std::string>{"f"});
}

TEST_F(MessengerTest, PerObjectBroadcasterHasTheSameRulesAndItsOwnMessages) {
    auto* b = world.CreateObject("o")->AddComponent<Lumo_MessengerBehaviour>();
    // Adding f, f, g and removing f takes out the second f, so the broadcast gives f, then g.
    EXPECT_EQ(RunOps(*b, rec, "+a f; +a f; +a g; -a f; !a; ?a"), "");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"f", "g", "yes"}));
    EXPECT_FALSE(Lumo_Messenger::HasEventListener("a")) << "a table of its own";
    // Plain exceptions: the add message as the messenger's, the broadcast message the event type alone.
    try {
        // Type "a" still holds f and g from the run above, so an int listener conflicts with it.
        // The handler for the specific type stands first because the first matching handler is
        // taken. Placed after std::exception it could never report the wrong kind.
        b->AddListener("a", Listener<int>::Of<&Recorder::H>(&rec));
        ADD_FAILURE();
    } catch (const ListenerException&) {
        ADD_FAILURE() << "a plain exception";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("listener being added has type Callback<int>"), std::string::npos);
    }
    try {
        // Explicit types turn "x" into a std::string. Left to deduction it would be a character
        // pointer.
        b->DispatchEvent<int, std::string>("a", 1, "x");
        ADD_FAILURE();
    } catch (const BroadcastException&) {
        ADD_FAILURE() << "a plain exception";
    } catch (const std::exception& e) {
        // The whole message is the event type, unlike the full sentence that the static messenger
        // gives.
        EXPECT_STREQ(e.what(), "a");
    }
    b->AddListener("c", Listener<int, float, bool>::Of<&Recorder::Three>(&rec));
    b->DispatchEvent<int, float, bool>("c", 4, 2.5f, true);
    EXPECT_EQ(rec.calls.back(), "3:41y");
    // Clears the listeners of "a" and "c" together, so the "d" added below is the one type left
    // when the object is destroyed.
    b->RemoveAllListeners();
    EXPECT_FALSE(b->HasEventListener("c"));
    // Destroying the component empties its table.
    b->AddListener("d", Listener<>::Of<&Recorder::F>(&rec));
    // The pointer b must not be used after the object has been destroyed.
    world.Destroy(b->Object());
    world.Step();
}

TEST_F(MessengerTest, ListenersChangingTheListMidBroadcastDoNotChangeIt) {
    struct Changer {
        Recorder* rec;
        // Runs as the first listener of the broadcast that it alters. None of its changes may
        // affect the calls still to come in that broadcast.
        void First() {
            rec->calls.push_back("first");
            // Adds g, takes itself and the next one out, and empties the whole table.
            Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::G>(rec));
            Lumo_Messenger::RemoveListener("a", Listener<>::Of<&Changer::First>(this));
            Lumo_Messenger::RemoveListener("a", Listener<>::Of<&Recorder::F>(rec));
            // Type "a" is not marked permanent, so this removes its entry while the broadcast for
            // it is still running.
            Lumo_Messenger::Cleanup();
        }
    } changer{&rec};
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Changer::First>(&changer));
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::F>(&rec));
    Lumo_Messenger::DispatchEvent("a");
    // f is called although First had already removed it, and g is not called although First had
    // added it.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"first", "f"})) << "the list as it stood";
    // The end of the broadcast must not put the old list back into the table.
    EXPECT_FALSE(Lumo_Messenger::HasEventListener("a"));
    rec.calls.clear();
    // Adding to the type again starts a new list, so neither First nor f comes back with it.
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::G>(&rec));
    Lumo_Messenger::DispatchEvent("a");
    EXPECT_EQ(rec.calls, std::vector<std::string>{"g"});
}

TEST_F(MessengerTest, AThrowingListenerStopsTheRestAndReachesTheBroadcaster) {
    struct Thrower {
        void Throw() { throw std::runtime_error("listener broke"); }
    } thrower;
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::F>(&rec));
    // Stands between f and g, so the result shows both sides: f has run before the throw and g is
    // not reached after it.
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Thrower::Throw>(&thrower));
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::G>(&rec));
    try {
        Lumo_Messenger::DispatchEvent("a");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The original exception type and text arrive unchanged. Nothing wraps them in a messenger
        // exception.
        EXPECT_STREQ(e.what(), "listener broke");
    }
    EXPECT_EQ(rec.calls, std::vector<std::string>{"f"});
}

// A free function has no object through which to reach the test's vector, so it writes through
// this pointer. It must point to a live vector while listeners of HeardFree or Counter are
// dispatched.
std::vector<std::string>* g_heard = nullptr;
void HeardFree(int v) { g_heard->push_back("free" + std::to_string(v)); }

TEST_F(MessengerTest, ListenersOfOneFunctionKeepTheirOrderAmongOthers) {
    // A list calls consecutive listeners of one function together: the order, a
    // listener added twice, a throw in the middle and a list changed around them hold.
    struct Counter {
        std::string name;
        // Set for d alone, which makes d throw where the others record a call.
        bool fail = false;
        void Hit(int v) {
            if (fail) throw std::runtime_error(name + " broke");
            g_heard->push_back(name + std::to_string(v));
        }
    } a{"a"}, b{"b"}, c{"c"}, d{"d", true}, e{"e"};
    std::vector<std::string> heard;
    g_heard = &heard;
    int owner = 0;
    // The address of owner serves as identity and its value is never read. The listener is kept in
    // a variable because the last case has to remove the very one that was added.
    auto fn = Listener<int>::Of(&owner, &owner, [&heard](const int& v) { heard.push_back("fn" + std::to_string(v)); });
    // The order added is a, b, free, c, b, fn, d, e. The Hit listeners thus form three stretches,
    // a b, c b and d e, parted by a free function and a function object.
    Lumo_Messenger::AddListener("n", Listener<int>::Of<&Counter::Hit>(&a));
    Lumo_Messenger::AddListener("n", Listener<int>::Of<&Counter::Hit>(&b));
    Lumo_Messenger::AddListener("n", Listener<int>::Of<&HeardFree>());
    Lumo_Messenger::AddListener("n", Listener<int>::Of<&Counter::Hit>(&c));
    Lumo_Messenger::AddListener("n", Listener<int>::Of<&Counter::Hit>(&b));
    Lumo_Messenger::AddListener("n", fn);
    Lumo_Messenger::AddListener("n", Listener<int>::Of<&Counter::Hit>(&d));
    Lumo_Messenger::AddListener("n", Listener<int>::Of<&Counter::Hit>(&e));
    // The throw comes from the first of a stretch of two, d before e. The list itself is left as
    // it was, so the cases below go on from all eight listeners.
    EXPECT_THROW(Lumo_Messenger::DispatchEvent<int>("n", 1), std::runtime_error);
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "free1", "c1", "b1", "fn1"})) << "d stops e";

    struct Case {
        std::function<void()> change;
        std::vector<std::string> heard;
    };
    // The cases build on one another. Without d the order is a b free c b fn e, without free it is
    // a b c b fn e, without the later b it is a b c fn e, and without fn it is a b c e.
    const Case cases[] = {
        {[&] { Lumo_Messenger::RemoveListener("n", Listener<int>::Of<&Counter::Hit>(&d)); },
         {"a2", "b2", "free2", "c2", "b2", "fn2", "e2"}},
        {[&] { Lumo_Messenger::RemoveListener("n", Listener<int>::Of<&HeardFree>()); },  // a, b, c, b of one stretch now
         {"a3", "b3", "c3", "b3", "fn3", "e3"}},
        {[&] { Lumo_Messenger::RemoveListener("n", Listener<int>::Of<&Counter::Hit>(&b)); },  // the later b
         {"a4", "b4", "c4", "fn4", "e4"}},
        {[&] { Lumo_Messenger::RemoveListener("n", fn); }, {"a5", "b5", "c5", "e5"}},
    };
    // Starts at 2 because the broadcast that threw used 1. The number is part of every recorded
    // string, so a call from another round would not match.
    int round = 2;
    for (const Case& k : cases) {
        heard.clear();
        k.change();
        Lumo_Messenger::DispatchEvent<int>("n", round++);
        EXPECT_EQ(heard, k.heard);
    }
    // The vector is local to this test, so the pointer must not outlive it.
    g_heard = nullptr;
}

TEST(EventTableTest, FindsWhatItHoldsThroughAddsAndErasesOfManyNames) {
    // Names of every length up to 40, long ones that differ only before their last
    // 16 bytes, bytes of any value; against a std::map, after each step.
    std::vector<std::string> names = {"", std::string("a\0b", 3), std::string("a\0c", 3)};
    // For n = 3 this adds "xxx" and "xxy", which differ in the last byte alone. From n = 18 on
    // there is also a name starting with z that shares at least its last 17 bytes with the name
    // made of x alone, so a comparison limited to the end would confuse the two.
    for (size_t n = 1; n <= 40; ++n) {
        names.push_back(std::string(n, 'x'));
        names.push_back(std::string(n - 1, 'x') + 'y');
        if (n > 17) names.push_back(std::string(n, 'x').replace(0, 1, "z"));
    }
    for (int i = 0; i < 100; ++i) names.push_back("event" + std::to_string(i));
    EventTable table;
    // The model: the number of listeners expected under each name. A name without an entry here
    // must have none in the table either.
    std::map<std::string, int> expected;
    // Looks up every name, including those that should be missing, so a lookup that finds a wrong
    // entry fails as well. A failing ASSERT leaves this lambda but not the test, so the remaining
    // steps still run.
    auto check = [&](const char* step) {
        ASSERT_EQ(table.Size(), expected.size()) << step;
        for (const std::string& name : names) {
            const EventTable::Entry* e = table.Find(name);
            auto it = expected.find(name);
            // The length is printed beside the name because some names are empty or contain zero
            // bytes.
            ASSERT_EQ(e != nullptr, it != expected.end()) << step << " " << name.size() << " '" << name << "'";
            if (e) {
                EXPECT_EQ(static_cast<int>(e->callback->Count()), it->second) << step << " '" << name << "'";
            }
        }
    };
    // The count of listeners tells the entries apart.
    auto add = [&](const std::string& name) {
        // A new entry comes with a null callback, which is filled on first use. Later adds to the
        // same name extend the existing one.
        auto& cb = table.FindOrAdd(name).callback;
        if (!cb) cb = std::make_unique<engine::Callback<>>();
        // The cast holds because this lambda is the one place that fills the callbacks, and it
        // always makes a parameterless one. The listener is only counted, as nothing here
        // dispatches.
        static_cast<engine::Callback<>&>(*cb).Add(Listener<>::Of<&Lumo_Messenger::Cleanup>());
        ++expected[name];
    };
    // A fixed seed gives the same sequence on every run, so a failing step can be repeated.
    uint32_t seed = 12345;
    // The comma expression stores the new seed and then returns it without its low 8 bits, which
    // repeat with short periods in a generator modulo a power of two. Unsigned overflow wraps, so
    // the arithmetic is well defined.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
    for (int step = 0; step < 600; ++step) {
        const std::string& name = names[next() % names.size()];
        // About one step in three erases, often a name that is not held. The table must then
        // answer false, just as the map reports 0 erased.
        if (next() % 3 == 0) {
            EXPECT_EQ(table.Erase(name), expected.erase(name) == 1);
        } else {
            add(name);
        }
        check("step");
    }
    // Removes many entries in one pass: "x" with length 1 goes, "xx" stays, and the empty name
    // counts as even. The check that follows shows that the survivors can still be found.
    table.EraseIf([](const EventTable::Entry& e) { return e.type.size() % 2 == 1; });
    std::erase_if(expected, [](const auto& kv) { return kv.first.size() % 2 == 1; });
    check("odd lengths gone");
    // Walks the table itself, which would also reveal a leftover entry that Find no longer
    // reaches.
    for (const auto& e : table) EXPECT_EQ(e.type.size() % 2, 0u);
    table.Clear();
    expected.clear();
    check("cleared");
    // A cleared table must accept new names again, and the check also confirms that none of the
    // old ones return.
    add("again");
    check("after clearing");
}

TEST_F(MessengerTest, ListenersCompareByObjectAndFunction) {
    Recorder other;
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::F>(&rec));
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::F>(&other));
    // g was never added for rec, so this must remove nothing. The next line must then take the
    // entry of other and leave the equal function on rec.
    Lumo_Messenger::RemoveListener("a", Listener<>::Of<&Recorder::G>(&rec));   // same object, other function
    Lumo_Messenger::RemoveListener("a", Listener<>::Of<&Recorder::F>(&other));  // same function, other object
    Lumo_Messenger::DispatchEvent("a");
    EXPECT_EQ(rec.calls, std::vector<std::string>{"f"});
    EXPECT_TRUE(other.calls.empty());
}

TEST_F(MessengerTest, CleanupKeepsPermanentTypesAndTheHelperRunsItWhenDisabled) {
    Lumo_Messenger::AddListener("keep", Listener<>::Of<&Recorder::F>(&rec));
    Lumo_Messenger::AddListener("drop", Listener<int>::Of<&Recorder::H>(&rec));
    Lumo_Messenger::AddListener("keep2", Listener<>::Of<&Recorder::G>(&rec));
    Lumo_Messenger::MarkAsPermanent("keep");
    Lumo_Messenger::MarkAsPermanent("keep2");
    // Differs from "keep" in case, so it protects nothing that was added here. It still counts
    // towards the three permanent types, which Cleanup leaves in their list.
    Lumo_Messenger::MarkAsPermanent("Keep");  // exact comparison
    Lumo_Messenger::Cleanup();
    EXPECT_TRUE(Lumo_Messenger::HasEventListener("keep"));
    EXPECT_TRUE(Lumo_Messenger::HasEventListener("keep2"));
    EXPECT_FALSE(Lumo_Messenger::HasEventListener("drop"));
    EXPECT_EQ(Lumo_Messenger::permanentMessages.size(), 3u);

    // The helper: made with the state, named, kept across scene loads; disabling it cleans up.
    MessengerHelper* helper = Lumo_Messenger::messengerHelper.Get();
    // The raw pointer is used again after the scene load, so the check that follows the load
    // guards it a second time.
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->Object()->Name(), "MessengerHelper");
    world.RegisterScene("Next", nullptr);
    world.LoadScene("Next");
    world.Step();
    ASSERT_TRUE(Lumo_Messenger::messengerHelper);
    // "keep" loses its protection here, so its disappearance after SetEnabled(false) shows that
    // disabling the helper ran a cleanup of its own.
    Lumo_Messenger::permanentMessages = {"keep2"};
    helper->SetEnabled(false);
    EXPECT_FALSE(Lumo_Messenger::HasEventListener("keep"));
    EXPECT_TRUE(Lumo_Messenger::HasEventListener("keep2"));
}

TEST_F(MessengerTest, PrintEventTableWritesOneLinePerEventType) {
    Lumo_Messenger::AddListener("a", Listener<>::Of<&Recorder::F>(&rec));
    Lumo_Messenger::AddListener("b", Listener<int, std::string>::Of<&Recorder::K>(&rec));
    // Leaves an entry with no callback, which is printed with its name and an empty signature.
    Lumo_Messenger::OnListenerAdding("c", engine::CallbackTypeOf<>());
    // Capture starts after the listeners have been added, so the comparison covers what the
    // printing itself logs.
    LogCapture log;
    Lumo_Messenger::PrintEventTable();
    EXPECT_EQ(log.Lines(engine::LogLevel::Log),
              (std::vector<std::string>{"\t\t\t=== MESSENGER PrintEventTable ===", "\t\t\ta\t\tCallback",
                                        "\t\t\tb\t\tCallback<int, string>", "\t\t\tc\t\t", "\n"}));
}

// ---- scripts

class MessengerScriptTest : public MessengerTest {
protected:
    // The classes must be declared before BindClasses reads the registry, otherwise the scripts
    // would not find the messenger.
    void SetUp() override {
        MessengerTest::SetUp();
        engine::DeclareEngineClasses();
        DeclareMessagingApi();
        lua = std::make_unique<engine::LuaState>();
        lua->BindClasses(engine::ClassRegistry::Global());
    }
    // The Lua state closes first, while the table and the world still exist, and the base class
    // then clears what is left.
    void TearDown() override {
        lua.reset();
        MessengerTest::TearDown();
    }
    // Lua drops the leading "=" from a chunk name, so error positions read "test:5:" and not as a
    // quoted piece of the source.
    bool Do(const std::string& code) { return lua->DoString(code, "=test"); }
    // Reads strings and numbers as text. For any other value it gives the type name, "nil" or
    // "boolean", which is why the scripts wrap booleans in tostring.
    std::string Global(const char* name) {
        lua_State* L = lua->L();
        lua_getglobal(L, name);
        // The text is copied into a std::string before the pop, because Lua's pointer is
        // guaranteed only while the value is on the stack.
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_pop(L, 1);
        return s;
    }

    std::unique_ptr<engine::LuaState> lua;
};

TEST_F(MessengerScriptTest, ScriptsUseTheParameterlessForms) {
    // Adding f, f, g and removing f leaves f, g, so the dispatch logs "fg". Type "a" is permanent
    // and survives the cleanup, and calling its table entry directly logs "fg" once more. Both f
    // and g are kept in locals because removal needs the same function value that was added.
    ASSERT_TRUE(Do("log = ''\n"
                   "local function f() log = log .. 'f' end\n"
                   "local function g() log = log .. 'g' end\n"
                   "Lumo_Messenger.AddListener('a', f)\n"
                   "Lumo_Messenger.AddListener('a', f)\n"
                   "Lumo_Messenger.AddListener('a', g)\n"
                   "Lumo_Messenger.RemoveListener('a', f)\n"
                   "Lumo_Messenger.DispatchEvent('a')\n"
                   "Lumo_Messenger.AddListener('b', function() end)\n"
                   "Lumo_Messenger.MarkAsPermanent('a')\n"
                   "Lumo_Messenger.Cleanup()\n"
                   "has = tostring(Lumo_Messenger.HasEventListener('a')) .. tostring(Lumo_Messenger.HasEventListener('b'))\n"
                   "perm = Lumo_Messenger.permanentMessages[1]\n"
                   "Lumo_Messenger.eventTable.a()\n"
                   "bex = Lumo_Messenger.CreateBroadcastSignatureException('q').Message\n"));
    EXPECT_EQ(Global("log"), "fgfg") << "f added twice, removed once";
    EXPECT_EQ(Global("has"), "truefalse");
    EXPECT_EQ(Global("perm"), "a");
    EXPECT_EQ(Global("bex"), "Broadcasting message \"q\" but listeners have a different signature than the broadcaster.");
}

TEST_F(MessengerScriptTest, RefusalsAndListenerErrorsReachScriptsAsErrors) {
    // The int signature comes from C++, so the parameterless add and dispatch that the script
    // tries next must both be refused.
    Lumo_Messenger::AddListener("typed", Listener<int>::Of<&Recorder::H>(&rec));
    ASSERT_TRUE(Do("local ok, e = pcall(Lumo_Messenger.AddListener, 'typed', function() end)\n"
                   "addError = e\n"
                   "ok, e = pcall(Lumo_Messenger.DispatchEvent, 'typed')\n"
                   "dispatchError = e\n"
                   "Lumo_Messenger.AddListener('bad', function() error('listener broke') end)\n"
                   "ok, e = pcall(Lumo_Messenger.DispatchEvent, 'bad')\n"
                   "listenerError = e\n"
                   "ok, e = pcall(Lumo_Messenger.AddListener, 'x', 5)\n"
                   "argError = e\n"));
    EXPECT_EQ(Global("addError"),
              "Attempting to add listener with inconsistent signature for event type typed. Current listeners have type "
              "Callback<int> and listener being added has type Callback");
    EXPECT_EQ(Global("dispatchError"),
              "Broadcasting message \"typed\" but listeners have a different signature than the broadcaster.");
    // The position is the fifth line of the chunk, where the failing function is defined, and not
    // the line of the dispatch.
    EXPECT_EQ(Global("listenerError"), "test:5: listener broke");
    // Searches for a part of the message, so the wording around it may vary.
    EXPECT_NE(Global("argError").find("function expected"), std::string::npos) << Global("argError");
    // From C++ the Lua error leaves DispatchEvent as that error.
    try {
        // The listener that failed under pcall is still registered, so the same dispatch from C++
        // reaches it again.
        Lumo_Messenger::DispatchEvent("bad");
        ADD_FAILURE();
    } catch (const engine::LuaListenerError& e) {
        EXPECT_STREQ(e.what(), "test:5: listener broke");
    }
}

TEST_F(MessengerScriptTest, APerObjectBroadcasterFromScripts) {
    auto* b = world.CreateObject("o")->AddComponent<Lumo_MessengerBehaviour>();
    lua_State* L = lua->L();
    // Pushes the component and stores it as the global "obj", through which the scripts call its
    // methods.
    engine::Push(L, b);
    lua_setglobal(L, "obj");
    // The count reaches 2: one call from the dispatch to "hit" and one from calling the table
    // entry after f was added again. The dispatch to "nobody" has no listener and passes without
    // an error.
    ASSERT_TRUE(Do("n = 0\n"
                   "local function f() n = n + 1 end\n"
                   "obj:AddListener('hit', f)\n"
                   "obj:DispatchEvent('hit')\n"
                   "obj:DispatchEvent('nobody')\n"
                   "has = tostring(obj:HasEventListener('hit'))\n"
                   "obj:RemoveListener('hit', f)\n"
                   "has = has .. tostring(obj:HasEventListener('hit'))\n"
                   "obj:AddListener('hit', f)\n"
                   "obj.eventTable_Lumo.hit()\n"));
    EXPECT_EQ(Global("n"), "2");
    EXPECT_EQ(Global("has"), "truefalse");
    b->AddListener("typed", Listener<int>::Of<&Recorder::H>(&rec));
    // pcall takes a plain function, so obj is passed by hand as the self argument that the colon
    // syntax would supply.
    ASSERT_TRUE(Do("ok, dispatchError = pcall(obj.DispatchEvent, obj, 'typed')"));
    EXPECT_EQ(Global("dispatchError"), "typed");
}

TEST_F(MessengerScriptTest, AClosedStateLeavesBothBroadcasters) {
    auto* b = world.CreateObject("o")->AddComponent<Lumo_MessengerBehaviour>();
    lua_State* L = lua->L();
    engine::Push(L, b);
    lua_setglobal(L, "obj");
    // This type holds a C++ listener and a Lua one side by side. Closing the state must take out
    // the second and leave the first.
    Lumo_Messenger::AddListener("mixed", Listener<>::Of<&Recorder::F>(&rec));
    Lumo_Messenger::MarkAsPermanent("lua");
    ASSERT_TRUE(Do("local function f() end\n"
                   "Lumo_Messenger.AddListener('mixed', f)\n"
                   "Lumo_Messenger.AddListener('lua', f)\n"
                   "obj:AddListener('lua', f)\n"));
    // Disposed while both broadcasters still hold its functions. Checking afterwards shows that
    // closing the state removes them, with no call to Cleanup.
    lua->Dispose();
    EXPECT_FALSE(Lumo_Messenger::HasEventListener("lua")) << "a permanent type would call a dead state";
    EXPECT_FALSE(b->HasEventListener("lua"));
    // Would run a function of the closed state if the Lua listener were still in the list. The
    // single "f" shows that the C++ one remained.
    Lumo_Messenger::DispatchEvent("mixed");
    EXPECT_EQ(rec.calls, std::vector<std::string>{"f"});
    // A new state starts from a table without the old functions.
    lua = std::make_unique<engine::LuaState>();
    // Bindings belong to one state, so the new one has to be bound again before a script can name
    // the messenger.
    lua->BindClasses(engine::ClassRegistry::Global());
    // "lua" is still marked permanent from before, yet it accepts and calls a function from the
    // new state.
    ASSERT_TRUE(Do("Lumo_Messenger.AddListener('lua', function() hit = 'yes' end)\nLumo_Messenger.DispatchEvent('lua')"));
    EXPECT_EQ(Global("hit"), "yes");
}

}  // namespace
}  // namespace lumo
