// LuaLooper: raises the script events "UpdateBeat" (every frame, with deltaTime
// and unscaledDeltaTime), "LateUpdateBeat" (after all frame updates) and
// "FixedUpdateBeat" (every physics step, with the fixed step).
#pragma once

#include "engine/core/Component.h"

namespace lumo::engine {

class LuaState;

class LuaLooper : public Component {
public:
    void SetState(LuaState* state) { m_state = state; }
    LuaState* State() const { return m_state; }

protected:
    void OnFrame() override;
    void OnLateFrame() override;
    void OnPhysicsStep() override;

private:
    LuaState* m_state = nullptr;
};

}  // namespace lumo::engine
