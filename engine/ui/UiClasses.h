// Declares the UI types for scripts and templates.
#pragma once

namespace lumo::engine {

void DeclareUiClasses();

}  // namespace lumo::engine
