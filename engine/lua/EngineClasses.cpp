/*
 * Declares the engine's classes, event records and static tables in the class registry, so that
 * scripts can use them. Most entries bind a small free function or a data member as a template
 * argument of the declaration, while calls whose argument or result type varies work on the Lua
 * stack directly. Functions that need the world fetch the current one at each call and throw when
 * none is running. The component functions go back to the registry at call time to turn a type
 * name into a class.
 */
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
#include "engine/lua/ScriptEvent.h"

namespace lumo::engine {
namespace {

// Empty types with no instances. Each gives Declare a C++ type of its own for a table of statics,
// and the registry keeps one entry per C++ type, so two tables must not share one.
struct TimeApi {};
struct LogApi {};
struct ScreenApi {};
struct ApplicationApi {};

// Turns a missing world into an exception, so callers can use the reference without a null test.
// The result is not kept between calls, which lets the functions follow a change of the current
// world.
World& CurrentWorld() {
    World* w = World::Current();
    if (!w) throw std::runtime_error("no world is running");
    return *w;
}

// ---- SceneObject
SceneObject* NewObject(std::string name) { return CurrentWorld().CreateObject(std::move(name)); }
SceneObject* FindObject(std::string path) { return CurrentWorld().Find(path); }
void DestroyObject(SceneObject* o) {
    // A null object returns before the world is looked up, so this case does nothing even when no
    // world is running.
    if (o) CurrentWorld().Destroy(o);
}
// This and the object functions below dereference o directly, so they must be given a non-null
// object.
std::string ObjectName(SceneObject* o) { return o->Name(); }
void SetObjectName(SceneObject* o, std::string n) { o->SetName(std::move(n)); }
bool ObjectActiveSelf(SceneObject* o) { return o->ActiveSelf(); }
bool ObjectActiveInHierarchy(SceneObject* o) { return o->ActiveInHierarchy(); }
Transform* ObjectTransform(SceneObject* o) { return o->GetTransform(); }
void ObjectSetActive(SceneObject* o, bool active) { o->SetActive(active); }
void ObjectSetPersistent(SceneObject* o) { o->SetPersistent(); }
bool ObjectSendMessage(SceneObject* o, std::string method, std::string arg) { return o->SendMessage(method, arg); }

// Reads a component type name at stack index idx and gives its class. Unknown names, classes
// hidden from scripts and classes that are not components all end in the same Lua error: "Time" is
// declared below, yet it is refused because it is no component. A nested type is looked up under
// its full Outer.Name form.
const ClassInfo* ComponentClass(lua_State* L, int idx) {
    std::string type = luaL_checkstring(L, idx);
    const ClassInfo* cls = ClassRegistry::Global().Find(type);
    if (!cls || !cls->exposed || !cls->isComponent) {
        luaL_error(L, "no component type '%s'", type.c_str());
        // luaL_error does not return; this line only satisfies the compiler. Callers can therefore
        // use the result without testing it for null.
        return nullptr;
    }
    return cls;
}

// Script arguments start at index 2, because index 1 holds the object itself. The class must also
// have an addComponent function: being a known component type is not enough to be created from a
// script.
int ObjectAddComponent(lua_State* L) {
    auto* o = static_cast<SceneObject*>(CheckSelf(L, g_classOf<SceneObject>));
    const ClassInfo* cls = ComponentClass(L, 2);
    if (!cls->addComponent) return luaL_error(L, "%s cannot be added from scripts", cls->name.c_str());
    Component* c = nullptr;
    std::string error;
    // The exception is reduced to text here and the Lua error is raised further down, after the
    // handler has ended, so the jump out of this function does not start inside a catch block.
    try {
        c = cls->addComponent(o);
    } catch (const std::exception& e) {
        error = cls->name + ": " + e.what();
    }
    // The text doubles as the failure flag. It cannot be empty after a catch, even when what() is,
    // because the class name and ": " are put in front.
    if (!error.empty()) {
        lua_pushstring(L, error.c_str());
        return lua_error(L);
    }
    PushObject(L, c, cls);
    return 1;
}

// Walks the components in their stored order and answers the first whose class is the requested
// one or derives from it. No match gives nil, while a bad type name is an error raised by
// ComponentClass.
int ObjectGetComponent(lua_State* L) {
    auto* o = static_cast<SceneObject*>(CheckSelf(L, g_classOf<SceneObject>));
    const ClassInfo* cls = ComponentClass(L, 2);
    for (auto& c : o->Components()) {
        // An entry that no longer reports o as its object does not count as a component of o.
        if (c->Object() != o) continue;
        // The null fallback makes a component of an undeclared C++ type come back as null, so the
        // next test skips it instead of treating it as some base class.
        const ClassInfo* cc = ClassRegistry::Global().Dynamic(c.get(), nullptr);
        // DestroyPending is asked of the object, not the component: once the object is waiting to
        // be destroyed, every lookup on it gives nil.
        if (cc && cc->IsA(cls) && !o->DestroyPending()) {
            // Pushed as its actual class cc rather than the requested cls, so a script that asks
            // for a base type still gets the members of the derived one.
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
// The angles are worked out from the quaternion, not remembered, so they can differ from those
// that were set while meaning the same rotation. glm keeps the middle angle within -90 to 90:
// setting (0, 120, 0) can read back as about (180, 60, 180). Scripts that turn an object steadily
// should keep their own angle.
glm::vec3 TEuler(Transform* t) { return glm::degrees(glm::eulerAngles(t->localRotation)); }
// glm builds a quaternion from radians, hence the conversion: (0, 90, 0) becomes about (0, 1.571,
// 0), which gives w and y near 0.707 and x and z near 0.
void TSetEuler(Transform* t, glm::vec3 e) { t->localRotation = glm::quat(glm::radians(e)); }
Transform* TParent(Transform* t) { return t->Parent(); }
// A property setter has no result to hand back, so the answer of SetParent is dropped. A script
// that must know whether the move was refused has to call the SetParent method instead.
void TSetParentProp(Transform* t, Transform* p) { t->SetParent(p); }
bool TSetParent(Transform* t, Transform* p, bool keepWorld) { return t->SetParent(p, keepWorld); }
int TChildCount(Transform* t) { return t->ChildCount(); }
// The index is passed on unshifted, unlike the usual Lua counting from 1: three children are 0, 1
// and 2, so a loop runs from 0 to childCount - 1.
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
// The counter is given to Lua as a double, which holds whole numbers exactly up to 2^53.
double TimeFrameCount() { return static_cast<double>(CurrentWorld().GetTime().frameCount); }
double TimeScale() { return CurrentWorld().GetTime().timeScale; }
// The scale is changed through the world, not by writing to the time record that the getters read.
// It is the one clock value here that scripts can set.
void TimeSetScale(double s) { CurrentWorld().SetTimeScale(s); }

// The log functions do not ask for the current world, so they lack the "no world is running"
// failure of their neighbours.
void LogInfo(std::string m) { Log::Info(m); }
void LogWarning(std::string m) { Log::Warning(m); }
void LogError(std::string m) { Log::Error(m); }

// Width and height are read from the device on each access, so a script should not keep them if
// the size may change.
int ScreenWidth() { return CurrentWorld().GetDevice().screenWidth; }
int ScreenHeight() { return CurrentWorld().GetDevice().screenHeight; }

std::string AppPlatform() { return std::string(PlatformName(CurrentWorld().GetDevice().platform)); }
bool AppIsPhone() { return CurrentWorld().GetDevice().IsPhone(); }
std::string AppLanguage() { return CurrentWorld().GetDevice().language; }
void AppQuit(int code) { CurrentWorld().RequestQuit(code); }

// Both functions take the event by its base class, so this one pair needs to know nothing of an
// event's argument types.
void EventAdd(ScriptEventBase* e, LuaRef fn) { e->AddScript(fn); }
void EventRemove(ScriptEventBase* e, LuaRef fn) { e->RemoveScript(fn); }

// SceneManager.LoadScene(name or build index): false when no such scene.
int SceneLoad(lua_State* L) {
    World& w = CurrentWorld();
    // lua_type is used because lua_isnumber would also accept a string that looks like a number.
    // This way 2 is a build index, while "2" is a scene name. The string_view points into Lua's
    // own string, which stays alive while it is argument 1 on the stack.
    bool ok = lua_type(L, 1) == LUA_TNUMBER ? w.LoadScene(static_cast<int>(lua_tointeger(L, 1)))
                                            : w.LoadScene(std::string_view(luaL_checkstring(L, 1)));
    // A scene that cannot be found is an ordinary false answer, so scripts can test for it without
    // pcall.
    lua_pushboolean(L, ok ? 1 : 0);
    return 1;
}
int SceneBuildIndex() {
    Scene* s = CurrentWorld().ActiveScene();
    // Having no active scene is not an error: the index is then -1 and the name below is empty.
    // Having no world still throws.
    return s ? s->buildIndex : -1;
}
std::string SceneName() {
    Scene* s = CurrentWorld().ActiveScene();
    return s ? s->name : "";
}
// Plays the same part as TimeApi and the other empty types above.
struct SceneManagerApi {};

}  // namespace

// Declares the plain data records that event handlers receive. They name no base class, so they
// are not engine objects to the registry, and their members are bound straight to the C++ fields.
void DeclareEventRecords() {
    Declare<PointerEvent>("PointerEvent", "A pointer event handed to pointer and drag handlers: where the pointer is and what it hit.", [](ClassDecl<PointerEvent>& d) {
        // Bound as fields, not as read-only properties, because handlers may write some of them: a
        // down handler can set dragging to start a drag.
        d.Field<&PointerEvent::position>("position", "Pointer position in screen pixels.")
            .Field<&PointerEvent::pressPosition>("pressPosition", "Where the pointer went down, in screen pixels.")
            .Field<&PointerEvent::delta>("delta", "Movement since the previous event, in screen pixels.")
            .Field<&PointerEvent::pointerId>("pointerId", "Which pointer (finger) this is.")
            .Field<&PointerEvent::clickCount>("clickCount", "Clicks in a row (2 for a double click).")
            .Field<&PointerEvent::target>("target", "The object the event was sent to.")
            .Field<&PointerEvent::dragging>("dragging", "Whether a drag is under way; a down handler may set it to start one at once.")
            .Field<&PointerEvent::eligibleForClick>("eligibleForClick", "Whether a release now would click the pressed object.")
            .Field<&PointerEvent::pointerEnter>("pointerEnter", "The UI object the pointer is over, or nil.")
            .Field<&PointerEvent::pointerPress>("pointerPress", "The object that took the press, or nil.")
            .Field<&PointerEvent::pointerDrag>("pointerDrag", "The object that takes the drag, or nil.")
            .Field<&PointerEvent::currentRaycast>("currentRaycast", "The topmost raycast target under the pointer, or nil.");
    });
    Declare<Collision>("Collision", "A 3D contact handed to collision handlers.", [](ClassDecl<Collision>& d) {
        // Scripts see the C++ member other as sceneObject. The string is what scripts depend on,
        // so the C++ member can be renamed freely but the string cannot.
        d.Field<&Collision::other>("sceneObject", "The other object of the contact.")
            .Field<&Collision::collider>("collider", "The other object's collider.")
            .Field<&Collision::point>("point", "A contact point in world space.")
            .Field<&Collision::normal>("normal", "The contact normal in world space.")
            .Field<&Collision::relativeVelocity>("relativeVelocity", "Relative velocity of the two bodies.");
    });
    Declare<Collision2D>("Collision2D", "A 2D contact handed to 2D collision handlers.", [](ClassDecl<Collision2D>& d) {
        // Uses the same script names as Collision, so a handler reads 2D and 3D contacts alike.
        // Keep the two lists in step when adding a member.
        d.Field<&Collision2D::other>("sceneObject", "The other object of the contact.")
            .Field<&Collision2D::collider>("collider", "The other object's collider.")
            .Field<&Collision2D::point>("point", "A contact point in world space.")
            .Field<&Collision2D::normal>("normal", "The contact normal in world space.")
            .Field<&Collision2D::relativeVelocity>("relativeVelocity", "Relative velocity of the two bodies.");
    });
}

// Bases are declared ahead of the classes that name them: Object, then Component, then Transform.
// Keep that order when adding a class, so that a base is already registered when a derived class
// refers to it.
void DeclareEngineClasses() {
    // Has no members of its own; it is the common end of the base chains, which lets IsA accept
    // any class declared under it as an Object.
    Declare<EngineObject>("Object", "Base of every engine object; a destroyed one answers IsNull(obj) true.", [](ClassDecl<EngineObject>&) {});
    Declare<ScriptEventBase>("ScriptEvent", "An event: subscribe with Add(fn), unsubscribe with Remove(fn).", [](ClassDecl<ScriptEventBase>& d) {
        d.Method<&EventAdd>("Add", "Subscribes a function; subscribers run in the order added.")
            .Method<&EventRemove>("Remove", "Unsubscribes the last subscription of that same function.")
            .Method<&ScriptEventBase::Count>("Count", "How many subscribers it has.");
    });
    Declare<Component>("Component", "Base of every component: a behaviour attached to a scene object.", [](ClassDecl<Component>& d) {
        // A property given one function is read-only; enabled has a second one, its setter, and so
        // can be assigned.
        d.Base<EngineObject>()
            .Property<&CObject>("sceneObject", "The scene object the component is on.")
            .Property<&CTransform>("transform", "The transform of that object.")
            .Property<&CEnabled, &CSetEnabled>("enabled", "Whether the component runs; disabling calls its OnDisable.");
    });
    Declare<Transform>("Transform", "Position, rotation, scale and parent of a scene object.", [](ClassDecl<Transform>& d) {
        // Members of Component, such as enabled and sceneObject, are not repeated here, because
        // lookups climb to the base. The two local vectors are bound directly, while the other
        // values go through the functions above.
        d.Base<Component>()
            .Field<&Transform::localPosition>("localPosition", "Position relative to the parent.")
            .Field<&Transform::localScale>("localScale", "Scale relative to the parent.")
            .Property<&TPosition, &TSetPosition>("position", "Position in world space.")
            .Property<&TEuler, &TSetEuler>("localEulerAngles", "Rotation relative to the parent, as Euler angles in degrees.")
            .Property<&TParent, &TSetParentProp>("parent", "The parent transform, or nil at the top; setting it keeps the local values.")
            .Property<&TChildCount>("childCount", "Number of children.")
            .Method<&TSetParent>("SetParent", "Reparents under the transform (nil: the top); true keeps the world position. False when it would make a cycle.")
            .Method<&TGetChild>("GetChild", "The child at a 0-based index, or nil.")
            .Method<&TFind>("Find", "The descendant at a slash-separated path of names, or nil.");
    });
    Declare<SceneObject>("SceneObject", "An object in the scene: a name, a transform and components.", [](ClassDecl<SceneObject>& d) {
        // The Static entries take no self, so Destroy receives its object as an ordinary argument.
        // The two Raw entries are written by hand because their result depends on the type name
        // passed in; their argument and result types are therefore spelled out as text, and must
        // be updated together with the functions.
        d.Base<EngineObject>()
            .Static<&NewObject>("New", "Creates an empty active object with that name at the top of the scene.")
            .Static<&FindObject>("Find", "The active object of that name, or at a path of names from a root (\"Root/Child\"), or nil.")
            .Static<&DestroyObject>("Destroy", "Destroys the object and its children at the end of the frame.")
            .Property<&ObjectName, &SetObjectName>("name", "The object's name.")
            .Property<&ObjectActiveSelf>("activeSelf", "Whether the object itself is active.")
            .Property<&ObjectActiveInHierarchy>("activeInHierarchy", "Whether it and all its parents are active.")
            .Property<&ObjectTransform>("transform", "The object's transform.")
            .Method<&ObjectSetActive>("SetActive", "Activates or deactivates the object (and so its children).")
            .Method<&ObjectSetPersistent>("SetPersistent", "Keeps the object when a scene is loaded.")
            .Method<&ObjectSendMessage>("SendMessage", "Calls the named method with one string on the object's components; false when none has it.")
            .Raw("AddComponent", &ObjectAddComponent, false,
                 "Adds a component by type name (\"LuaComponent\") and answers it; an error for an unknown type.",
                 {"string"}, "Component")
            .Raw("GetComponent", &ObjectGetComponent, false,
                 "The first component of that type name (or a derived one) on the object, or nil.", {"string"},
                 "Component?");
    });
    Declare<TimeApi>("Time", "The frame clock: game time, frame time and the time scale.", [](ClassDecl<TimeApi>& d) {
        // Each getter runs again on every read, so a value saved in a script variable goes stale
        // with the next frame.
        d.StaticProperty<&TimeNow>("time", "Game seconds since the start (scaled).")
            .StaticProperty<&TimeDelta>("deltaTime", "Game seconds of this frame (scaled).")
            .StaticProperty<&TimeUnscaled>("unscaledTime", "Seconds since the start, ignoring the time scale.")
            .StaticProperty<&TimeUnscaledDelta>("unscaledDeltaTime", "Seconds of this frame, ignoring the time scale.")
            .StaticProperty<&TimeReal>("realtimeSinceStartup", "Wall-clock seconds since the start.")
            .StaticProperty<&TimeFixedDelta>("fixedDeltaTime", "Seconds of one physics step.")
            .StaticProperty<&TimeFrameCount>("frameCount", "Frames run so far.")
            .StaticProperty<&TimeScale, &TimeSetScale>("timeScale", "How fast game time runs (1 normal, 0 paused).");
    });
    Declare<LogApi>("Log", "The engine log: info lines go to standard output, warnings and errors to standard error.", [](ClassDecl<LogApi>& d) {
        d.Static<&LogInfo>("Info", "Writes an info line.").Static<&LogWarning>("Warning", "Writes a warning line.").Static<&LogError>("Error", "Writes an error line.");
    });
    Declare<ScreenApi>("Screen", "The screen's size.", [](ClassDecl<ScreenApi>& d) {
        d.StaticProperty<&ScreenWidth>("width", "Screen width in pixels.").StaticProperty<&ScreenHeight>("height", "Screen height in pixels.");
    });
    Declare<ApplicationApi>("Application", "The running app: platform, language, quitting.", [](ClassDecl<ApplicationApi>& d) {
        d.StaticProperty<&AppPlatform>("platform", "\"desktop\", \"android\" or \"ios\".")
            .StaticProperty<&AppIsPhone>("isMobilePlatform", "True on android and ios.")
            .StaticProperty<&AppLanguage>("systemLanguage", "The device language (\"English\", \"Chinese\", ...).")
            .Static<&AppQuit>("Quit", "Ends the run with that exit code after this frame.");
    });
    Declare<SceneManagerApi>("SceneManager", "Loads the app's scenes and tells which one is active.", [](ClassDecl<SceneManagerApi>& d) {
        // The flag true makes this a static, so its first argument sits at stack index 1, where
        // SceneLoad reads it; the component functions pass false and find theirs at index 2.
        d.Raw("LoadScene", &SceneLoad, true, "Loads a scene by name or build index in place of the open ones; false when there is none.", {"string|integer"}, "boolean")
            .StaticProperty<&SceneBuildIndex>("activeSceneBuildIndex", "The active scene's build index (-1 without one).")
            .StaticProperty<&SceneName>("activeSceneName", "The active scene's name.");
    });
    // Follows the object classes because the event records carry such objects as members.
    DeclareEventRecords();
}

}  // namespace lumo::engine
