// The mesh painter: strokes by ray cast, composites into the receive texture.
#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "tests/paint/PaintTestSupport.h"
#include "toolkit/paint/LumoPaint3D.h"

namespace lumo::test {
namespace {

// A board with a collider for the ray cast and a painter whose mask of 1 selects layer 0, where
// the board lies. Init is left to the tests because the clear colour and the mask are set before
// it.
class Paint3DTest : public ::testing::Test {
protected:
    Paint3DTest() {
        object = w.world.CreateObject("board");
        mesh = Quad(2.56f, 2.56f);  // 256 screen pixels, one canvas pixel each
        object->AddComponent<MeshFilter>()->mesh = mesh.get();
        collider = object->AddComponent<MeshCollider>();
        painter = object->AddComponent<LumoPaint3D>();
        painter->penTexture = pen.get();
        painter->penMat = &penMat;
        painter->canvasMat = &canvasMat;
        painter->layerMask = 1;
    }
    PaintWorld w;
    SceneObject* object = nullptr;
    std::unique_ptr<Mesh> mesh;
    MeshCollider* collider = nullptr;
    LumoPaint3D* painter = nullptr;
    std::unique_ptr<Texture2D> pen = Solid(16, 16, Color{1, 1, 1, 1});
    Material penMat{"pen", "Lumo/Paint"};
    Material canvasMat{"canvas", "Lumo/Canvas"};
};

TEST_F(Paint3DTest, AStrokeReachesTheReceiveTexture) {
    painter->clearColor = Color{1, 1, 1, 1};
    painter->SetPenColor(Color{1, 0, 0, 1});
    painter->Init();
    ASSERT_TRUE(painter->IsInited());
    std::vector<glm::vec3> reported;
    auto end = [&](glm::vec3 p) { reported.push_back(p); };
    painter->Drawing(w.Screen(-0.5f, 0), w.camera, nullptr, true, end);
    // The first touch only gives the stroke its start. Half a unit is 50 pixels, so the line runs
    // from x = 78 to 128 + 50 = 178 at y = 128: it crosses (128, 128), while (128, 200) is 72
    // pixels off and keeps the clear colour.
    painter->Drawing(w.Screen(0.5f, 0), w.camera, nullptr, true, end);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NEAR(reported[1].x, 178, 0.01);
    EXPECT_NEAR(reported[1].y, 128, 0.01);
    RenderTexture* recive = painter->ReciveTexture();
    EXPECT_EQ(At(*recive, 128, 128), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(At(*recive, 128, 200), (Rgba{255, 255, 255, 255}));
}

TEST_F(Paint3DTest, TheDefaultEmptyMaskNeverHits) {
    painter->layerMask = 0;
    painter->Init();
    std::vector<glm::vec3> reported;
    // The callback runs on a miss as well, with a zero vector, so being called is no proof of a
    // hit.
    painter->Drawing(w.Screen(0, 0), w.camera, nullptr, true, [&](glm::vec3 p) { reported.push_back(p); });
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], glm::vec3(0));
    EXPECT_FALSE(painter->IsDrawing());
}

}  // namespace
}  // namespace lumo::test
