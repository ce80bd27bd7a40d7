// Lumo_Messenger: the app-wide broadcaster. Listeners register a callback under an
// event type; each event type carries one fixed signature (zero to three typed
// arguments) and adds, removals and broadcasts of another signature are refused
// with ListenerException or BroadcastException. Broadcasting an event type nobody
// listens to is allowed and does nothing.
//
// The state (the table, the permanent list and the "MessengerHelper" object that
// survives scene loads) is made on the first use of any operation. Cleanup removes
// every event type not marked permanent: the hub's loading page runs it on re-entry,
// and the helper when it is disabled. When a Lua state closes, its functions leave
// the table as RemoveListener would take them out. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/lua/Callback.h"
#include "messaging/EventTable.h"
#include "messaging/MessengerExceptions.h"

namespace lumo {

// Lives on the "MessengerHelper" object: keeps it across scene loads, and cleans
// the app-wide table up when it is disabled.
class MessengerHelper : public engine::Component {
protected:
    void OnCreated() override;
    void OnDisabled() override;
};

class Lumo_Messenger {
public:
    // Event type -> the combined callback of its listeners.
    static inline EventTable eventTable;
    // Event types that Cleanup keeps.
    static inline std::vector<std::string> permanentMessages;
    static inline engine::Handle<MessengerHelper> messengerHelper;

    template <class... A>
    static void AddListener(const std::string& eventType, const engine::Listener<A...>& handler) {
        static_assert(sizeof...(A) <= 3, "listeners take zero to three arguments");
        State();
        OnListenerAdding(eventType, engine::CallbackTypeOf<A...>());
        messenger_detail::Combine(eventTable, eventType, handler);
    }

    template <class... A>
    static void RemoveListener(const std::string& eventType, const engine::Listener<A...>& handler) {
        static_assert(sizeof...(A) <= 3, "listeners take zero to three arguments");
        State();
        if (!OnListenerRemoving(eventType, engine::CallbackTypeOf<A...>())) return;
        messenger_detail::TakeOut(eventTable, eventType, handler);
        OnListenerRemoved(eventType);
    }

    // The argument types are named: DispatchEvent<int, std::string>("scored", 3, "ann").
    template <class... A>
    static void DispatchEvent(std::string_view eventType, const std::type_identity_t<A>&... args) {
        static_assert(sizeof...(A) <= 3, "broadcasts carry zero to three arguments");
        State();
        OnBroadcasting(eventType);
        messenger_detail::Listeners<A...>(eventTable, eventType, messenger_detail::Flavor::AppWide)(args...);
    }

    static bool HasEventListener(std::string_view eventType);
    static void MarkAsPermanent(const std::string& eventType);
    static void Cleanup();
    static void PrintEventTable();

    // The checks and tidying of adding and removing, public as they always were.
    // Makes the entry; raises ListenerException for another signature.
    static void OnListenerAdding(const std::string& eventType, const engine::CallbackType& listenerBeingAdded);
    // False when the table has no entry; raises ListenerException for an empty
    // entry or another signature.
    static bool OnListenerRemoving(std::string_view eventType, const engine::CallbackType& listenerBeingRemoved);
    // Removes the entry when no listener is left.
    static void OnListenerRemoved(std::string_view eventType);
    // Called before a broadcast looks its listeners up; does nothing.
    static void OnBroadcasting(std::string_view) {}
    static BroadcastException CreateBroadcastSignatureException(std::string_view eventType);

private:
    // Makes the state on first use, and the helper whenever a world has none.
    static void State() {
        if (!s_made || !messengerHelper) MakeState();
    }
    static void MakeState();
    static inline bool s_made = false;
};

}  // namespace lumo
