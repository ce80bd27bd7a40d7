/*
 * Ties the component's table to its lifetime: construction registers it to hear of closing Lua
 * states, destruction withdraws it before the member goes, and OnDestroyed empties it.
 */
#include "messaging/Lumo_MessengerBehaviour.h"

namespace lumo {

Lumo_MessengerBehaviour::Lumo_MessengerBehaviour() { messenger_detail::Track(&eventTable_Lumo); }

Lumo_MessengerBehaviour::~Lumo_MessengerBehaviour() { messenger_detail::Untrack(&eventTable_Lumo); }

bool Lumo_MessengerBehaviour::HasEventListener(std::string_view eventType) const {
    return eventTable_Lumo.Contains(eventType);
}

void Lumo_MessengerBehaviour::RemoveAllListeners() { eventTable_Lumo.Clear(); }

void Lumo_MessengerBehaviour::OnDestroyed() { RemoveAllListeners(); }

}  // namespace lumo
