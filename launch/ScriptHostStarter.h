// ScriptHostStarter: starts the script runtime host when its object becomes
// active. The launch screen's `luaCom` and the loading canvas's "Script" carry
// it; the host lives on its own persistent object "[LuaManager]", so closing and
// destroying the host never takes the launch screen or a canvas with it.
#pragma once

#include "engine/core/Component.h"

namespace lumo {

class ScriptHostStarter : public engine::Component {
protected:
    void OnEnabled() override;
};

}  // namespace lumo
