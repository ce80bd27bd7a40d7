/*
 * Connects the engine's rendering types to Lua: small free functions turn script arguments into
 * engine calls, and DeclareRenderClasses lists them in the class registry under their script
 * names. Where a plain C++ signature is enough, the typed binder wraps the function; where an
 * argument may have several types or counts, the function reads the Lua stack itself. Textures,
 * render textures and materials made by a script are handed to RenderObjects, which owns them
 * while the script side gets a raw pointer, and DestroyAny gives them back. Wrong arguments become
 * errors, either thrown as runtime_error or raised with RaiseArgError, while several setters
 * replace an unknown value with a default.
 */
#include "engine/render/RenderClasses.h"

#include <memory>
#include <stdexcept>

#include "engine/bundles/AssetStore.h"
#include "engine/bundles/Material.h"
#include "engine/bundles/Texture2D.h"
#include "engine/core/World.h"
#include "engine/lua/AssetClasses.h"
#include "engine/lua/ClassDecl.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Png.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace lumo::engine {
namespace {

// Empty tag types. Declare needs a C++ type for each script class, and GL, Graphics and
// TextureFormat have only statics and constants, so no instance is ever made here.
struct GLApi {};
struct GraphicsApi {};
struct TextureFormatApi {};

// The largest side in pixels. At four bytes a pixel the largest square takes 16384 * 16384 * 4 =
// 1073741824 bytes, which still fits a signed 32-bit int.
constexpr int kMaxSide = 16384;

// Called before a texture is constructed, so a bad size raises an error and allocates nothing:
// 16384 x 1 passes, while 0 x 5 and 16385 x 1 throw.
void CheckSize(int w, int h) {
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        throw std::runtime_error("texture size must be 1.." + std::to_string(kMaxSide) + " a side, not " +
                                 std::to_string(w) + "x" + std::to_string(h));
}

// Turns a script's number into a format. 0 counts as "not given", because NewTexture2D passes
// value_or(0) for a missing argument, and it selects RGBA32; a number that matches neither format
// throws instead of falling back.
TextureFormat FormatOf(int f) {
    if (f == 0 || f == static_cast<int>(TextureFormat::RGBA32)) return TextureFormat::RGBA32;
    if (f == static_cast<int>(TextureFormat::ARGB32)) return TextureFormat::ARGB32;
    throw std::runtime_error("texture format must be TextureFormat.RGBA32 or TextureFormat.ARGB32");
}

// ---- Texture
int TexWidth(Texture* t) { return t->Width(); }
int TexHeight(Texture* t) { return t->Height(); }
int TexFilter(Texture* t) { return static_cast<int>(t->filterMode); }
// Never fails: 0 selects Point and 2 Trilinear, and every other number becomes Bilinear. A script
// that sets 7 therefore reads back the number of Bilinear, not 7.
void TexSetFilter(Texture* t, int f) { t->filterMode = f == 0 ? FilterMode::Point : (f == 2 ? FilterMode::Trilinear : FilterMode::Bilinear); }

// ---- Texture2D
Texture2D* NewTexture2D(int w, int h, std::optional<int> format) {
    // The size check comes first, before any memory is taken. The store then owns the texture, so
    // the returned pointer holds only until Destroy, UnloadUnused or DestroyAll removes it there.
    CheckSize(w, h);
    return RenderObjects::Shared().Keep(std::make_unique<Texture2D>("Texture2D", w, h, FormatOf(format.value_or(0))));
}
int T2Format(Texture2D* t) { return static_cast<int>(t->Format()); }
// Reading the pixels of a texture that is not readable is an error.
Color T2GetPixel(Texture2D* t, int x, int y) {
    // Called for the error it raises on a texture that is not readable; the bytes it returns are
    // dropped. It has to stay ahead of the read below.
    t->ReadPixels();
    return t->GetPixel(x, y);
}
int T2Wrap(Texture2D* t) { return static_cast<int>(t->WrapMode()); }
// Only 0 means Repeat. Any other number, not just 1, selects Clamp, and nothing is raised for an
// unknown one.
void T2SetWrap(Texture2D* t, int m) { t->SetWrapMode(m == 0 ? TextureWrapMode::Repeat : TextureWrapMode::Clamp); }
bool T2Readable(Texture2D* t) { return t->IsReadable(); }
void T2SetPixel(Texture2D* t, int x, int y, Color c) { t->SetPixel(x, y, c); }
Color T2Bilinear(Texture2D* t, float u, float v) {
    t->ReadPixels();
    return t->GetPixelBilinear(u, v);
}
void T2Apply(Texture2D* t) { t->Apply(); }
bool T2ReadPixels(Texture2D* t, Rect r, int dx, int dy) {
    // The casts drop the fraction toward zero for each part on its own: a Rect of x 10.9 and width
    // 3.7 copies from column 10 with width 3.
    return Graphics::ReadPixels(*t, static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                static_cast<int>(r.height), dx, dy);
}
std::string T2EncodePng(Texture2D* t) {
    t->ReadPixels();
    // A std::string serves as a byte buffer here. It carries its own length, so the zero bytes
    // inside a PNG do not cut it short.
    std::string out;
    EncodePng(*t, out);
    return out;
}
// Builds the string from an iterator pair, so zero bytes are kept. Both calls must give a
// reference to the same container, or the two iterators would not belong together.
std::string T2Raw(Texture2D* t) { return std::string(t->ReadPixels().begin(), t->ReadPixels().end()); }

// ---- RenderTexture
RenderTexture* NewRT(int w, int h, std::optional<int> depth) {
    // Unlike the width and height setters, which clamp, creation refuses a size out of range. A
    // missing depth argument becomes 0, no depth buffer; any positive depth ends up as 24 bits in
    // the RenderTexture constructor.
    CheckSize(w, h);
    return RenderObjects::Shared().Keep(std::make_unique<RenderTexture>(w, h, depth.value_or(0)));
}
// The upper limit is applied here and the lower one in RenderTexture::SetSize: 20000 becomes
// 16384, and 0 or a negative number becomes 1. Setting the width it already has keeps the pixels.
void RTSetWidth(RenderTexture* t, int w) { t->SetWidth(std::min(w, kMaxSide)); }
void RTSetHeight(RenderTexture* t, int h) { t->SetHeight(std::min(h, kMaxSide)); }
int RTDepth(RenderTexture* t) { return t->DepthBits(); }
bool RTIsCreated(RenderTexture* t) { return t->IsCreated(); }
bool RTCreate(RenderTexture* t) {
    // Does nothing when the texture already holds pixels, so a repeated Create does not clear a
    // drawing. The result is true in both cases.
    t->Create();
    return true;
}
void RTRelease(RenderTexture* t) { t->Release(); }
RenderTexture* RTActive() { return Graphics::Active(); }
void RTSetActive(RenderTexture* t) { Graphics::SetActive(t); }
// A failed write is logged with its reason and reported as false rather than raised, so the
// calling script goes on and has to look at the result.
bool RTSave(RenderTexture* t, std::string path) {
    std::string why;
    if (WritePng(*t, path, &why)) return true;
    Log::Error("RenderTexture: cannot write " + path + ": " + why);
    return false;
}

// ---- Shader
Shader* ShaderFind(std::string name) { return Shader::Find(name); }
int ShaderId(std::string name) { return Shader::PropertyToID(name); }
std::string ShaderName(Shader* s) { return s->Name(); }

// ---- Material: property keys are names or ids.
int Key(lua_State* L, int idx) {
    // Compares the exact type because lua_isnumber also accepts strings that look like numbers:
    // "12" must stay a property name, while 12 is an id. A fraction is cut off, so 3.7 means id 3.
    if (lua_type(L, idx) == LUA_TNUMBER) return static_cast<int>(lua_tonumber(L, idx));
    // Names are turned into ids here, so the Material calls below deal with ids only. Nothing is
    // returned after the error that follows, which relies on RaiseArgError not coming back.
    if (lua_type(L, idx) == LUA_TSTRING) return Shader::PropertyToID(lua_tostring(L, idx));
    RaiseArgError(L, idx, "property name or id");
}
// The receiver of a raw method. It takes the first stack place, which is why the methods below
// read the key at index 2 and a value at index 3.
Material* Mat(lua_State* L) { return static_cast<Material*>(CheckSelf(L, g_classOf<Material>)); }

// Reads the fields by name with 0 as the fallback: {x = 1, y = 2} gives (1, 2, 0, 0). A list such
// as {1, 2} has no field named x or y, so its numbers are not picked up.
glm::vec4 GetVec4(lua_State* L, int idx) {
    if (!lua_istable(L, idx)) RaiseArgError(L, idx, "vector table {x, y, z, w}");
    return glm::vec4(detail::Field(L, idx, "x", 0), detail::Field(L, idx, "y", 0), detail::Field(L, idx, "z", 0),
                     detail::Field(L, idx, "w", 0));
}
// Leaves exactly one new value, the table, on the stack. Each lua_setfield pops the number just
// pushed, so the table is at -2 every time; the 4 reserves room for the named fields up front.
void PushVec4(lua_State* L, glm::vec4 v) {
    lua_createtable(L, 0, 4);
    lua_pushnumber(L, v.x), lua_setfield(L, -2, "x");
    lua_pushnumber(L, v.y), lua_setfield(L, -2, "y");
    lua_pushnumber(L, v.z), lua_setfield(L, -2, "z");
    lua_pushnumber(L, v.w), lua_setfield(L, -2, "w");
}

// Makes a material from whatever the first argument is: a Material is cloned, a Shader is used
// directly, and a string is taken as a shader's name. It reads index 1 because it is a static
// function without a receiver.
int MatNew(lua_State* L) {
    std::unique_ptr<Material> m;
    // ToBox may give null, for a string for example, so b is tested before its class. The variable
    // stays in scope for the else branch below, which has to repeat the test.
    if (LuaBox* b = ToBox(L, 1); b && b->cls->IsA(g_classOf<Material>)) {
        auto* src = static_cast<Material*>(CheckClass(L, 1, g_classOf<Material>, false));
        // The copy keeps the name of its source, while the other two branches name the new one
        // "Material".
        m = src->Clone(src->Name());
    } else if (b && b->cls->IsA(g_classOf<Shader>)) {
        m = std::make_unique<Material>("Material", static_cast<Shader*>(CheckClass(L, 1, g_classOf<Shader>, false)));
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        // Tested by exact type, so a number is not quietly taken as a shader name and ends in the
        // argument error below.
        m = std::make_unique<Material>("Material", std::string_view(lua_tostring(L, 1)));
    } else {
        RaiseArgError(L, 1, "Shader, Material or shader name");
    }
    // Ownership moves to the store before Lua sees the object. The box pushed here only refers to
    // it, and m is empty afterwards.
    PushObject(L, RenderObjects::Shared().Keep(std::move(m)), g_classOf<Material>);
    return 1;
}
// Lua's numbers are doubles by default and the property is a float, so a value may come back
// slightly changed: 0.1 is read back as about 0.100000001.
int MatSetFloat(lua_State* L) {
    Mat(L)->SetFloat(Key(L, 2), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}
int MatGetFloat(lua_State* L) {
    lua_pushnumber(L, Mat(L)->GetFloat(Key(L, 2), 0.0f));
    return 1;
}
int MatSetColor(lua_State* L) {
    Mat(L)->SetColor(Key(L, 2), Get<Color>(L, 3));
    return 0;
}
int MatGetColor(lua_State* L) {
    Push(L, Mat(L)->GetColor(Key(L, 2), Color{0, 0, 0, 0}));
    return 1;
}
int MatSetVector(lua_State* L) {
    Mat(L)->SetVector(Key(L, 2), GetVec4(L, 3));
    return 0;
}
int MatGetVector(lua_State* L) {
    PushVec4(L, Mat(L)->GetVector(Key(L, 2)));
    return 1;
}
int MatSetTexture(lua_State* L) {
    // The final true lets nil through, which arrives as a null pointer and clears the property.
    // The check is against Texture, the common base, so a Texture2D and a RenderTexture are both
    // accepted.
    Mat(L)->SetTexture(Key(L, 2), static_cast<Texture*>(CheckClass(L, 3, g_classOf<Texture>, true)));
    return 0;
}
int MatGetTexture(lua_State* L) {
    PushObject(L, Mat(L)->GetTexture(Key(L, 2)), g_classOf<Texture>);
    return 1;
}
int MatHasProperty(lua_State* L) {
    lua_pushboolean(L, Mat(L)->HasProperty(Key(L, 2)));
    return 1;
}
Shader* MatShader(Material* m) { return m->GetShader(); }
void MatSetShader(Material* m, Shader* s) { m->SetShader(s); }
std::string MatShaderName(Material* m) { return m->ShaderName(); }
Texture* MatMain(Material* m) { return m->MainTexture(); }
void MatSetMain(Material* m, Texture* t) { m->SetMainTexture(t); }
Color MatColor(Material* m) { return m->MainColor(); }
void MatSetColorProp(Material* m, Color c) { m->SetMainColor(c); }
void MatCopy(Material* m, Material* from) {
    // A nil source leaves the material as it was instead of raising an error.
    if (from) m->CopyPropertiesFrom(*from);
}
// The optional pass number is accepted but has no effect, since the parameter is unnamed. The
// material becomes current in Graphics, and the result is true whatever was passed.
bool MatSetPass(Material* m, std::optional<int>) {
    Graphics::SetPass(m);
    return true;
}

// ---- Graphics and GL
void GfxBlit(Texture* src, RenderTexture* dst, Material* m) { Graphics::Blit(src, dst, m); }
void GfxDrawTexture(Rect r, Texture* t, Material* m) { Graphics::DrawTexture(r, t, m); }
void GLPush() { Graphics::PushMatrix(); }
void GLPop() { Graphics::PopMatrix(); }
// Reads the stack itself because the number of arguments picks the overload. Four or more use the
// first four as left, right, bottom and top; with three or fewer, those given are ignored and the
// target's own pixels are used.
int GLLoadPixel(lua_State* L) {
    if (lua_gettop(L) >= 4)
        Graphics::LoadPixelMatrix(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)),
                                  static_cast<float>(luaL_checknumber(L, 3)), static_cast<float>(luaL_checknumber(L, 4)));
    else
        Graphics::LoadPixelMatrix();
    return 0;
}
void GLLoadIdentity() { Graphics::LoadIdentity(); }
void GLBegin(int mode) {
    // The accepted numbers are cast straight to Primitive, so they have to equal its enumerators
    // as well as kTriangles, kStrip and kQuads below. Without the test, a script could put a value
    // into the enum that names no primitive.
    if (mode != 4 && mode != 5 && mode != 7) throw std::runtime_error("GL.Begin takes GL.TRIANGLES, GL.TRIANGLE_STRIP or GL.QUADS");
    Graphics::Begin(static_cast<Primitive>(mode));
}
void GLEnd() { Graphics::End(); }
void GLTexCoord2(float u, float v) { Graphics::TexCoord(u, v); }
void GLColor(Color c) { Graphics::Color(c); }
void GLVertex3(float x, float y, float z) { Graphics::Vertex(glm::vec3(x, y, z)); }
void GLVertex(glm::vec3 v) { Graphics::Vertex(v); }
void GLClear(bool depth, bool color, Color c) { Graphics::Clear(depth, color, c); }
// Named objects rather than literals, because StaticConst takes an address as its template
// argument. GLBegin tests for the same three numbers, so a change here needs one there.
const int kTriangles = 4, kStrip = 5, kQuads = 7;
const int kRGBA32 = static_cast<int>(TextureFormat::RGBA32), kARGB32 = static_cast<int>(TextureFormat::ARGB32);

// ---- Rect and Ray
Rect NewRect(float x, float y, float w, float h) { return Rect{x, y, w, h}; }
bool RectOverlaps(Rect* a, Rect b) { return a->Overlaps(b); }
bool RectContains(Rect* a, glm::vec2 p) { return a->Contains(p); }
// Normalising a zero vector would divide by zero and fill the ray with NaN, so such a direction
// becomes +z. Otherwise the length is taken out: (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A
// NaN direction fails the comparison too and also becomes +z.
Ray NewRay(glm::vec3 o, glm::vec3 d) { return Ray{o, glm::length(d) > 0 ? glm::normalize(d) : glm::vec3(0, 0, 1)}; }
glm::vec3 RayPoint(Ray* r, float d) { return r->GetPoint(d); }

// ---- Camera
Camera* CamMain() { return Camera::Main(); }
std::vector<Camera*> CamAll() { return Camera::AllCameras(); }
int CamClear(Camera* c) { return static_cast<int>(c->clearFlags); }
// The range test keeps the cast within 1..4; anything else, such as 0 or 9, becomes SolidColor
// without an error.
void CamSetClear(Camera* c, int f) { c->clearFlags = f >= 1 && f <= 4 ? static_cast<CameraClearFlags>(f) : CameraClearFlags::SolidColor; }
int CamPW(Camera* c) { return c->PixelWidth(); }
int CamPH(Camera* c) { return c->PixelHeight(); }
float CamAspect(Camera* c) { return c->Aspect(); }
glm::vec3 CamW2S(Camera* c, glm::vec3 p) { return c->WorldToScreenPoint(p); }
glm::vec3 CamS2W(Camera* c, glm::vec3 p) { return c->ScreenToWorldPoint(p); }
glm::vec3 CamW2V(Camera* c, glm::vec3 p) { return c->WorldToViewportPoint(p); }
glm::vec3 CamV2W(Camera* c, glm::vec3 p) { return c->ViewportToWorldPoint(p); }
Ray CamRay(Camera* c, glm::vec3 p) { return c->ScreenPointToRay(p); }
void CamReset(Camera* c) { c->ResetProjectionMatrix(); }

// Object.Destroy: scene objects and components at the end of the frame; what
// scripts made (textures, materials, meshes) and kept bundle assets at once.
void DestroyAny(EngineObject* o) {
    // Destroying nil is allowed and does nothing.
    if (!o) return;
    // The static type says only EngineObject, so the real kind is found at run time. Scene objects
    // and components belong to a world, which has to remove them itself; they never reach the
    // stores below.
    if (auto* so = dynamic_cast<SceneObject*>(o)) {
        so->GetWorld().Destroy(so);
    } else if (auto* c = dynamic_cast<Component*>(o)) {
        c->GetWorld().Destroy(c);
    } else if (!RenderObjects::Shared().Destroy(o)) {
        // Reached only when RenderObjects answered false, meaning that it does not own the object.
        // An Asset is then passed to the bundle store, and an object of any other kind is left
        // alone. When RenderObjects answered true, o has already been deleted and must not be
        // touched.
        if (auto* a = dynamic_cast<Asset*>(o)) AssetStore::Shared().DestroyAsset(a);
    }
}

}  // namespace

// Fills the registry once, however often it is called. The order matters where classes build on
// each other: a class named in Base is declared earlier, as Texture is before Texture2D and
// RenderTexture.
void DeclareRenderClasses() {
    static bool declared = false;
    if (declared) return;
    // Set before anything is declared, because DeclareAssetClasses calls back into this function.
    // The nested call then returns at the test above; with the flag set later, the two would keep
    // calling each other or declare classes twice.
    declared = true;
    DeclareAssetClasses();  // Asset first; it comes back here once it has declared Asset
    Declare<Texture>("Texture", "A picture that materials sample: a Texture2D or a RenderTexture. Rows count from the bottom.", [](ClassDecl<Texture>& d) {
        // A Property given one function has no setter, so scripts can read width and height here
        // but not assign them; filterMode names both a getter and a setter.
        d.Base<Asset>()
            .Property<&TexWidth>("width", "Width in pixels.")
            .Property<&TexHeight>("height", "Height in pixels.")
            .Property<&TexFilter, &TexSetFilter>("filterMode", "0 point, 1 bilinear (default), 2 trilinear (sampled as bilinear).");
    });
    Declare<TextureFormatApi>("TextureFormat", "Byte orders of a texture's raw data.", [](ClassDecl<TextureFormatApi>& d) {
        d.StaticConst<&kRGBA32>("RGBA32", "R, G, B, A bytes (decoded pictures).")
            .StaticConst<&kARGB32>("ARGB32", "A, R, G, B bytes.");
    });
    Declare<Texture2D>("Texture2D", "A picture in memory, RGBA8, row 0 at the bottom; its format tags the byte order of its raw data.", [](ClassDecl<Texture2D>& d) {
        d.Base<Texture>()
            .Static<&NewTexture2D>("New", "A transparent black texture of w x h pixels (1..16384) in TextureFormat.RGBA32 or ARGB32.")
            .Property<&T2Format>("format", "TextureFormat.RGBA32 or TextureFormat.ARGB32.")
            .Property<&T2Wrap, &T2SetWrap>("wrapMode", "0 repeat, 1 clamp: how coordinates outside 0..1 sample.")
            .Property<&T2Readable>("isReadable", "Whether scripts may read its pixels (GetPixel, GetRawTextureData, EncodeToPNG).")
            .Method<&T2GetPixel>("GetPixel", "The colour at (x, y) from the bottom-left; outside clamps to the edge; an error unless isReadable.")
            .Method<&T2SetPixel>("SetPixel", "Writes (x, y) from the bottom-left, rounded to 8 bits; outside does nothing.")
            .Method<&T2Bilinear>("GetPixelBilinear", "The colour at (u, v) with the filter, clamped at the edges.")
            .Method<&T2Apply>("Apply", "Marks the pixels uploaded (they are drawn from memory).")
            .Method<&T2ReadPixels>("ReadPixels", "Copies a rectangle of the active render texture to (x, y); false without one.")
            .Method<&T2EncodePng>("EncodeToPNG", "The picture as PNG bytes.")
            .Method<&T2Raw>("GetRawTextureData", "The raw bytes, bottom row first, in the texture's format.");
    });
    Declare<RenderTexture>("RenderTexture", "A drawing target: RGBA8, row 0 at the bottom, starting transparent black.", [](ClassDecl<RenderTexture>& d) {
        // Width and height are declared again, with the getters of Texture but with setters added,
        // since only a render texture can change its size.
        d.Base<Texture>()
            .Static<&NewRT>("New", "A render texture of w x h pixels (1..16384), with a depth buffer when depth > 0.")
            .StaticProperty<&RTActive, &RTSetActive>("active", "The target of drawing; nil: drawing does nothing.")
            .Property<&TexWidth, &RTSetWidth>("width", "Width in pixels; setting another reallocates it cleared.")
            .Property<&TexHeight, &RTSetHeight>("height", "Height in pixels; setting another reallocates it cleared.")
            .Property<&RTDepth>("depth", "Bits of its depth buffer (0 or 24).")
            .Field<&RenderTexture::useMipMap>("useMipMap", "Kept; only mip 0 exists.")
            .Method<&RTIsCreated>("IsCreated", "Whether it holds pixels (false after Release).")
            .Method<&RTCreate>("Create", "Allocates cleared pixels when released.")
            .Method<&RTRelease>("Release", "Frees the pixels until it is drawn to again.")
            .Method<&RTSave>("SavePNG", "Writes it as a PNG file; false (logged) when it cannot.");
    });
    Declare<Shader>("Shader", "A shader found by name; every name runs the built-in program (docs/render.md).", [](ClassDecl<Shader>& d) {
        d.Base<EngineObject>()
            .Static<&ShaderFind>("Find", "The shader of that name (never nil).")
            .Static<&ShaderId>("PropertyToID", "The number of a property name, the same for the whole run.")
            .Property<&ShaderName>("name", "Its name.");
    });
    Declare<Material>("Material", "A shader and named properties (floats, colours, vectors, textures), by name or id.", [](ClassDecl<Material>& d) {
        // The property methods use Raw because a key may be a name or an id, which one C++
        // parameter type cannot express. Raw entries carry a handwritten signature, and it shows
        // the key as "string" although Key takes numbers too. The bool is true for New, which has
        // no receiver, and false for the methods.
        d.Base<Asset>()
            .Raw("New", &MatNew, true, "A material on a Shader, a shader name, or a copy of a Material.", {"Shader"}, "Material")
            .Property<&MatShader, &MatSetShader>("shader", "Its shader.")
            .Property<&MatShaderName>("shaderName", "Its shader's name.")
            .Property<&MatMain, &MatSetMain>("mainTexture", "The \"_MainTex\" texture.")
            .Property<&MatColor, &MatSetColorProp>("color", "The \"_Color\" colour (white when unset).")
            .Raw("SetFloat", &MatSetFloat, false, "Sets a float property by name or id.", {"string", "number"}, "")
            .Raw("GetFloat", &MatGetFloat, false, "A float property by name or id (0 when unset).", {"string"}, "number")
            .Raw("SetColor", &MatSetColor, false, "Sets a colour property by name or id.", {"string", "Color"}, "")
            .Raw("GetColor", &MatGetColor, false, "A colour property by name or id (transparent black when unset).", {"string"}, "Color")
            .Raw("SetVector", &MatSetVector, false, "Sets a vector property {x, y, z, w} by name or id.", {"string", "table"}, "")
            .Raw("GetVector", &MatGetVector, false, "A vector property {x, y, z, w} by name or id.", {"string"}, "table")
            .Raw("SetTexture", &MatSetTexture, false, "Sets a texture property by name or id (nil clears it).", {"string", "Texture?"}, "")
            .Raw("GetTexture", &MatGetTexture, false, "A texture property by name or id, or nil.", {"string"}, "Texture")
            .Raw("HasProperty", &MatHasProperty, false, "Whether the property was set.", {"string"}, "boolean")
            .Method<&MatCopy>("CopyPropertiesFromMaterial", "Takes every property of the other material.")
            .Method<&MatSetPass>("SetPass", "Makes it the material of the next GL primitives; true.");
    });
    Declare<Rect>("Rect", "A rectangle: x, y of its first corner (the lower-left where y points up), then its size.", [](ClassDecl<Rect>& d) {
        d.Static<&NewRect>("New", "A rectangle (x, y, width, height).")
            .Field<&Rect::x>("x", "Left edge.")
            .Field<&Rect::y>("y", "First y edge (the bottom where y points up).")
            .Field<&Rect::width>("width", "Width.")
            .Field<&Rect::height>("height", "Height.")
            .Method<&RectOverlaps>("Overlaps", "Whether the two overlap; touching edges do not.")
            .Method<&RectContains>("Contains", "Whether the point lies inside or on the edge.");
    });
    Declare<Ray>("Ray", "A ray: an origin and a unit direction.", [](ClassDecl<Ray>& d) {
        d.Static<&NewRay>("New", "A ray from origin along direction (normalised).")
            .Field<&Ray::origin>("origin", "Where it starts.")
            .Field<&Ray::direction>("direction", "Its unit direction.")
            .Method<&RayPoint>("GetPoint", "The point at that distance along it.");
    });
    Declare<GraphicsApi>("Graphics", "Textures drawn into render textures.", [](ClassDecl<GraphicsApi>& d) {
        d.Static<&GfxBlit>("Blit", "Source over all of dest: copied without a material, blended through one (source as \"_MainTex\").")
            .Static<&GfxDrawTexture>("DrawTexture", "The texture into a rectangle of the current projection through the material (nil: alpha blend).");
    });
    // A script's calls follow an order: SetPass on a material, Begin, then TexCoord2 and Color
    // ahead of the vertices they should apply to, and finally End, which does the drawing. Every
    // PushMatrix is matched by a PopMatrix to get the saved matrices back.
    Declare<GLApi>("GL", "Immediate-mode drawing into the active render texture.", [](ClassDecl<GLApi>& d) {
        d.StaticConst<&kTriangles>("TRIANGLES", "Begin mode: three vertices a triangle.")
            .StaticConst<&kStrip>("TRIANGLE_STRIP", "Begin mode: each vertex after two makes a triangle with the two before.")
            .StaticConst<&kQuads>("QUADS", "Begin mode: four vertices a quad.")
            .Static<&GLPush>("PushMatrix", "Saves the projection and model-view.")
            .Static<&GLPop>("PopMatrix", "Restores what the last PushMatrix saved.")
            .Raw("LoadPixelMatrix", &GLLoadPixel, true, "Projection of (left, right, bottom, top) onto the target; none: its pixels, y up.",
                 {"number?", "number?", "number?", "number?"}, "")
            .Static<&GLLoadIdentity>("LoadIdentity", "The model-view becomes the identity.")
            .Static<&GLBegin>("Begin", "Starts a primitive: GL.TRIANGLES, GL.TRIANGLE_STRIP or GL.QUADS.")
            .Static<&GLEnd>("End", "Draws the primitive through the material of SetPass.")
            .Static<&GLTexCoord2>("TexCoord2", "The texture coordinate of the next vertices.")
            .Static<&GLColor>("Color", "The colour of the next vertices; the primitive then ignores \"_Color\".")
            .Static<&GLVertex3>("Vertex3", "A vertex at (x, y, z).")
            .Static<&GLVertex>("Vertex", "A vertex at a Vector3.")
            .Static<&GLClear>("Clear", "Clears the active target's depth and/or colour.");
    });
    Declare<Camera>("Camera", "A view of the world along its +z; screen points are pixels from the bottom-left, z the depth.", [](ClassDecl<Camera>& d) {
        // Most settings are bound as plain fields and are written without a check. The clear flags
        // go through functions instead, because they are an enum that has to be converted and kept
        // in range.
        d.Base<Component>()
            .Field<&Camera::orthographic>("orthographic", "Orthographic (true) or perspective.")
            .Field<&Camera::orthographicSize>("orthographicSize", "Half the view's height in world units (orthographic).")
            .Field<&Camera::fieldOfView>("fieldOfView", "Vertical field of view in degrees (perspective).")
            .Field<&Camera::nearClipPlane>("nearClipPlane", "Nearest distance drawn.")
            .Field<&Camera::farClipPlane>("farClipPlane", "Farthest distance drawn.")
            .Field<&Camera::depth>("depth", "Cameras draw in increasing depth.")
            .Field<&Camera::cullingMask>("cullingMask", "Layers it draws (all by default).")
            .Field<&Camera::backgroundColor>("backgroundColor", "Clear colour.")
            .Field<&Camera::rect>("rect", "Part of the target it draws into, as fractions.")
            .Field<&Camera::targetTexture>("targetTexture", "Its render texture; nil: the screen.")
            .Property<&CamClear, &CamSetClear>("clearFlags", "2 colour and depth, 3 depth only, 4 nothing.")
            .Property<&CamPW>("pixelWidth", "Width of its view in pixels.")
            .Property<&CamPH>("pixelHeight", "Height of its view in pixels.")
            .Property<&CamAspect>("aspect", "Width over height.")
            .StaticProperty<&CamMain>("main", "The camera on \"Main Camera\", else the lowest depth; nil without one.")
            .StaticProperty<&CamAll>("allCameras", "Enabled cameras by depth.")
            .Method<&CamW2S>("WorldToScreenPoint", "A world point as screen pixels, z its depth.")
            .Method<&CamS2W>("ScreenToWorldPoint", "The world point at screen (x, y) and depth z.")
            .Method<&CamW2V>("WorldToViewportPoint", "A world point as 0..1 of the view, z its depth.")
            .Method<&CamV2W>("ViewportToWorldPoint", "The world point at view fractions (x, y) and depth z.")
            .Method<&CamRay>("ScreenPointToRay", "The ray from the near plane through the screen point.")
            .Method<&CamReset>("ResetProjectionMatrix", "Drops a projection set from code.");
    });
    DeclareSceneClasses();
    // Object.Destroy joins Object's statics.
    auto* object = const_cast<ClassInfo*>(g_classOf<EngineObject>);
    // Looks for the name first, so a Destroy that Object already has is kept and no second entry
    // is added. The const_cast above is needed because the registry hands out const class records
    // and this one is extended in place.
    bool has = false;
    for (auto& m : object->methods) has = has || m.name == "Destroy";
    if (!has)
        object->methods.push_back({"Destroy", &binder::StaticThunk<&DestroyAny>, true,
                                   "Destroys a scene object or component (end of frame), or a texture, material or mesh a script made.",
                                   &binder::StaticSignature<&DestroyAny>, {}});
}

}  // namespace lumo::engine
