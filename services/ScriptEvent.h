// The services' events are the engine's script events (engine/lua/ScriptEvent.h).
#pragma once

#include "engine/lua/ScriptEvent.h"
#include "services/ScriptFunction.h"

namespace lumo {
using engine::ScriptEvent;
using engine::ScriptEventBase;
}  // namespace lumo
