// The erase reveal: stamp counts and sizes, the flag grid, the 0.8 alpha rule.
#include <gtest/gtest.h>

#include <optional>

#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Layers.h"
#include "tests/paint/PaintTestSupport.h"
#include "toolkit/paint/EraseColor.h"

namespace lumo::test {
namespace {

// A cloth of 5.12 units under a 512-pixel map, so at 100 screen pixels a unit one screen pixel is
// one map pixel and the centre is (256, 256). Materials, map and colour are set before the frame
// that makes the copies.
class EraseColorTest : public ::testing::Test {
protected:
    EraseColorTest() {
        Layers::SetLayerName(8, "Select");
        object = w.world.CreateObject("cloth");
        object->layer = 8;
        mesh = Quad(5.12f, 5.12f);
        object->AddComponent<MeshFilter>()->mesh = mesh.get();
        object->AddComponent<MeshRenderer>();
        object->AddComponent<MeshCollider>();
        erase = object->AddComponent<EraseColor>();
        penMat.SetMainTexture(pen.get());
        erase->penMat = &penMat;
        erase->clothMat = &cloth;
        erase->normalmap = normal.get();
        erase->color = Color{0.5f, 0.5f, 1, 1};
        w.world.Step();  // the copies are made on the first frame
    }
    // The layer name is set by a static call, not on this test's world, so it is taken back here
    // rather than left for later tests.
    ~EraseColorTest() override { Layers::SetLayerName(8, ""); }
    // Counts painted pixels from the texture itself, as a check on the count that erase keeps. The
    // colour 0.5 is 127.5 of 255 and is stored as 128, so a comparison with 0.5 would find
    // nothing.
    int Painted() const {
        int n = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) n += erase->ClonePaint()->GetPixel(x, y) == Color{128 / 255.0f, 128 / 255.0f, 1, 1};  // 0.5 as a byte
        return n;
    }
    PaintWorld w;
    SceneObject* object = nullptr;
    std::unique_ptr<Mesh> mesh;
    EraseColor* erase = nullptr;
    std::unique_ptr<Texture2D> pen = Solid(32, 32, Color{1, 1, 1, 1});
    std::unique_ptr<Texture2D> normal = Solid(512, 512, Color{0, 0, 0, 1});
    Material penMat{"pen", "Lumo/Paint"};
    Material cloth{"cloth", "Lumo/Cloth"};
};

TEST_F(EraseColorTest, CopiesAtStartAndCountsOverTheWholeTexture) {
    EXPECT_EQ(erase->maxCount, 262144);
    ASSERT_NE(erase->ClonePaint(), nullptr);
    EXPECT_NE(erase->ClonePaint(), normal.get());
    EXPECT_EQ(object->GetComponent<MeshRenderer>()->material.Get(), erase->CloneMat());
    EXPECT_EQ(erase->CloneMat()->GetTexture("_BumpMap"), erase->ClonePaint());
    EXPECT_EQ(erase->Percent(), 0.0f);
}

TEST_F(EraseColorTest, AStampIsBrushScaleTimesThePenAndStampsAreSpaced) {
    // n = ceil(40 / (2 * 32 * 0.3)) = 3 stamps at x = 100, 113.3, 126.7; each 64 x 64.
    erase->prevPosition = glm::vec2(100, 100);
    erase->DrawLine(glm::vec2(140, 100), erase->ClonePaint());
    EXPECT_EQ(erase->ClonePaint()->ApplyCount(), 1);
    // The first stamp starts at 100 - 32 = 68 and the last, cut to x = 126, ends before 126 - 32 +
    // 64 = 158. That is 90 columns, 5760 pixels, although three stamps hold 12288: overlaps count
    // once.
    const int width = 126 - 32 + 64 - (100 - 32);  // from 68 to 157
    EXPECT_EQ(erase->count, width * 64);
    EXPECT_EQ(Painted(), erase->count);
    EXPECT_EQ(erase->prevPosition, glm::vec2(140, 100));
    const float once = erase->Percent();
    // DrawLine moved the start to the end of the line, so it has to be put back to rub the same
    // spot.
    erase->prevPosition = glm::vec2(100, 100);
    erase->DrawLine(glm::vec2(140, 100), erase->ClonePaint());  // the same spot again
    EXPECT_EQ(erase->Percent(), once);
}

TEST_F(EraseColorTest, PenAlphaMustExceedPointEight) {
    pen->SetPixel(0, 0, Color{1, 1, 1, 204.0f / 255});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pen->SetPixel(x, y, Color{1, 1, 1, 204.0f / 255});
    erase->prevPosition = glm::vec2(100, 100);
    erase->DrawLine(glm::vec2(101, 100), erase->ClonePaint());
    EXPECT_EQ(erase->count, 0);
    // 204 / 255 is exactly 0.8 and fails; 205 / 255 is about 0.804 and passes. The stamp is twice
    // the pen's size, hence 4 pixels.
    pen->SetPixel(3, 3, Color{1, 1, 1, 205.0f / 255});  // one pen pixel covers 2 x 2
    erase->DrawLine(glm::vec2(102, 100), erase->ClonePaint());
    EXPECT_EQ(erase->count, 4);
}

TEST_F(EraseColorTest, TheFirstHitOfAStrokePaintsNothing) {
    erase->UpdateDrawAt(w.Screen(0, 0));
    EXPECT_TRUE(erase->isdraw);
    EXPECT_EQ(erase->count, 0);
    EXPECT_EQ(erase->prevPosition, glm::vec2(256, 256));
    erase->UpdateDrawAt(w.Screen(0, 4));  // a miss neither ends the stroke nor moves the point
    EXPECT_EQ(erase->prevPosition, glm::vec2(256, 256));
    erase->UpdateDrawAt(w.Screen(0.2f, 0));
    EXPECT_GT(erase->count, 0);
    object->layer = 0;  // only the "Select" layer is rubbed
    const int before = erase->count;
    erase->UpdateDrawAt(w.Screen(1, 0));
    EXPECT_EQ(erase->count, before);
}

TEST_F(EraseColorTest, UpdateDrawFollowsThePrimaryPointerWhileItIsDown) {
    // The touch is fed before Step so that the frame takes it in, and UpdateDraw runs after it. An
    // empty phase feeds nothing, which leaves the input with its last pointer.
    auto frame = [&](std::optional<TouchPhase> phase, glm::vec3 at) {
        if (phase) w.world.GetInput().Feed(0, *phase, glm::vec2(at));
        w.world.Step();
        erase->UpdateDraw();
    };
    frame(std::nullopt, w.Screen(0, 0));  // no finger: nothing
    EXPECT_FALSE(erase->isdraw);
    frame(TouchPhase::Began, w.Screen(0, 0));
    EXPECT_TRUE(erase->isdraw);
    EXPECT_EQ(erase->prevPosition, glm::vec2(256, 256));
    frame(TouchPhase::Moved, w.Screen(0.5f, 0));
    // Half a unit is 50 pixels, so the point moves from 256 to 306.
    EXPECT_EQ(erase->prevPosition, glm::vec2(306, 256));
    const int rubbed = erase->count;
    EXPECT_GT(rubbed, 0);
    frame(TouchPhase::Ended, w.Screen(0.5f, 0));
    frame(std::nullopt, w.Screen(1, 0));  // lifted: the finger's old place is not rubbed on
    EXPECT_EQ(erase->prevPosition, glm::vec2(306, 256));
    EXPECT_EQ(erase->count, rubbed);
}

TEST_F(EraseColorTest, TheFlagGridTakesTheTexturesSize) {
    // A 1100 x 1100 map: Percent reaches 1 there too, never above.
    auto big = Solid(1100, 1100, Color{0, 0, 0, 1});
    auto* other = w.world.CreateObject("big")->AddComponent<EraseColor>();
    other->penMat = &penMat;
    other->normalmap = big.get();
    // The stamp is 40 x 32 = 1280 pixels wide. Centred on 550 it runs from -90 to 1190, so one
    // stamp covers the whole map and the part outside must not be counted.
    other->brushScale = 40;  // 1280-px stamps
    w.world.Step();
    other->prevPosition = glm::vec2(550, 550);
    other->DrawLine(glm::vec2(560, 560), other->ClonePaint());
    EXPECT_EQ(other->maxCount, 1100 * 1100);
    EXPECT_EQ(other->Percent(), 1.0f);
    // Stamp spacing is proportional to brushScale, so 0 would mean dividing the distance by zero.
    // The call still has to move prevPosition on.
    other->brushScale = 0;  // no stamp size: nothing, not an endless loop
    other->DrawLine(glm::vec2(10, 10), other->ClonePaint());
    EXPECT_EQ(other->prevPosition, glm::vec2(10, 10));
}

}  // namespace
}  // namespace lumo::test
