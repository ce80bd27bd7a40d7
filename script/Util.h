// Util: the static helpers of scripts and shell code: conversions, random numbers,
// ids and time stamps, scene-tree lookups, file and path helpers, picture saving,
// platform tests, logging, calls into Lua, event clearing and the hand-off of
// script tables to analytics. The file operations act on the paths they are given:
// that is their job. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/LuaRef.h"

namespace lumo::engine {
struct ClassInfo;
struct Rect;
class Font;
class RenderTexture;
class Texture2D;
}

namespace lumo {

class Util {
public:
    // Refilled by each SendEventMap.
    static inline std::map<std::string, std::string> _map;

    // ---- conversions: whole numbers round half to even; out of range throws std::overflow_error.
    static int32_t Int(double value);
    static int64_t Long(double value);
    // The value as a float rounded to 2 decimals, half to even (0.125 -> 0.12, 0.375 -> 0.38).
    static float Float(double value);
    // The same rounding in double precision: the decimal scripts see.
    static double Rounded2(double value);

    // ---- random numbers
    // From min up to but not including max; min when min is not below max.
    static int32_t RandomInt(int32_t min, int32_t max);
    // From min to max, both included.
    static float Random(float min, float max);

    // ---- ids and time
    // The text after its last "_" (all of it when it has none).
    static std::string Uid(const std::string& text);
    // A new random GUID, 32 lower-case hex digits grouped 8-4-4-4-12.
    static std::string GUID();
    // Milliseconds since 1970-01-01 00:00 UTC, rounded half to even, as digits.
    static std::string GetTimeString();

    // ---- scene tree (null in, null out)
    // The descendant at the slash-separated path below it.
    static engine::SceneObject* Child(engine::Transform* t, std::string_view path);
    static engine::SceneObject* Child(engine::SceneObject* o, std::string_view path);
    // The object at the path below its parent; null for a root.
    static engine::SceneObject* Peer(engine::Transform* t, std::string_view path);
    static engine::SceneObject* Peer(engine::SceneObject* o, std::string_view path);
    static void Enable(engine::Component* c, bool enabled);
    // Destroys every child, last child first.
    static void ClearChild(engine::Transform* t);

    // ---- files and paths
    // Writable data directory plus "/" on phones and tablets, the package directory plus "/" elsewhere.
    static std::string DataPath();
    // "file:///" + DataPath() on phones; "file://" + the package directory + "/" elsewhere.
    static std::string GetRelativePath();
    // The package's content location: "jar:file://{package}!/assets/" on Android,
    // "{package}/Raw/" on iOS, "{package}/" elsewhere (the package directory stands
    // for the app's data path).
    static std::string AppContentPath();
    static bool HaveDirectory(const std::string& path);
    // Throws std::runtime_error when the directory is missing, or holds something and
    // `recursive` is false.
    static void DeleteDirectory(const std::string& path, bool recursive);
    // Nothing for a missing file; throws std::runtime_error for a directory.
    static void DeleteFile(const std::string& path);
    // The whole file; null with a warning when it cannot be read.
    static std::optional<std::string> GetFileText(const std::string& path);
    // Makes the file's directories, then writes it (a crash leaves the old file or
    // the new one). Throws std::runtime_error when it cannot.
    static void WriteBytes(const std::string& path, std::string_view bytes);
    static std::string md5(const std::string& source);
    // MD5 of the file's bytes as 32 lower-case hexadecimal digits; "" (logged as
    // "md5file() fail, error:") when reading fails part-way. Throws std::runtime_error
    // when the file cannot be opened: callers check that it exists first.
    static std::string md5file(const std::string& file);

    // ---- pictures: textures made here belong to the engine's run-time objects.
    // {writable}/{relativePath}, else {package}/{relativePath}, decoded into a new
    // ARGB32 texture, not readable by scripts when `readOnly`; null when neither file
    // exists or the bytes do not decode.
    static engine::Texture2D* LoadTexture2D(const std::string& relativePath, bool readOnly);
    // The rectangle's pixels (from the render texture's bottom-left) in a new ARGB32
    // texture of its size; null for no render texture, or a rectangle not wholly
    // inside it (logged).
    static engine::Texture2D* RenderTextureToTexture2D(engine::RenderTexture* rt, const engine::Rect& rect);
    // The whole picture as PNG, written with WriteBytes; throws std::runtime_error
    // for no picture or one without pixels.
    static void SaveRenderTexture(const std::string& path, engine::RenderTexture* rt);
    static void SaveTexture2D(const std::string& path, engine::Texture2D* texture);
    // The engine's built-in font "Arial.ttf".
    static engine::Font* GetDefaultFont();

    // ---- platform
    static bool IsMobile();
    static bool IsAndroid();
    static bool IsIOS();
    // True off a phone: the desktop runner is where content is made and tried.
    static bool IsEditor();
    static bool CheckEnvironment() { return true; }
    // 0: this is not the content editor.
    static int CheckRuntimeFile() { return 0; }

    // ---- logging
    static void Log(const std::string& text);
    static void LogWarning(const std::string& text);
    static void LogError(const std::string& text);

    // ---- script
    // Null when the Lua host does not exist; else the host's CallFunction of "module.func".
    static std::optional<std::vector<engine::LuaRef>> CallMethod(const std::string& module, const std::string& func,
                                                                 const std::vector<engine::LuaRef>& args);
    // Runs a full Lua collection when the host exists, unloads the engine assets nothing
    // holds any more (Resources::UnloadUnusedAssets), then collects again.
    static void ClearMemory();

    // ---- events: the callbacks and events a class declares (its bases' too).
    // `object` as the binder erases it (the EngineObject* of an engine object).
    static void ClearEvents(void* object, const engine::ClassInfo* cls, const std::string& eventName);
    static void ClearAllEvents(void* object, const engine::ClassInfo* cls);

    // ---- analytics
    // The analytics event with the table's string keys and string values (in `_map`);
    // for no table (nil), the event with an empty text parameter.
    static void SendEventMap(const std::string& eventName, const engine::LuaRef& table);
    // The table's string keys with string values; empty for none.
    static std::map<std::string, std::string> ConvertTableToDic(const engine::LuaRef& table);

    // ---- ads: on Android, tells the native bridge object whether interstitials may show.
    static void SendCanShowInterstitialAd(bool allowed);

    // ---- components (shell code only)
    // Removes every T of the object and adds a fresh one.
    template <class T>
    static T* Add(engine::SceneObject* o) {
        if (!o) return nullptr;
        for (auto& c : o->Components())
            if (dynamic_cast<T*>(c.get())) o->GetWorld().Destroy(c.get());
        return o->AddComponent<T>();
    }
    template <class T>
    static T* Add(engine::Transform* t) {
        return t ? Add<T>(t->Object()) : nullptr;
    }
    // The T on the descendant at `path`, or null.
    template <class T>
    static T* Get(engine::Transform* t, std::string_view path) {
        engine::SceneObject* o = Child(t, path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    template <class T>
    static T* Get(engine::SceneObject* o, std::string_view path) {
        return Get<T>(o ? o->GetTransform() : nullptr, path);
    }
    template <class T>
    static T* Get(engine::Component* c, std::string_view path) {
        return Get<T>(c ? c->GetTransform() : nullptr, path);
    }
};

// Declares Util for scripts.
void DeclareUtilApi();

}  // namespace lumo
