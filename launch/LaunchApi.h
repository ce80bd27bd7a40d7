// Declares ModuleManager for scripts, and the launch components for templates.
#pragma once

namespace lumo {

void DeclareLaunchApi();

}  // namespace lumo
