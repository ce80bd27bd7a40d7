// Util and LuaConst as scripts see them. Conversions take what C# code took: a
// number, a numeric string, a boolean (1 or 0) or nil (0).
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/Rect.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Font.h"
#include "script/LuaConst.h"
#include "script/Util.h"
#include "storage/NumberText.h"

namespace lumo {

// The separators are added here and none is put at the end, so a writable directory of "/data/x"
// and an osDir of "Android" give "/data/x/Android/Lua". Before a World exists the first part is
// empty and the result starts at "/" + osDir. The path is put together on every call, so it
// follows the current World.
std::string LuaConst::luaResDir() {
    engine::World* world = engine::World::Current();
    return (world ? world->Dirs().writableDir : std::string()) + "/" + osDir + "/Lua";
}

// luaResDir ends without a slash, so the literal has to start with one. It also ends with one, so
// a file name can be appended directly.
std::string LuaConst::zbsDir() { return luaResDir() + "/mobdebug/"; }

namespace {

using engine::ClassDecl;
using engine::Declare;
using engine::binder::Guarded;

// Chooses the parser for string arguments only: Whole goes through ParseWhole, Real through
// ParseDouble. Numbers, booleans and nil are read the same way for both, so a number with a
// fraction still reaches Util::Int or Util::Long and is rounded there.
enum class Target { Whole, Real };

// The argument as a number, the way the conversions read it.
double NumberArg(lua_State* L, int idx, Target target) {
    // Switching on the exact type keeps numbers and strings apart; lua_isnumber would also accept
    // a numeric string and bypass the parsers below.
    switch (lua_type(L, idx)) {
        case LUA_TNUMBER: return lua_tonumber(L, idx);
        case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? 1 : 0;
        // An argument left out counts as nil, so Util.Int() gives 0 just as Util.Int(nil) does.
        case LUA_TNIL:
        case LUA_TNONE: return 0;
        case LUA_TSTRING: {
            size_t n = 0;
            // The length comes from Lua, so a zero byte inside the string is part of the text to
            // parse and does not cut it short.
            const char* s = lua_tolstring(L, idx, &n);
            std::string_view text(s, n);
            std::optional<double> v;
            if (target == Target::Whole) {
                // Int and Long share the full 64-bit range here, and the 32-bit limit is left to
                // Util::Int: "3000000000" parses, then Util::Int throws because it is above
                // 2147483647. The result travels as a double, which holds every whole number up to
                // 2^53 exactly.
                if (auto w = ParseWhole(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()))
                    v = static_cast<double>(*w);
            } else {
                v = ParseDouble(text);
            }
            // Text the parser refuses is an error and not 0, unlike nil. The throw relies on the
            // caller running inside Guarded, as the three conversion functions do.
            if (!v) throw std::invalid_argument("not a number: \"" + std::string(text) + "\"");
            return *v;
        }
        // Tables, functions, userdata and threads end here. No return follows, so this relies on
        // RaiseArgError not coming back.
        default: engine::RaiseArgError(L, idx, "number, string, boolean or nil");
    }
}

int IntFn(lua_State* L) {
    return Guarded(L, [L] {
        // Rounding and the range check are both done by Util::Int: 2.5 gives 2, 3.5 gives 4 and
        // true gives 1. The returned 1 is the count of results left on the Lua stack, not a value.
        lua_pushnumber(L, Util::Int(NumberArg(L, 1, Target::Whole)));
        return 1;
    });
}
int LongFn(lua_State* L) {
    return Guarded(L, [L] {
        // Lua receives the 64-bit result as a lua_Number, hence the cast; with the usual double,
        // whole numbers beyond 2^53 arrive as the nearest one it can hold.
        lua_pushnumber(L, static_cast<lua_Number>(Util::Long(NumberArg(L, 1, Target::Whole))));
        return 1;
    });
}
// The rounded decimal itself (0.12, not the float's 0.11999999731779).
int FloatFn(lua_State* L) {
    return Guarded(L, [L] {
        // Real lets a string keep its fraction, so "0.375" is parsed as 0.375 and comes out as
        // 0.38.
        lua_pushnumber(L, Util::Rounded2(NumberArg(L, 1, Target::Real)));
        return 1;
    });
}

// A scene object or a transform at `idx` as a transform; nil for nil or a destroyed one.
engine::Transform* TransformArg(lua_State* L, int idx) {
    // Nil has no box, so it is answered before the class tests; otherwise it would end in the
    // argument error at the bottom.
    if (lua_isnoneornil(L, idx)) return nullptr;
    engine::LuaBox* box = engine::ToBox(L, idx);
    // The class is tested before CheckClass so that the scene object branch still gets its turn
    // when the box is not a Transform.
    if (box && box->cls->IsA(engine::g_classOf<engine::Transform>))
        return static_cast<engine::Transform*>(engine::CheckClass(L, idx, engine::g_classOf<engine::Transform>, true));
    if (box && box->cls->IsA(engine::g_classOf<engine::SceneObject>)) {
        auto* o = static_cast<engine::SceneObject*>(engine::CheckClass(L, idx, engine::g_classOf<engine::SceneObject>, true));
        // CheckClass can give null for a destroyed object, so it is tested before its transform is
        // asked for.
        return o ? o->GetTransform() : nullptr;
    }
    engine::RaiseArgError(L, idx, "SceneObject or Transform");
}

// F is a template argument, so each use becomes a plain function that Lua can call, with no
// upvalue to carry the choice. F must accept a null transform, because TransformArg returns one
// for nil or a destroyed object.
template <engine::SceneObject* (*F)(engine::Transform*, std::string_view)>
int TreeFn(lua_State* L) {
    return Guarded(L, [L] {
        engine::Transform* t = TransformArg(L, 1);
        // The path is a temporary string that lives until this statement ends, long enough for F
        // to use its view; F must not keep that view.
        engine::Push(L, F(t, engine::Get<std::string>(L, 2)));
        return 1;
    });
}

// The object a box carries as the class declarations erase it; null when destroyed.
void* Erased(engine::LuaBox* box) {
    // A box with a token reaches its object through it, and the token's pointer is null once the
    // object is destroyed. A box without a token holds the object itself in `owned`.
    if (box->token) return box->token->object;
    return box->owned.get();
}

int ClearEventsFn(lua_State* L) {
    return Guarded(L, [L] {
        // The name is read before the nil test, so a bad name is reported even when there is no
        // object to clear.
        std::string name = engine::Get<std::string>(L, 2);
        if (lua_isnoneornil(L, 1)) return 0;
        engine::LuaBox* box = engine::ToBox(L, 1);
        // A value without a box, such as a plain table, has no class whose events could be looked
        // up. A destroyed object passes this test, since its box remains, and goes on with its
        // class and a null pointer.
        if (!box) engine::RaiseArgError(L, 1, "object");
        Util::ClearEvents(Erased(box), box->cls, name);
        return 0;
    });
}

int ClearAllEventsFn(lua_State* L) {
    return Guarded(L, [L] {
        // Nil is accepted and does nothing, as in ClearEventsFn, so scripts may pass a field that
        // was never set.
        if (lua_isnoneornil(L, 1)) return 0;
        engine::LuaBox* box = engine::ToBox(L, 1);
        if (!box) engine::RaiseArgError(L, 1, "object");
        Util::ClearAllEvents(Erased(box), box->cls);
        return 0;
    });
}

int SendEventMapFn(lua_State* L) {
    return Guarded(L, [L] {
        std::string name = engine::Get<std::string>(L, 1);
        // The type is settled before the LuaRef is made, so a number or string is refused here and
        // Util::SendEventMap does not have to tell it from a missing table.
        if (!lua_isnoneornil(L, 2) && !lua_istable(L, 2)) engine::RaiseArgError(L, 2, "table or nil");
        Util::SendEventMap(name, engine::LuaRef(L, 2));
        return 0;
    });
}

// TransformArg has already turned a scene object into its transform, so the Transform overloads of
// Child and Peer serve both kinds of argument.
engine::SceneObject* ChildOf(engine::Transform* t, std::string_view p) { return Util::Child(t, p); }
engine::SceneObject* PeerOf(engine::Transform* t, std::string_view p) { return Util::Peer(t, p); }
void DeleteDirectory(std::string path, bool recursive) { Util::DeleteDirectory(path, recursive); }
// The view carries its own length, so zero bytes in binary data do not end it.
void WriteBytes(std::string path, std::string_view bytes) { Util::WriteBytes(path, bytes); }

// Both font getters dereference f at once, so they need a live font.
std::string FontName(engine::Font* f) { return f->Name(); }
std::string FontPath(engine::Font* f) { return f->Path(); }

// StaticProperty takes a function as its template argument, so these constants are wrapped in
// getters; luaResDir and zbsDir are functions already and are bound directly.
bool OpenLuaSocket() { return LuaConst::openLuaSocket; }
bool OpenLuaDebugger() { return LuaConst::openLuaDebugger; }
std::string OsDir() { return LuaConst::osDir; }

}  // namespace

// Registers Util, Font and LuaConst with the binder. Static entries are bound straight from a C++
// function, while Raw entries read the Lua stack themselves because they accept several argument
// types or objects of different classes. The type lists of Raw entries are written by hand, so a
// change to what such a function accepts must be repeated there.
void DeclareUtilApi() {
    Declare<Util>("Util", "Helpers for scripts: conversions, ids, scene lookups, files, platform tests, logging and events.",
                  [](ClassDecl<Util>& d) {
        d.Raw("Int", &IntFn, true, "The value (number, numeric string, boolean or nil) as a 32-bit integer, halves to even.",
              {"number|string|boolean?"}, "integer")
            .Raw("Long", &LongFn, true, "The value as a 64-bit integer, halves to even.", {"number|string|boolean?"}, "integer")
            .Raw("Float", &FloatFn, true, "The value as a float rounded to 2 decimals, halves to even (0.125 gives 0.12).",
                 {"number|string|boolean?"}, "number")
            .Static<&Util::RandomInt>("RandomInt", "An integer from min up to but not including max (min when max is not above it).")
            .Static<&Util::Random>("Random", "A number from min to max, both included.")
            .Static<&Util::Uid>("Uid", "The text after its last \"_\" (all of it without one).")
            .Static<&Util::GUID>("GUID", "A new random GUID: 32 lower-case hex digits in groups 8-4-4-4-12.")
            .Static<&Util::GetTimeString>("GetTimeString", "Milliseconds since 1970-01-01 UTC as digits.")
            .Raw("Child", &TreeFn<&ChildOf>, true, "(objectOrTransform, path): the descendant at the slash-separated path, or nil.",
                 {"SceneObject|Transform", "string"}, "SceneObject?")
            .Raw("Peer", &TreeFn<&PeerOf>, true, "(objectOrTransform, path): the object at the path below its parent, or nil.",
                 {"SceneObject|Transform", "string"}, "SceneObject?")
            .Static<&Util::Enable>("Enable", "Switches a component on or off.")
            .Static<&Util::ClearChild>("ClearChild", "Destroys every child of the transform, last child first.")
            .Static<&Util::DataPath>("DataPath", "The content data directory with a trailing \"/\": the writable directory on phones, the package directory elsewhere.")
            .Static<&Util::GetRelativePath>("GetRelativePath", "DataPath as a file URL on phones; the package directory's file URL elsewhere.")
            .Static<&Util::AppContentPath>("AppContentPath", "Where the package's content lies, in the platform's form.")
            .Static<&Util::HaveDirectory>("HaveDirectory", "Whether the path is a directory.")
            .Static<&DeleteDirectory>("DeleteDirectory", "(path, recursive): removes the directory (with its content when recursive).")
            .Static<&Util::DeleteFile>("DeleteFile", "Removes the file (nothing when it is missing).")
            .Static<&Util::GetFileText>("GetFileText", "The whole file as text; nil with a warning when it cannot be read.")
            .Static<&WriteBytes>("WriteBytes", "(path, bytes): writes the file, making its directories.")
            .Static<&Util::LoadTexture2D>("LoadTexture2D", "(relativePath, readOnly): the picture from the writable directory, else the package, as a new ARGB32 texture (its pixels closed to scripts when readOnly); nil when missing or not a picture.")
            .Static<&Util::RenderTextureToTexture2D>("RenderTextureToTexture2D", "(renderTexture, rect): the rectangle's pixels (from the bottom-left) in a new ARGB32 texture; nil when outside.")
            .Static<&Util::SaveRenderTexture>("SaveRenderTexture", "(path, renderTexture): writes the whole render texture as PNG.")
            .Static<&Util::SaveTexture2D>("SaveTexture2D", "(path, texture): writes the texture as PNG.")
            .Static<&Util::GetDefaultFont>("GetDefaultFont", "The built-in font \"Arial.ttf\".")
            .Static<&Util::md5>("md5", "MD5 of a string as 32 lower-case hex digits.")
            .Static<&Util::md5file>("md5file", "MD5 of a file's bytes as 32 lower-case hex digits; \"\" when reading fails part-way.")
            .Static<&Util::IsMobile>("IsMobile", "Whether this runs as a phone or tablet.")
            .Static<&Util::IsAndroid>("IsAndroid", "Whether this runs as Android.")
            .Static<&Util::IsIOS>("IsIOS", "Whether this runs as iOS.")
            .Static<&Util::IsEditor>("IsEditor", "True on the desktop, where content is made and tried.")
            .Static<&Util::CheckEnvironment>("CheckEnvironment", "Always true.")
            .Static<&Util::CheckRuntimeFile>("CheckRuntimeFile", "0: this is not the content editor.")
            .Static<&Util::Log>("Log", "Writes an info line to the log.")
            .Static<&Util::LogWarning>("LogWarning", "Writes a warning line to the log.")
            .Static<&Util::LogError>("LogError", "Writes an error line to the log.")
            .Static<&Util::CallMethod>("CallMethod", "(module, function, {args}): the results of module.function, or nil without a script host.")
            .Static<&Util::ClearMemory>("ClearMemory", "Frees the assets nothing holds any more (textures, sprites, clips, meshes...) and runs full Lua collections.")
            .Raw("ClearEvents", &ClearEventsFn, true, "(object, name): removes every handler of that event or callback of the object.",
                 {"Object", "string"}, "")
            .Raw("ClearAllEvents", &ClearAllEventsFn, true, "(object): ClearEvents for every event and callback of its class.",
                 {"Object"}, "")
            .Raw("SendEventMap", &SendEventMapFn, true,
                 "(name, table or nil): sends the analytics event with the table's string pairs as parameters.",
                 {"string", "table?"}, "")
            .Static<&Util::ConvertTableToDic>("ConvertTableToDic", "A new table of the table's string keys with string values.")
            .Static<&Util::SendCanShowInterstitialAd>("SendCanShowInterstitialAd", "On Android, tells the native side whether interstitials may show.");
    });
    // Gives scripts the name and path of the font they get from Util.GetDefaultFont.
    Declare<engine::Font>("Font", "A font: its name and the face file serving it.", [](ClassDecl<engine::Font>& d) {
        d.Base<engine::EngineObject>()
            .Property<&FontName>("name", "The font's name (\"Arial.ttf\" for the built-in one).")
            .Property<&FontPath>("path", "The face file it is drawn from.");
    });
    Declare<LuaConst>("LuaConst", "The settings of the Lua binding layer.", [](ClassDecl<LuaConst>& d) {
        d.StaticProperty<&OpenLuaSocket>("openLuaSocket", "False: the socket library is not opened.")
            .StaticProperty<&OpenLuaDebugger>("openLuaDebugger", "False: the remote debugger is off.")
            .StaticProperty<&OsDir>("osDir", "The platform directory name: \"Android\".")
            .StaticProperty<&LuaConst::luaResDir>("luaResDir", "The binding layer's own directory: the writable directory, osDir and \"Lua\".")
            .StaticProperty<&LuaConst::zbsDir>("zbsDir", "Where debugger scripts would live: luaResDir and \"/mobdebug/\".");
    });
}

}  // namespace lumo
