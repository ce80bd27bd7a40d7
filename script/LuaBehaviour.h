// LuaBehaviour: forwards the engine moments of its object to the functions of a
// global table named after its script file (Home.Awake, Home.OnEnable, ...).
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "script/AssetsRef.h"

namespace lumo {

// The file part of a script path ("MainApp/Home" -> "Home").
std::string ScriptFileName(const std::string& luaPath);

class LuaBehaviour : public engine::Component {
public:
    AssetsRef assetsRef;
    bool useRequireLua = true;
    std::string luaPath;  // script path, such as MainApp/Home; empty: inactive
    std::string _name;    // file part of luaPath, set at creation

    // Calls the script's function `funcName` with no arguments.
    void CallLuaFun(const std::string& funcName);
    // Calls the script's "OnCSCall" with `param`.
    void CSCallLuaFun(const std::string& param);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnFirstFrame() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void Call(const std::string& fn, bool needsHost);
};

}  // namespace lumo
