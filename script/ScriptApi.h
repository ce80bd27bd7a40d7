// The classes scripts can reach: each subsystem adds the function that declares
// its classes, and the script host runs them all before it binds a new state.
#pragma once

namespace lumo {

// Adds `declare` once; it is run by DeclareScriptApis.
void AddScriptApi(void (*declare)());
// Declares the engine types, the script host's own classes and every added API.
void DeclareScriptApis();

}  // namespace lumo
