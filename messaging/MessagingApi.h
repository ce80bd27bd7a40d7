// Lumo_Messenger and Lumo_MessengerBehaviour as scripts see them: the
// parameterless forms (a listener is a Lua function taking nothing).
#pragma once

namespace lumo {

void DeclareMessagingApi();

}  // namespace lumo
