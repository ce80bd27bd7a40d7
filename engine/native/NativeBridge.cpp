/*
 * Holds the process-wide bridge and its install counter in one static, built on first use.
 */
#include "engine/native/NativeBridge.h"

#include "engine/native/DesktopBridge.h"

namespace lumo::engine {
namespace {

struct Installed {
    std::shared_ptr<NativeBridge> bridge = std::make_shared<DesktopBridge>();
    unsigned long long generation = 1;
};

Installed& State() {
    static Installed s;
    return s;
}

}  // namespace

NativeBridge& NativeBridge::Current() { return *State().bridge; }

void NativeBridge::Install(std::shared_ptr<NativeBridge> bridge) {
    Installed& s = State();
    // The pointer must never become null, because Current dereferences it unchecked.
    s.bridge = bridge ? std::move(bridge) : std::make_shared<DesktopBridge>();
    // Counts even when the same bridge is installed again.
    ++s.generation;
}

unsigned long long NativeBridge::Generation() { return State().generation; }

}  // namespace lumo::engine
