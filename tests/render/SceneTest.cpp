// Meshes seen through cameras, sprites by sorting, culling, depth, layers, and
// picking with the hit's texture coordinate.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/bundles/Sprite.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Layers.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneRenderer.h"
#include "tests/render/RenderTestSupport.h"

namespace lumo::engine::test {
namespace {

// Small worlds are rendered into a 100 x 100 target, and single pixels, or the hits of rays, are
// compared with positions worked out by hand. Quad builds the geometry centred on the origin,
// Board wraps it in an object with its own material, and the fixture's camera maps one unit to 10
// pixels. Pixel rows count from the bottom, so world y and row grow together. Sorting layers,
// layer names and overlay passes are static, so tests that change them put them back.
std::unique_ptr<Mesh> Quad(float w, float h, bool front = true) {
    auto m = std::make_unique<Mesh>();
    const float x = w / 2, y = h / 2;
    m->vertices = {{x, y, 0}, {x, -y, 0}, {-x, -y, 0}, {-x, y, 0}};
    m->uv = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // Seen from the camera on the negative z side, 0, 1, 2 runs top right, bottom right, bottom
    // left, which is clockwise and counts as front. The other list reverses both triangles, so the
    // quad faces away.
    m->triangles = front ? std::vector<int>{0, 1, 2, 2, 3, 0} : std::vector<int>{0, 2, 1, 2, 0, 3};
    m->RecalculateBounds();
    m->RecalculateNormals();
    return m;
}

// The fixture owns the meshes and materials because the components only get raw pointers. They sit
// behind unique_ptr, so growing the vectors does not move them.
class SceneTest : public ::testing::Test {
protected:
    SceneTest() {
        Graphics::Reset();
        world.GetDevice().screenWidth = 100;
        world.GetDevice().screenHeight = 100;
        SceneObject* o = world.CreateObject("Main Camera");
        o->GetTransform()->localPosition = glm::vec3(0, 0, -10);
        camera = o->AddComponent<Camera>();
        camera->orthographic = true;
        // The size is half the visible height: 5 units up and 5 down fill the 100 pixels.
        camera->orthographicSize = 5;  // 10 pixels a unit, the origin at (50, 50)
        camera->backgroundColor = Color{0, 0, 0, 1};
    }
    // A quad object with its own material of one colour.
    SceneObject* Board(const char* name, glm::vec3 at, Color c, bool front = true) {
        SceneObject* o = world.CreateObject(name);
        o->GetTransform()->localPosition = at;
        meshes.push_back(Quad(2, 2, front));
        o->AddComponent<MeshFilter>()->mesh = meshes.back().get();
        materials.push_back(std::make_unique<Material>(name, "Any"));
        materials.back()->SetColor("_Color", c);
        o->AddComponent<MeshRenderer>()->material = materials.back().get();
        return o;
    }
    Rgba Screen(RenderTexture& t, int x, int y) { return At(t, x, y); }

    World world;
    Camera* camera = nullptr;
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::unique_ptr<Material>> materials;
};

TEST_F(SceneTest, MeshesDrawWithDepthAndCulling) {
    Board("near", glm::vec3(0, 0, -1), Color{1, 0, 0, 1});
    Board("far", glm::vec3(0.5f, 0, 1), Color{0, 1, 0, 1});
    SceneObject* back = Board("back", glm::vec3(-3, 0, 0), Color{0, 0, 1, 1}, false);
    RenderTexture screen(100, 100, 24);
    SceneRenderer::Render(world, screen);
    EXPECT_EQ(Screen(screen, 50, 50), (Rgba{255, 0, 0, 255}));  // nearer wins whatever the order
    // The far board spans x from -0.5 to 1.5, pixels 45 to 64, so column 62 lies past the near
    // board's edge at 59.
    EXPECT_EQ(Screen(screen, 62, 50), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Screen(screen, 20, 50), (Rgba{0, 0, 0, 255}));  // its back to the camera: culled
    // Index 2 is the third Board call, "back". Mode 0 turns culling off, so its blue side shows at
    // column 20.
    materials[2]->SetFloat("_CullMode", 0);
    SceneRenderer::Render(world, screen);
    EXPECT_EQ(Screen(screen, 20, 50), (Rgba{0, 0, 255, 255}));
    back->layer = 3;
    // Clearing bit 3 hides only objects on layer 3, so the two other boards are still there for
    // the checks below.
    camera->cullingMask = ~(1 << 3);
    SceneRenderer::Render(world, screen);
    EXPECT_EQ(Screen(screen, 20, 50), (Rgba{0, 0, 0, 255}));
    // A quad spans exactly its pixels: 2 units are 20 pixels, 40..59.
    EXPECT_EQ(Screen(screen, 40, 40), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Screen(screen, 39, 40), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(Screen(screen, 59, 59), (Rgba{255, 0, 0, 255}));
}

TEST_F(SceneTest, SpritesSortByLayerThenOrder) {
    SortingLayers::Reset();
    SortingLayers::Add("Front");
    auto tex = Solid(20, 20, Color{1, 1, 1, 1});
    // 20 texture pixels at 10 a unit make 2 units, so the sprite covers screen pixels 40 to 59
    // around its centred pivot.
    Sprite sprite("s", tex.get(), SpriteRect{0, 0, 20, 20}, glm::vec2(0.5f), 10);
    auto place = [&](const char* name, Color c, const char* layer, int order) {
        SceneObject* o = world.CreateObject(name);
        auto* r = o->AddComponent<SpriteRenderer>();
        r->sprite = &sprite;
        r->color = c;
        r->sortingLayerName = layer;
        r->sortingOrder = order;
    };
    place("a", Color{1, 0, 0, 1}, "Front", 0);
    place("b", Color{0, 1, 0, 1}, "Default", 5);
    place("c", Color{0, 0, 1, 1}, "Default", 1);
    RenderTexture screen(100, 100, 24);
    SceneRenderer::Render(world, screen);
    // The layer is compared before the order: "a" has order 0 but lies in "Front", which beats
    // order 5 in "Default".
    EXPECT_EQ(Screen(screen, 50, 50), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Screen(screen, 40, 40), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Screen(screen, 39, 40), (Rgba{0, 0, 0, 255}));
    SortingLayers::Reset();
    SceneRenderer::Render(world, screen);  // "Front" is gone: it sorts as Default, order 0 first
    // With all three in one layer the highest order is drawn last, so "b" with 5 ends up on top.
    EXPECT_EQ(Screen(screen, 50, 50), (Rgba{0, 255, 0, 255}));
}

TEST_F(SceneTest, ASpriteShowsItsRectangleCountedFromTheBottomLeft) {
    auto tex = Solid(20, 20, Color{1, 0, 0, 1});  // bottom half red, top half green
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 20; ++x) tex->SetPixel(x, y, Color{0, 1, 0, 1});
    // The rectangle starts at row 10 from the bottom, the green half. Counted from the top it
    // would pick the red half.
    Sprite top("top", tex.get(), SpriteRect{0, 10, 20, 10}, glm::vec2(0.5f), 10);
    auto* r = world.CreateObject("s")->AddComponent<SpriteRenderer>();
    r->sprite = &top;
    RenderTexture screen(100, 100, 24);
    SceneRenderer::Render(world, screen);
    EXPECT_EQ(Screen(screen, 50, 47), (Rgba{0, 255, 0, 255}));  // 2 x 1 units around the centre
    EXPECT_EQ(Screen(screen, 50, 52), (Rgba{0, 255, 0, 255}));
    // 10 texture rows are 1 unit, so the sprite fills screen rows 45 to 54 and row 56 is
    // background.
    EXPECT_EQ(Screen(screen, 50, 56), (Rgba{0, 0, 0, 255}));
}

TEST_F(SceneTest, AScreenshotHoldsTheWorldAndTheOverlays) {
    Board("board", glm::vec3(0, 0, 0), Color{1, 1, 0, 1});
    // The pass belongs to the static renderer, not to this world, so its number is kept to remove
    // it after the capture.
    const int pass = SceneRenderer::AddOverlayPass([](World&, RenderTexture& screen) {
        const uint8_t white[4] = {255, 255, 255, 255};
        std::memcpy(screen.Data(), white, 4);  // the bottom-left pixel
    });
    const std::string path = ::testing::TempDir() + "issue16-shot.png";
    std::string why;
    ASSERT_TRUE(SceneRenderer::CaptureScreen(world, path, &why)) << why;
    SceneRenderer::RemoveOverlayPass(pass);
    std::string bytes;
    ASSERT_TRUE(ReadFile(path, bytes));
    auto shot = Texture2D::Decode("shot", bytes, why);
    ASSERT_NE(shot, nullptr) << why;
    EXPECT_EQ(shot->Width(), 100);
    EXPECT_EQ(shot->GetPixel(50, 50), (Color{1, 1, 0, 1}));
    // The white pixel went into the first storage bytes. Finding it at (0, 0) after saving and
    // decoding shows that the picture was not flipped on the way.
    EXPECT_EQ(shot->GetPixel(0, 0), (Color{1, 1, 1, 1}));
    EXPECT_EQ(shot->GetPixel(99, 99), (Color{0, 0, 0, 1}));
}

TEST_F(SceneTest, RayCastsHitFrontFacesOnTheirLayers) {
    SceneObject* a = Board("a", glm::vec3(0, 0, 2), Color{});
    a->GetTransform()->localScale = glm::vec3(2, 1, 1);
    a->AddComponent<MeshCollider>();
    SceneObject* b = Board("b", glm::vec3(0, 0, 5), Color{});
    b->AddComponent<MeshCollider>();
    SceneObject* back = Board("back", glm::vec3(0, 0, 1), Color{}, false);
    back->AddComponent<MeshCollider>();
    // (55 - 50) / 10 gives 0.5 on both axes.
    const Ray ray = camera->ScreenPointToRay(glm::vec3(55, 55, 0));  // world (0.5, 0.5)
    auto hit = Physics::Raycast(ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider.Get()->Object(), a);  // the back face in front is not hit
    EXPECT_NEAR(hit->distance, 11.7f, 1e-4f);    // from the near plane at z = -9.7
    EXPECT_NEAR(hit->point.x, 0.5f, 1e-5f);
    // The quad is 2 wide, so local 0.25 becomes (0.25 + 1) / 2 = 0.625. y is not scaled: (0.5 + 1)
    // / 2 = 0.75.
    EXPECT_NEAR(hit->textureCoord.x, 0.625f, 1e-5f);  // scaled 2x: x = 0.5 is local 0.25
    EXPECT_NEAR(hit->textureCoord.y, 0.75f, 1e-5f);
    EXPECT_EQ(hit->normal, glm::vec3(0, 0, -1));
    // Both "a" and "b" lie on the ray and are reported. The reversed quad is left out here too.
    EXPECT_EQ(Physics::RaycastAll(ray).size(), 2u);
    EXPECT_FALSE(Physics::Raycast(ray, 11.0f));  // too short
    a->layer = 4;
    // The mask drops layer 4, so the ray passes through "a" and reaches "b" behind it.
    auto other = Physics::Raycast(ray, Physics::kInfinity, ~(1 << 4));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->collider.Get()->Object(), b);
    a->GetComponent<MeshCollider>()->SetEnabled(false);
    // No mask is given this time, so "a" is missing only because its collider is disabled.
    EXPECT_EQ(Physics::RaycastAll(ray).size(), 1u);
    EXPECT_FALSE(Physics::Raycast(Ray{glm::vec3(0), glm::vec3(0)}));  // no direction: nothing
}

TEST_F(SceneTest, LayersHaveNamesAndMasks) {
    EXPECT_EQ(Layers::NameToLayer("Default"), 0);
    EXPECT_EQ(Layers::NameToLayer("Select"), -1);
    ASSERT_TRUE(Layers::SetLayerName(9, "Select"));
    // An unknown name adds no bit: layers 0 and 9 give 1 + 512 = 513.
    EXPECT_EQ(Layers::GetMask({"Default", "Select", "nothing"}), 1 | (1 << 9));
    EXPECT_FALSE(Layers::SetLayerName(32, "x"));
    // Layer names are static, so an empty name takes "Select" away again for later tests.
    Layers::SetLayerName(9, "");
}

}  // namespace
}  // namespace lumo::engine::test
