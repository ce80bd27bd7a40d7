/*
 * Passes the engine's frame, late-frame and physics-step callbacks on to script events, with the
 * world's time steps as arguments, and stays silent while no open state is set.
 */
#include "engine/lua/LuaLooper.h"

#include "engine/core/World.h"
#include "engine/lua/LuaState.h"

namespace lumo::engine {

void LuaLooper::OnFrame() {
    if (m_state && m_state->IsOpen())
        m_state->Fire("UpdateBeat", GetWorld().GetTime().deltaTime, GetWorld().GetTime().unscaledDeltaTime);
}

void LuaLooper::OnLateFrame() {
    if (m_state && m_state->IsOpen()) m_state->Fire("LateUpdateBeat");
}

void LuaLooper::OnPhysicsStep() {
    if (m_state && m_state->IsOpen()) m_state->Fire("FixedUpdateBeat", GetWorld().GetTime().fixedDeltaTime);
}

}  // namespace lumo::engine
