// LuaComponent: binds its object to a Lua instance table made by the script
// module's "New", and calls the instance's functions on the engine moments with
// the instance first. The derived kinds forward further moments.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Events.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaState.h"
#include "engine/physics/Contacts.h"
#include "engine/ui/UiInput.h"
#include "script/AssetsRef.h"

namespace lumo {

class LuaComponent : public engine::Component {
public:
    AssetsRef assetsRef;
    bool useRequireLua = true;
    std::string luaPath;
    std::string _name;
    engine::LuaRef _table;  // the instance, readable as luaTable

    const engine::LuaRef& luaTable() const { return _table; }
    void CallLuaFun(const std::string& funcName);
    void CSCallLuaFun(const std::string& param);
    // The instance table of the first LuaComponent on `object` whose instance's
    // metatable is `classTable` (compared by text form); invalid when none.
    static engine::LuaRef Get(engine::SceneObject* object, const engine::LuaRef& classTable);
    // A named message: calls the instance's function `fn` with (instance, args...)
    // when it has one (script/ScriptMessage.h sends them).
    template <class... A>
    void Message(const std::string& fn, const A&... args) {
        CallEvent(fn.c_str(), true, args...);
    }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnFirstFrame() override;
    void OnDisabled() override;
    void OnDestroyed() override;
    void OnPause(bool paused) override;
    void OnFocus(bool focused) override;

    // Calls `_table.fn(_table, args...)` when the component is active, the host
    // exists (unless `needsHost` is false) and the function is there.
    template <class... A>
    void CallEvent(const char* fn, bool needsHost, const A&... args);

private:
    // Pushes the function field `fn` of the instance; false (nothing pushed) when missing.
    bool PushFunction(engine::LuaState& lua, const char* fn);
};

// The derived kinds: each forwards its own moments, raised by the physics, rendering,
// animation and UI pieces, to the functions of the same names.
// The physics pieces find them through the contact receiver kinds.
class LuaCollision3DComponent : public LuaComponent, public engine::Contact3DReceiver {
public:
    void OnCollisionEnter(const engine::Collision& c) override { CallEvent("OnCollisionEnter", true, c); }
    void OnCollisionStay(const engine::Collision& c) override { CallEvent("OnCollisionStay", true, c); }
    void OnCollisionExit(const engine::Collision& c) override { CallEvent("OnCollisionExit", true, c); }
    void OnTriggerEnter(engine::Component* other) override { CallEvent("OnTriggerEnter", true, other); }
    void OnTriggerStay(engine::Component* other) override { CallEvent("OnTriggerStay", true, other); }
    void OnTriggerExit(engine::Component* other) override { CallEvent("OnTriggerExit", true, other); }
    void OnJointBreak(float breakForce) override { CallEvent("OnJointBreak", true, breakForce); }
};

class LuaCollision2DComponent : public LuaComponent, public engine::Contact2DReceiver {
public:
    void OnCollisionEnter2D(const engine::Collision2D& c) override { CallEvent("OnCollisionEnter2D", true, c); }
    void OnCollisionStay2D(const engine::Collision2D& c) override { CallEvent("OnCollisionStay2D", true, c); }
    void OnCollisionExit2D(const engine::Collision2D& c) override { CallEvent("OnCollisionExit2D", true, c); }
    void OnTriggerEnter2D(engine::Component* other) override { CallEvent("OnTriggerEnter2D", true, other); }
    void OnTriggerStay2D(engine::Component* other) override { CallEvent("OnTriggerStay2D", true, other); }
    void OnTriggerExit2D(engine::Component* other) override { CallEvent("OnTriggerExit2D", true, other); }
    void OnJointBreak2D(engine::Component* joint) override { CallEvent("OnJointBreak2D", true, joint); }
};

class LuaRenderComponent : public LuaComponent {
public:
    void OnBecameVisible() { CallEvent("OnBecameVisible", true); }
    void OnBecameInvisible() { CallEvent("OnBecameInvisible", true); }
    void OnPreCull() { CallEvent("OnPreCull", true); }
    void OnPreRender() { CallEvent("OnPreRender", true); }
    void OnPostRender() { CallEvent("OnPostRender", true); }
    void OnWillRenderObject() { CallEvent("OnWillRenderObject", true); }
    void OnRenderObject() { CallEvent("OnRenderObject", true); }
    void OnRenderImage(engine::EngineObject* source, engine::EngineObject* destination) {
        CallEvent("OnRenderImage", true, engine::Handle<engine::EngineObject>(source),
                  engine::Handle<engine::EngineObject>(destination));
    }
};

class LuaAnimatorComponent : public LuaComponent {
public:
    void OnAnimatorMove() { CallEvent("OnAnimatorMove", true); }
    void OnAnimatorIK(int layerIndex) { CallEvent("OnAnimatorIK", true, layerIndex); }
};

// UI pointer and drag moments, shared by the UI kinds.
// The UI event system finds them through the handler kinds; scripts get a copy of the event.
template <class Base>
class WithPointerEvents : public Base,
                          public engine::PointerDownHandler,
                          public engine::PointerUpHandler,
                          public engine::PointerEnterHandler,
                          public engine::PointerExitHandler,
                          public engine::PointerClickHandler {
public:
    void OnPointerDown(engine::PointerEvent& e) override { this->CallEvent("OnPointerDown", true, e); }
    void OnPointerUp(engine::PointerEvent& e) override { this->CallEvent("OnPointerUp", true, e); }
    void OnPointerEnter(engine::PointerEvent& e) override { this->CallEvent("OnPointerEnter", true, e); }
    void OnPointerExit(engine::PointerEvent& e) override { this->CallEvent("OnPointerExit", true, e); }
    void OnPointerClick(const engine::PointerEvent& e) override { this->CallEvent("OnPointerClick", true, e); }
};

template <class Base>
class WithDragEvents : public Base,
                       public engine::BeginDragHandler,
                       public engine::DragHandler,
                       public engine::EndDragHandler {
public:
    void OnBeginDrag(engine::PointerEvent& e) override { this->CallEvent("OnBeginDrag", true, e); }
    void OnDrag(engine::PointerEvent& e) override { this->CallEvent("OnDrag", true, e); }
    void OnEndDrag(engine::PointerEvent& e) override { this->CallEvent("OnEndDrag", true, e); }
};

class LuaKGUIComponent : public WithPointerEvents<LuaComponent> {};
class LuaKGUIDragerComponent : public WithDragEvents<LuaComponent> {};
class LuaKGUIPointerAndDragerComponent : public WithDragEvents<WithPointerEvents<LuaComponent>> {};

}  // namespace lumo

#include "script/LuaComponent.inl"
