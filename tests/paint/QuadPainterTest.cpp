// The quad painter: its canvas, quad and materials, the ray-cast UV on its quad
// against the sprite mapping, resizing and disposing.
#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "tests/paint/PaintTestSupport.h"
#include "toolkit/paint/LumoPainter.h"
#include "toolkit/paint/LumoRenderTexturePainter.h"

namespace lumo::test {
namespace {

// Drives a render-texture painter on an object placed off the world origin, from Init through
// strokes, a resize and Dispose. The fixture adds the painter and hands it a white pen and a
// 300x200 green source, but leaves Init to each test so the state before it can be checked too.
// Strokes enter as screen points and are read back as alpha in the render texture. A separate
// sprite painter is used to check the component that builds its quad.
class QuadPainterTest : public ::testing::Test {
protected:
    QuadPainterTest() {
        object = w.world.CreateObject("quad");
        object->GetTransform()->localPosition = glm::vec3(0.3f, -0.2f, 0);
        painter = object->AddComponent<LumoRenderTexturePainter>();
        // The painter gets bare pointers while the fixture owns both textures. Pen and source are
        // declared further down, but their initialisers have already run when this body starts.
        painter->penTex = pen.get();
        painter->SetSourceTexture(source.get());
    }
    PaintWorld w;
    SceneObject* object = nullptr;
    LumoRenderTexturePainter* painter = nullptr;
    std::unique_ptr<Texture2D> pen = Solid(8, 8, Color{1, 1, 1, 1});
    std::unique_ptr<Texture2D> source = Solid(300, 200, Color{0, 1, 0, 1});
};

TEST_F(QuadPainterTest, InitTakesTheSourceSizeAndBuildsItsQuad) {
    painter->Init();
    ASSERT_TRUE(painter->IsInited());
    EXPECT_EQ(painter->GetRenderTexture()->Width(), 300);
    EXPECT_EQ(painter->GetRenderTexture()->Height(), 200);
    const Mesh* quad = painter->QuadMesh();
    ASSERT_NE(quad, nullptr);
    // 100 pixels make one unit, so the 300x200 source gives a 3 by 2 quad.
    EXPECT_NEAR(quad->bounds.size.x, 3, 1e-5);
    EXPECT_NEAR(quad->bounds.size.y, 2, 1e-5);
    EXPECT_EQ(quad->triangles, (std::vector<int>{0, 1, 2, 2, 3, 0}));
    auto* renderer = object->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->material.Get(), painter->CanvasMat());
    // Scribble: the canvas starts transparent; the pen adds alpha.
    EXPECT_EQ(painter->PenMat()->GetFloat("_BlendDst"), 1.0f);
    EXPECT_EQ(painter->CanvasMat()->GetTexture("_RenderTex"), painter->GetRenderTexture());
    EXPECT_EQ(At(*painter->GetRenderTexture(), 0, 0)[3], 0);
}

TEST_F(QuadPainterTest, TheQuadsRayCastUVIsTheSpriteMapping) {
    painter->Init();
    auto* collider = object->AddComponent<MeshCollider>();
    collider->sharedMesh = painter->QuadMesh();
    // The first point is the object's own position and so the middle of the quad; the others lie
    // off centre and catch a flipped or shifted axis.
    for (glm::vec2 p : {glm::vec2(0.3f, -0.2f), glm::vec2(-1.0f, 0.5f), glm::vec2(1.7f, -1.1f), glm::vec2(0.01f, 0.77f)}) {
        auto hit = Physics::Raycast(w.camera->ScreenPointToRay(w.Screen(p.x, p.y)));
        ASSERT_TRUE(hit) << p.x << "," << p.y;
        const glm::vec2 local = p - glm::vec2(0.3f, -0.2f);
        // Local units become pixels, are moved from the centre to the corner, then divided by the
        // size. For (-1.0, 0.5) the local point is (-1.3, 0.7), which gives (20/300, 170/200),
        // about (0.067, 0.85).
        const glm::vec2 sprite((local.x * 100 + 150) / 300, (local.y * 100 + 100) / 200);
        EXPECT_NEAR(hit->textureCoord.x, sprite.x, 1e-4f);
        EXPECT_NEAR(hit->textureCoord.y, sprite.y, 1e-4f);
    }
}

TEST_F(QuadPainterTest, NothingBeforeInitAndResizesAfter) {
    painter->ClickDraw(w.Screen(0.3f, -0.2f), nullptr, nullptr, 1, nullptr, nullptr);  // no pen material yet
    painter->Drawing(w.Screen(0.3f, -0.2f), nullptr, false);
    painter->SetCanvasWidth(1);
    // Before Init the setter has no effect and the width still reads 512.
    EXPECT_EQ(painter->CanvasWidth(), 512);
    painter->Init();
    painter->ClickDraw(w.Screen(0.3f, -0.2f), nullptr, nullptr, 1, nullptr, nullptr);
    // The click lands on the object's position, which is the middle pixel of the 300x200 canvas.
    EXPECT_EQ(At(*painter->GetRenderTexture(), 150, 100)[3], 255);
    painter->SetCanvasWidth(600);
    EXPECT_EQ(painter->GetRenderTexture()->Width(), 600);
    EXPECT_NEAR(painter->QuadMesh()->bounds.size.x, 6, 1e-5);
    // Column 300 is where the stroke at column 150 would land if the old canvas were stretched to
    // twice its width.
    EXPECT_EQ(At(*painter->GetRenderTexture(), 300, 100)[3], 0);  // the canvas starts again
}

TEST_F(QuadPainterTest, DisposeThenInitPaintsAgain) {
    painter->Init();
    painter->Dispose();
    EXPECT_FALSE(painter->IsInited());
    EXPECT_EQ(painter->GetRenderTexture(), nullptr);
    w.world.Step();  // the old filter and renderer go at the end of the frame
    EXPECT_EQ(object->GetComponent<MeshRenderer>(), nullptr);
    painter->Init();
    // The frame had to end first, otherwise the old renderer could be mistaken for the one this
    // second Init adds.
    ASSERT_NE(object->GetComponent<MeshRenderer>(), nullptr);
    painter->ClickDraw(w.Screen(0.3f, -0.2f), nullptr, nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(At(*painter->GetRenderTexture(), 150, 100)[3], 255);
}

TEST_F(QuadPainterTest, TheResizeQuadFitsASpritePainter) {
    SceneObject* o = w.world.CreateObject("sprite painter");
    auto* p = o->AddComponent<LumoPainter>();
    p->m_renderTexWidth = 200;
    o->AddComponent<MeshFilter>();
    auto* collider = o->AddComponent<MeshCollider>();
    auto* resize = o->AddComponent<LumoResizePainterQuad>();
    // The test never calls the resize component itself; one world step is enough for it to build
    // the mesh and hand it out.
    w.world.Step();
    ASSERT_TRUE(resize->_mesh);
    EXPECT_NEAR(resize->_mesh->bounds.size.x, 2, 1e-5);
    // Only the width was set. At 100 pixels a unit, 2.56 stands for a height of 256 pixels.
    EXPECT_NEAR(resize->_mesh->bounds.size.y, 2.56, 1e-5);
    EXPECT_EQ(o->GetComponent<MeshFilter>()->mesh.Get(), resize->_mesh.Get());
    EXPECT_EQ(collider->sharedMesh.Get(), resize->_mesh.Get());
}

}  // namespace
}  // namespace lumo::test
