#include "engine/lua/EngineClasses.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Component.h"
#include "engine/core/Device.h"
#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"

namespace lumo::engine {
namespace {

struct TimeApi {};
struct LogApi {};
struct ScreenApi {};
struct ApplicationApi {};

World& CurrentWorld() {
    World* w = World::Current();
    if (!w) throw std::runtime_error("no world is running");
    return *w;
}

// ---- SceneObject
SceneObject* NewObject(std::string name) { return CurrentWorld().CreateObject(std::move(name)); }
SceneObject* FindObject(std::string path) { return CurrentWorld().Find(path); }
void DestroyObject(SceneObject* o) {
    if (o) CurrentWorld().Destroy(o);
}
std::string ObjectName(SceneObject* o) { return o->Name(); }
void SetObjectName(SceneObject* o, std::string n) { o->SetName(std::move(n)); }
bool ObjectActiveSelf(SceneObject* o) { return o->ActiveSelf(); }
bool ObjectActiveInHierarchy(SceneObject* o) { return o->ActiveInHierarchy(); }
Transform* ObjectTransform(SceneObject* o) { return o->GetTransform(); }
void ObjectSetActive(SceneObject* o, bool active) { o->SetActive(active); }
void ObjectSetPersistent(SceneObject* o) { o->SetPersistent(); }
bool ObjectSendMessage(SceneObject* o, std::string method, std::string arg) { return o->SendMessage(method, arg); }

const ClassInfo* ComponentClass(lua_State* L, int idx) {
    std::string type = luaL_checkstring(L, idx);
    const ClassInfo* cls = ClassRegistry::Global().Find(type);
    if (!cls || !cls->exposed || !cls->isComponent) {
        luaL_error(L, "no component type '%s'", type.c_str());
        return nullptr;
    }
    return cls;
}

int ObjectAddComponent(lua_State* L) {
    auto* o = static_cast<SceneObject*>(CheckSelf(L, g_classOf<SceneObject>));
    const ClassInfo* cls = ComponentClass(L, 2);
    if (!cls->addComponent) return luaL_error(L, "%s cannot be added from scripts", cls->name.c_str());
    Component* c = nullptr;
    std::string error;
    try {
        c = cls->addComponent(o);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!error.empty()) {
        lua_pushstring(L, error.c_str());
        return lua_error(L);
    }
    PushObject(L, c, cls);
    return 1;
}

int ObjectGetComponent(lua_State* L) {
    auto* o = static_cast<SceneObject*>(CheckSelf(L, g_classOf<SceneObject>));
    const ClassInfo* cls = ComponentClass(L, 2);
    for (auto& c : o->Components()) {
        if (c->Object() != o) continue;
        const ClassInfo* cc = ClassRegistry::Global().Dynamic(c.get(), nullptr);
        if (cc && cc->IsA(cls) && !o->DestroyPending()) {
            PushObject(L, c.get(), cc);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

// ---- Transform
glm::vec3 TPosition(Transform* t) { return t->Position(); }
void TSetPosition(Transform* t, glm::vec3 p) { t->SetPosition(p); }
glm::vec3 TEuler(Transform* t) { return glm::degrees(glm::eulerAngles(t->localRotation)); }
void TSetEuler(Transform* t, glm::vec3 e) { t->localRotation = glm::quat(glm::radians(e)); }
Transform* TParent(Transform* t) { return t->Parent(); }
void TSetParentProp(Transform* t, Transform* p) { t->SetParent(p); }
bool TSetParent(Transform* t, Transform* p, bool keepWorld) { return t->SetParent(p, keepWorld); }
int TChildCount(Transform* t) { return t->ChildCount(); }
Transform* TGetChild(Transform* t, int i) { return t->GetChild(i); }
Transform* TFind(Transform* t, std::string path) { return t->Find(path); }

// ---- Component
SceneObject* CObject(Component* c) { return c->Object(); }
Transform* CTransform(Component* c) { return c->GetTransform(); }
bool CEnabled(Component* c) { return c->Enabled(); }
void CSetEnabled(Component* c, bool e) { c->SetEnabled(e); }

// ---- statics
double TimeNow() { return CurrentWorld().GetTime().time; }
double TimeDelta() { return CurrentWorld().GetTime().deltaTime; }
double TimeUnscaled() { return CurrentWorld().GetTime().unscaledTime; }
double TimeUnscaledDelta() { return CurrentWorld().GetTime().unscaledDeltaTime; }
double TimeReal() { return CurrentWorld().GetTime().realtimeSinceStartup; }
double TimeFixedDelta() { return CurrentWorld().GetTime().fixedDeltaTime; }
double TimeFrameCount() { return static_cast<double>(CurrentWorld().GetTime().frameCount); }
double TimeScale() { return CurrentWorld().GetTime().timeScale; }
void TimeSetScale(double s) { CurrentWorld().SetTimeScale(s); }

void LogInfo(std::string m) { Log::Info(m); }
void LogWarning(std::string m) { Log::Warning(m); }
void LogError(std::string m) { Log::Error(m); }

int ScreenWidth() { return CurrentWorld().GetDevice().screenWidth; }
int ScreenHeight() { return CurrentWorld().GetDevice().screenHeight; }

std::string AppPlatform() { return std::string(PlatformName(CurrentWorld().GetDevice().platform)); }
bool AppIsPhone() { return CurrentWorld().GetDevice().IsPhone(); }
std::string AppLanguage() { return CurrentWorld().GetDevice().language; }
void AppQuit(int code) { CurrentWorld().RequestQuit(code); }

}  // namespace

void DeclareEventRecords() {
    Declare<PointerEvent>("PointerEvent", [](ClassDecl<PointerEvent>& d) {
        d.Field<&PointerEvent::position>("position")
            .Field<&PointerEvent::pressPosition>("pressPosition")
            .Field<&PointerEvent::delta>("delta")
            .Field<&PointerEvent::pointerId>("pointerId")
            .Field<&PointerEvent::clickCount>("clickCount")
            .Field<&PointerEvent::target>("target");
    });
    Declare<Collision>("Collision", [](ClassDecl<Collision>& d) {
        d.Field<&Collision::other>("sceneObject")
            .Field<&Collision::collider>("collider")
            .Field<&Collision::point>("point")
            .Field<&Collision::normal>("normal")
            .Field<&Collision::relativeVelocity>("relativeVelocity");
    });
    Declare<Collision2D>("Collision2D", [](ClassDecl<Collision2D>& d) {
        d.Field<&Collision2D::other>("sceneObject")
            .Field<&Collision2D::collider>("collider")
            .Field<&Collision2D::point>("point")
            .Field<&Collision2D::normal>("normal")
            .Field<&Collision2D::relativeVelocity>("relativeVelocity");
    });
}

void DeclareEngineClasses() {
    Declare<EngineObject>("Object", [](ClassDecl<EngineObject>&) {});
    Declare<Component>("Component", [](ClassDecl<Component>& d) {
        d.Base<EngineObject>()
            .Property<&CObject>("sceneObject")
            .Property<&CTransform>("transform")
            .Property<&CEnabled, &CSetEnabled>("enabled");
    });
    Declare<Transform>("Transform", [](ClassDecl<Transform>& d) {
        d.Base<Component>()
            .Field<&Transform::localPosition>("localPosition")
            .Field<&Transform::localScale>("localScale")
            .Property<&TPosition, &TSetPosition>("position")
            .Property<&TEuler, &TSetEuler>("localEulerAngles")
            .Property<&TParent, &TSetParentProp>("parent")
            .Property<&TChildCount>("childCount")
            .Method<&TSetParent>("SetParent")
            .Method<&TGetChild>("GetChild")
            .Method<&TFind>("Find");
    });
    Declare<SceneObject>("SceneObject", [](ClassDecl<SceneObject>& d) {
        d.Base<EngineObject>()
            .Static<&NewObject>("New")
            .Static<&FindObject>("Find")
            .Static<&DestroyObject>("Destroy")
            .Property<&ObjectName, &SetObjectName>("name")
            .Property<&ObjectActiveSelf>("activeSelf")
            .Property<&ObjectActiveInHierarchy>("activeInHierarchy")
            .Property<&ObjectTransform>("transform")
            .Method<&ObjectSetActive>("SetActive")
            .Method<&ObjectSetPersistent>("SetPersistent")
            .Method<&ObjectSendMessage>("SendMessage")
            .Raw("AddComponent", &ObjectAddComponent, false)
            .Raw("GetComponent", &ObjectGetComponent, false);
    });
    Declare<TimeApi>("Time", [](ClassDecl<TimeApi>& d) {
        d.StaticProperty<&TimeNow>("time")
            .StaticProperty<&TimeDelta>("deltaTime")
            .StaticProperty<&TimeUnscaled>("unscaledTime")
            .StaticProperty<&TimeUnscaledDelta>("unscaledDeltaTime")
            .StaticProperty<&TimeReal>("realtimeSinceStartup")
            .StaticProperty<&TimeFixedDelta>("fixedDeltaTime")
            .StaticProperty<&TimeFrameCount>("frameCount")
            .StaticProperty<&TimeScale, &TimeSetScale>("timeScale");
    });
    Declare<LogApi>("Log", [](ClassDecl<LogApi>& d) {
        d.Static<&LogInfo>("Info").Static<&LogWarning>("Warning").Static<&LogError>("Error");
    });
    Declare<ScreenApi>("Screen", [](ClassDecl<ScreenApi>& d) {
        d.StaticProperty<&ScreenWidth>("width").StaticProperty<&ScreenHeight>("height");
    });
    Declare<ApplicationApi>("Application", [](ClassDecl<ApplicationApi>& d) {
        d.StaticProperty<&AppPlatform>("platform")
            .StaticProperty<&AppIsPhone>("isMobilePlatform")
            .StaticProperty<&AppLanguage>("systemLanguage")
            .Static<&AppQuit>("Quit");
    });
    DeclareEventRecords();
}

}  // namespace lumo::engine
