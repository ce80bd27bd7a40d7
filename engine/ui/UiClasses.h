// Declares the UI types for scripts and templates.
#pragma once

namespace lumo::engine {

void DeclareUiClasses();
// Input, Touch and EventSystem (called by DeclareUiClasses).
void DeclareInputClasses();

}  // namespace lumo::engine
