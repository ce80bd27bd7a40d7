// The rendering types from a real Lua state: what scripts draw, and what they
// cannot break.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/lua/AssetClasses.h"
#include "engine/lua/LuaState.h"
#include "engine/render/RenderObjects.h"
#include "tests/render/RenderTestSupport.h"

namespace lumo::engine::test {
namespace {

// Each test runs Lua text in a real state with the rendering classes bound, then compares the
// returned string or the stored pixels. Run turns both results and failures into strings, so a Lua
// error is something to match rather than an abort. The graphics state is static, so it is reset
// on both sides of a test. TearDown disposes Lua first, while the render objects its values refer
// to still exist.
class RenderScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        Graphics::Reset();
        DeclareAssetClasses();
        lua.BindClasses(ClassRegistry::Global());
    }
    void TearDown() override {
        lua.Dispose();
        RenderObjects::Shared().DestroyAll();
        Graphics::Reset();
    }
    // The script's result as a string, or "error: ...".
    std::string Run(const std::string& code) {
        lua_State* L = lua.L();
        // A compile failure and a runtime failure both leave one message on top of the stack, so
        // one branch serves both. Exactly one result is asked for: a script that returns nothing
        // yields nil.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string e = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + e;
        }
        lua_getglobal(L, "tostring");
        // lua_call wants the function below its argument, so tostring is moved under the result.
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        std::string r = lua_tostring(L, -1);
        lua_pop(L, 1);
        return r;
    }
    World world;
    LuaState lua;
};

TEST_F(RenderScriptTest, ScriptsDrawIntoRenderTextures) {
    EXPECT_EQ(Run(R"(
        rt = RenderTexture.New(8, 8)
        local pen = Texture2D.New(2, 2, TextureFormat.ARGB32)
        for y = 0, 1 do for x = 0, 1 do pen:SetPixel(x, y, {r = 1, g = 0, b = 0, a = 1}) end end
        pen:Apply()
        local mat = Material.New(Shader.Find("Paint/Brush"))
        mat:SetFloat("_BlendSrc", 1)
        mat:SetFloat(Shader.PropertyToID("_BlendDst"), 0)
        RenderTexture.active = rt
        GL.PushMatrix()
        GL.LoadPixelMatrix(0, 8, 8, 0)
        Graphics.DrawTexture(Rect.New(0, 0, 4, 4), pen, mat)
        mat:SetPass(0)
        GL.Begin(GL.QUADS)
        GL.Color({r = 0, g = 0, b = 1, a = 1})
        GL.Vertex3(4, 4, 0) GL.Vertex3(8, 4, 0) GL.Vertex3(8, 8, 0) GL.Vertex3(4, 8, 0)
        GL.End()
        GL.PopMatrix()
        local read = Texture2D.New(8, 8)
        read:ReadPixels(Rect.New(0, 0, 8, 8), 0, 0)
        RenderTexture.active = nil
        local top, bottom = read:GetPixel(0, 7), read:GetPixel(7, 0)
        return string.format("%d %d %s %s", top.r, bottom.b, tostring(mat:HasProperty("_BlendSrc")), mat.shaderName)
    )"), "1 1 true Paint/Brush");
    auto* rt = static_cast<RenderTexture*>(nullptr);
    lua_getglobal(lua.L(), "rt");
    // The script made rt a global, so Lua still holds the object after the pop below.
    rt = static_cast<RenderTexture*>(CheckClass(lua.L(), -1, g_classOf<RenderTexture>, false));
    lua_pop(lua.L(), 1);
    // The script draws with y down, At counts rows from the bottom: y 0..4 at the left lands in
    // rows 4..7, the blue quad in rows 0..3.
    EXPECT_EQ(At(*rt, 0, 7), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(At(*rt, 7, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(At(*rt, 7, 7), (Rgba{0, 0, 0, 0}));
}

TEST_F(RenderScriptTest, BadArgumentsAreLuaErrorsNotCrashes) {
    const char* cases[] = {
        "Texture2D.New(0, 4)",
        "Texture2D.New(100000, 4)",
        "Texture2D.New(4, 4, 99)",
        "RenderTexture.New(-1, 4)",
        "Material.New(42)",
        "GL.Begin(99)",
        "Material.New('x'):SetFloat({}, 1)",
        "Material.New('x'):SetVector('_V', 3)",
        "Graphics.Blit(nil, nil, nil) return Graphics.Nope()",
    };
    // rfind from position 0 gives 0 only for a prefix, so a case that wrongly succeeds returns
    // "nil" and fails here.
    for (const char* c : cases) EXPECT_EQ(Run(c).rfind("error: ", 0), 0u) << c;
    // Drawing without a target, reading a released texture and pixels outside are harmless.
    EXPECT_EQ(Run(R"(
        RenderTexture.active = nil
        GL.Begin(GL.TRIANGLES) GL.Vertex3(0, 0, 0) GL.Vertex3(1e30, 0, 0) GL.Vertex3(0, 0/0, 0) GL.End()
        GL.PopMatrix() GL.PopMatrix()
        local rt = RenderTexture.New(4, 4)
        rt:Release()
        local t = Texture2D.New(2, 2)
        t:SetPixel(-5, 99, {r = 1, g = 1, b = 1, a = 1})
        Graphics.Blit(rt, rt, nil)
        Graphics.Blit(t, rt, Material.New("m"))
        rt.width = 0
        return rt.width .. " " .. t:GetPixel(99, -3).a
    )"), "1 0");
}

TEST_F(RenderScriptTest, DestroyedObjectsReadAsDestroyed) {
    EXPECT_EQ(Run(R"(
        local rt = RenderTexture.New(4, 4)
        Object.Destroy(rt)
        return tostring(rt:IsNull())
    )"), "true");
    EXPECT_EQ(RenderObjects::Shared().Count(), 0u);
    // IsNull still answers on a destroyed object, while IsCreated raises an error that contains
    // "destroyed".
    EXPECT_NE(Run("local rt = RenderTexture.New(4, 4) Object.Destroy(rt) return rt:IsCreated()").find("destroyed"),
              std::string::npos);
}

}  // namespace
}  // namespace lumo::engine::test
