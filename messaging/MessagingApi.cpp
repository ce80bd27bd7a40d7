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

Listener<> LuaListener(lua_State* L, int idx) {
    if (!lua_isfunction(L, idx)) engine::RaiseArgError(L, idx, "function");
    return Listener<>::Lua(L, idx);
}

// A table event type -> a function calling its listeners as they are now.
void PushTable(lua_State* L, const EventTable& table) {
    lua_createtable(L, 0, static_cast<int>(table.size()));
    for (auto& [type, callback] : table) {
        if (!callback) continue;  // an entry without listeners
        lua_pushlstring(L, type.data(), type.size());
        callback->PushTo(L);
        lua_rawset(L, -3);
    }
}

int MessengerAddListener(lua_State* L) {
    return Guarded(L, [L] {
        Lumo_Messenger::AddListener(Get<std::string>(L, 1), LuaListener(L, 2));
        return 0;
    });
}
int MessengerRemoveListener(lua_State* L) {
    return Guarded(L, [L] {
        Lumo_Messenger::RemoveListener(Get<std::string>(L, 1), LuaListener(L, 2));
        return 0;
    });
}
void MessengerDispatchEvent(std::string eventType) { Lumo_Messenger::DispatchEvent(eventType); }
bool MessengerHasEventListener(std::string eventType) { return Lumo_Messenger::HasEventListener(eventType); }
void MessengerOnListenerAdding(std::string eventType, engine::LuaRef) {
    Lumo_Messenger::OnListenerAdding(eventType, engine::CallbackTypeOf<>());
}
void MessengerOnListenerRemoving(std::string eventType, engine::LuaRef) {
    Lumo_Messenger::OnListenerRemoving(eventType, engine::CallbackTypeOf<>());
}
void MessengerOnListenerRemoved(std::string eventType) { Lumo_Messenger::OnListenerRemoved(eventType); }
void MessengerOnBroadcasting(std::string eventType) { Lumo_Messenger::OnBroadcasting(eventType); }
BroadcastException MessengerBroadcastException(std::string eventType) {
    return Lumo_Messenger::CreateBroadcastSignatureException(eventType);
}
int MessengerEventTable(lua_State* L) {
    return Guarded(L, [L] {
        PushTable(L, Lumo_Messenger::eventTable);
        return 1;
    });
}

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
        PushTable(L, engine::binder::Self<Lumo_MessengerBehaviour>(L)->eventTable_Lumo);
        return 1;
    });
}

}  // namespace

void DeclareMessagingApi() {
    Declare<Lumo_Messenger>("Lumo_Messenger", [](ClassDecl<Lumo_Messenger>& d) {
        d.Raw("AddListener", &MessengerAddListener, true)
            .Raw("RemoveListener", &MessengerRemoveListener, true)
            .Static<&MessengerDispatchEvent>("DispatchEvent")
            .Static<&MessengerHasEventListener>("HasEventListener")
            .Static<&Lumo_Messenger::MarkAsPermanent>("MarkAsPermanent")
            .Static<&Lumo_Messenger::Cleanup>("Cleanup")
            .Static<&Lumo_Messenger::PrintEventTable>("PrintEventTable")
            .Static<&MessengerOnListenerAdding>("OnListenerAdding")
            .Static<&MessengerOnListenerRemoving>("OnListenerRemoving")
            .Static<&MessengerOnListenerRemoved>("OnListenerRemoved")
            .Static<&MessengerOnBroadcasting>("OnBroadcasting")
            .Static<&MessengerBroadcastException>("CreateBroadcastSignatureException")
            .StaticField<&Lumo_Messenger::permanentMessages>("permanentMessages");
        d.Info().fields.push_back(engine::FieldInfo{.name = "eventTable", .get = &MessengerEventTable, .isStatic = true});
    });
    Declare<ListenerException>("ListenerException", [](ClassDecl<ListenerException>& d) {
        d.Outer("Lumo_Messenger").Property<&ListenerException::Message>("Message");
    });
    Declare<BroadcastException>("BroadcastException", [](ClassDecl<BroadcastException>& d) {
        d.Outer("Lumo_Messenger").Property<&BroadcastException::Message>("Message");
    });
    Declare<MessengerHelper>("MessengerHelper", [](ClassDecl<MessengerHelper>& d) { d.Base<engine::Component>().Hidden(); });
    Declare<Lumo_MessengerBehaviour>("Lumo_MessengerBehaviour", [](ClassDecl<Lumo_MessengerBehaviour>& d) {
        d.Base<engine::Component>()
            .Raw("AddListener", &BehaviourAddListener, false)
            .Raw("RemoveListener", &BehaviourRemoveListener, false)
            .Method<&BehaviourDispatchEvent>("DispatchEvent")
            .Method<&BehaviourHasEventListener>("HasEventListener")
            .Method<&Lumo_MessengerBehaviour::RemoveAllListeners>("RemoveAllListeners");
        d.Info().fields.push_back(engine::FieldInfo{.name = "eventTable_Lumo", .get = &BehaviourEventTable});
    });
}

}  // namespace lumo
