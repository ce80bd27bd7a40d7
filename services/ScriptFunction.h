// Script callbacks that report their errors: the engine's (engine/lua/ScriptEvent.h).
#pragma once

#include "engine/lua/ScriptEvent.h"

namespace lumo {
using engine::SameScriptValue;
using engine::ScriptFunction;
using engine::ScriptFunctionOf;
}  // namespace lumo
