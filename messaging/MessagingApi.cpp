/*
 * Binds both broadcasters to Lua in their zero-argument form. Functions that take a listener or
 * build a table work on the Lua stack themselves, while the rest are plain typed wrappers that
 * forward to the C++ methods. Both event tables reach scripts through PushTable, which builds a
 * new Lua table on each read. DeclareMessagingApi ties these functions to their script names and
 * descriptions.
 */
#include "messaging/MessagingApi.h"

#include <string>

#include "engine/lua/ClassDecl.h"
#include "messaging/Lumo_Messenger.h"
#include "messaging/Lumo_MessengerBehaviour.h"

namespace lumo {
namespace {

using engine::ClassDecl;
using engine::Declare;
using engine::Get;
using engine::Listener;
using engine::binder::Guarded;

// The type is checked before wrapping, so nil or a table at `idx` is an argument error and does
// not become a listener. The empty Listener<> also fixes the signature under which scripts add and
// remove.
Listener<> LuaListener(lua_State* L, int idx) {
    if (!lua_isfunction(L, idx)) engine::RaiseArgError(L, idx, "function");
    return Listener<>::Lua(L, idx);
}

// A table event type -> a function calling its listeners as they are now.
void PushTable(lua_State* L, const EventTable& table) {
    // The size counts entries that the loop skips too, so it is an upper bound that spares the
    // table from growing.
    lua_createtable(L, 0, static_cast<int>(table.Size()));
    for (const auto& e : table) {
        // Such an entry can come from OnListenerAdding called on its own, since only Combine fills
        // in the callback. Calling PushTo on it would go through a null pointer.
        if (!e.callback) continue;  // an entry without listeners
        // Pushed with its length, so an event type with a zero byte inside keeps its full name.
        lua_pushlstring(L, e.type.data(), e.type.size());
        e.callback->PushTo(L);
        // With the key and then the function on top, the table sits at -3. The call pops both,
        // which leaves the table on top for the next round and for the caller to return; this
        // counts on PushTo leaving exactly one value.
        lua_rawset(L, -3);
    }
}

int MessengerAddListener(lua_State* L) {
    return Guarded(L, [L] {
        // C++ does not fix the order in which the two arguments are evaluated, so when both are
        // bad either one may be reported.
        Lumo_Messenger::AddListener(Get<std::string>(L, 1), LuaListener(L, 2));
        return 0;
    });
}
int MessengerRemoveListener(lua_State* L) {
    return Guarded(L, [L] {
        // The listener is wrapped anew here, so removal has to recognise the Lua function inside
        // and not the wrapper that AddListener made.
        Lumo_Messenger::RemoveListener(Get<std::string>(L, 1), LuaListener(L, 2));
        return 0;
    });
}
// Without named argument types this is the zero-argument broadcast. An event type that C++
// registered with, say, <int, std::string> is therefore refused with BroadcastException when a
// script dispatches it.
void MessengerDispatchEvent(std::string eventType) { Lumo_Messenger::DispatchEvent(eventType); }
bool MessengerHasEventListener(std::string eventType) { return Lumo_Messenger::HasEventListener(eventType); }
// The second parameter is accepted but not read: whatever a script passes, the check is made for
// the zero-argument signature. When the event type is new, passing the check leaves an entry
// without a callback.
void MessengerOnListenerAdding(std::string eventType, engine::LuaRef) {
    Lumo_Messenger::OnListenerAdding(eventType, engine::CallbackTypeOf<>());
}
void MessengerOnListenerRemoving(std::string eventType, engine::LuaRef) {
    Lumo_Messenger::OnListenerRemoving(eventType, engine::CallbackTypeOf<>());
}
void MessengerOnListenerRemoved(std::string eventType) { Lumo_Messenger::OnListenerRemoved(eventType); }
void MessengerOnBroadcasting(std::string eventType) { Lumo_Messenger::OnBroadcasting(eventType); }
// Hands the exception over as a value; nothing is raised here.
BroadcastException MessengerBroadcastException(std::string eventType) {
    return Lumo_Messenger::CreateBroadcastSignatureException(eventType);
}
int MessengerEventTable(lua_State* L) {
    return Guarded(L, [L] {
        // Reads the static table without going through State(), so before the first use of the
        // messenger a script simply gets an empty table.
        PushTable(L, Lumo_Messenger::eventTable);
        return 1;
    });
}

// Called on an object, so self takes index 1 and the arguments sit one place later than in the
// app-wide form: the event type at 2, the function at 3.
int BehaviourAddListener(lua_State* L) {
    return Guarded(L, [L] {
        auto* self = engine::binder::Self<Lumo_MessengerBehaviour>(L);
        self->AddListener(Get<std::string>(L, 2), LuaListener(L, 3));
        return 0;
    });
}
int BehaviourRemoveListener(lua_State* L) {
    return Guarded(L, [L] {
        auto* self = engine::binder::Self<Lumo_MessengerBehaviour>(L);
        self->RemoveListener(Get<std::string>(L, 2), LuaListener(L, 3));
        return 0;
    });
}
void BehaviourDispatchEvent(Lumo_MessengerBehaviour* self, std::string eventType) { self->DispatchEvent(eventType); }
bool BehaviourHasEventListener(Lumo_MessengerBehaviour* self, std::string eventType) {
    return self->HasEventListener(eventType);
}
int BehaviourEventTable(lua_State* L) {
    return Guarded(L, [L] {
        // Self is resolved on each read, and the result is built from that object's table alone.
        PushTable(L, engine::binder::Self<Lumo_MessengerBehaviour>(L)->eventTable_Lumo);
        return 1;
    });
}

}  // namespace

void DeclareMessagingApi() {
    Declare<Lumo_Messenger>("Lumo_Messenger", "The app-wide broadcaster: listeners by event type, each type with one fixed signature.", [](ClassDecl<Lumo_Messenger>& d) {
        // The flag after the function pointer is true for functions that read no self and false
        // for the component's, which take it from index 1. It has to agree with the stack indexes
        // those functions use.
        d.Raw("AddListener", &MessengerAddListener, true,
                 "(eventType, fn): adds a listener; an event type keeps the signature it was first used with.",
                 {"string", "function"}, "")
            .Raw("RemoveListener", &MessengerRemoveListener, true, "(eventType, fn): removes that listener.",
                 {"string", "function"}, "")
            .Static<&MessengerDispatchEvent>("DispatchEvent", "Calls every listener of the event type (nobody listening is fine).")
            .Static<&MessengerHasEventListener>("HasEventListener", "Whether the event type has listeners.")
            .Static<&Lumo_Messenger::MarkAsPermanent>("MarkAsPermanent", "Keeps the event type through Cleanup.")
            .Static<&Lumo_Messenger::Cleanup>("Cleanup", "Removes every event type not marked permanent.")
            .Static<&Lumo_Messenger::PrintEventTable>("PrintEventTable", "Logs the event types and their listeners.")
            .Static<&MessengerOnListenerAdding>("OnListenerAdding", "The check made before adding a listener; raises ListenerException for another signature.")
            .Static<&MessengerOnListenerRemoving>("OnListenerRemoving", "The check made before removing; false when the type has no entry.")
            .Static<&MessengerOnListenerRemoved>("OnListenerRemoved", "Drops the entry of the type when no listener is left.")
            .Static<&MessengerOnBroadcasting>("OnBroadcasting", "Called before a broadcast; does nothing.")
            .Static<&MessengerBroadcastException>("CreateBroadcastSignatureException", "The exception a broadcast of the wrong signature raises.")
            .StaticField<&Lumo_Messenger::permanentMessages>("permanentMessages", "Event types Cleanup keeps.");
        // Added by hand because the getter has to build a Lua table from an EventTable. Only `get`
        // is filled in, and isStatic matches a getter that reads no self; the component's field
        // further down leaves that flag out because its getter starts from Self.
        d.Info().fields.push_back(engine::FieldInfo{
            .name = "eventTable",
            .doc = "The event types with their listeners (a snapshot).",
            .get = &MessengerEventTable,
            .isStatic = true,
            .signature = [] { return engine::LuaSignature{{}, "table<string, function>"}; }});
    });
    // Both exceptions name Lumo_Messenger as their outer class for scripts, although in C++ they
    // stand directly in the namespace.
    Declare<ListenerException>("ListenerException", "Raised when a listener's signature does not match its event type.", [](ClassDecl<ListenerException>& d) {
        d.Outer("Lumo_Messenger").Property<&ListenerException::Message>("Message", "What went wrong.");
    });
    Declare<BroadcastException>("BroadcastException", "Raised when a broadcast's signature does not match its event type.", [](ClassDecl<BroadcastException>& d) {
        d.Outer("Lumo_Messenger").Property<&BroadcastException::Message>("Message", "What went wrong.");
    });
    Declare<MessengerHelper>("MessengerHelper", [](ClassDecl<MessengerHelper>& d) { d.Base<engine::Component>().Hidden(); });
    Declare<Lumo_MessengerBehaviour>("Lumo_MessengerBehaviour", "A broadcaster of one object: its own listeners by event type.", [](ClassDecl<Lumo_MessengerBehaviour>& d) {
        d.Base<engine::Component>()
            .Raw("AddListener", &BehaviourAddListener, false,
                 "(eventType, fn): adds a listener to this object's table.", {"string", "function"}, "")
            .Raw("RemoveListener", &BehaviourRemoveListener, false, "(eventType, fn): removes that listener.",
                 {"string", "function"}, "")
            .Method<&BehaviourDispatchEvent>("DispatchEvent", "Calls every listener of the event type on this object.")
            .Method<&BehaviourHasEventListener>("HasEventListener", "Whether the event type has listeners here.")
            .Method<&Lumo_MessengerBehaviour::RemoveAllListeners>("RemoveAllListeners", "Removes every listener of this object.");
        d.Info().fields.push_back(engine::FieldInfo{
            .name = "eventTable_Lumo",
            .doc = "This object's event types with their listeners (a snapshot).",
            .get = &BehaviourEventTable,
            .signature = [] { return engine::LuaSignature{{}, "table<string, function>"}; }});
    });
}

}  // namespace lumo
