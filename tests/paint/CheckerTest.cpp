// Completion checking: the coverage scan, the radii, the 10-pixel rule and the
// records a checker shares.
#include <gtest/gtest.h>

#include <random>

#include "engine/core/Log.h"
#include "tests/paint/PaintTestSupport.h"
#include "toolkit/paint/LumoPaint3D.h"
#include "toolkit/paint/LumoRenderTexturePainter.h"
#include "toolkit/paint/PaintCheckers.h"

namespace lumo::test {
namespace {

// Joins a painter with a 64-pixel pen to its progress checker on one object. The pen is set before
// the single frame in which the checker looks its painter up, so each test starts with the two
// connected and only has to supply checkData.
class ProgressCheckerTest : public ::testing::Test {
protected:
    ProgressCheckerTest() {
        SceneObject* o = w.world.CreateObject("model");
        painter = o->AddComponent<LumoPaint3D>();
        painter->penTexture = pen64.get();
        checker = o->AddComponent<LumoPainterProgressChecker>();
        w.world.Step();  // the checker finds its painter
    }
    PaintWorld w;
    LumoPaint3D* painter = nullptr;
    LumoPainterProgressChecker* checker = nullptr;
    std::unique_ptr<Texture2D> pen64 = Solid(64, 64, Color{1, 1, 1, 1});
};

// A 64-pixel pen at brush 1 gives a grid step of 16, so 512 / 16 = 32 nodes on each axis. The
// texture is transparent and minAlpha is 0, so no alpha passes; the nodes count only because the
// last argument is true.
TEST_F(ProgressCheckerTest, TheScanFindsEveryGridNode) {
    engine::LogCapture log;
    auto coverage = Solid(512, 512, Color{0, 0, 0, 0});
    checker->SetDataByTexture(coverage.get(), pen64.get(), 1.0f, 0, true);
    EXPECT_EQ(checker->MaxPosCount, 32 * 32 + 50);
    ASSERT_TRUE(checker->checkData);
    EXPECT_EQ(checker->checkData->gridSize, glm::vec2(16, 16));
    EXPECT_EQ(checker->checkData->checkPoints.size(), 1024u);
    EXPECT_EQ(checker->checkData->checkPoints.front(), glm::vec2(0, 512));  // the bottom row is y = height
    // The last node is at column and row 31 x 16 = 496, and y is height minus row: 512 - 496 = 16.
    EXPECT_EQ(checker->checkData->checkPoints.back(), glm::vec2(496, 16));
    EXPECT_TRUE(log.Contains("GridSize(16.0, 16.0)"));
    EXPECT_TRUE(log.Contains("Max Pos Count1074"));
    EXPECT_TRUE(log.Contains("Job Index1024"));
    EXPECT_TRUE(log.Contains("LerpSize0.032"));
    EXPECT_EQ(checker->TotalCount(), 1024);
    EXPECT_FLOAT_EQ(checker->LerpSize().x, 0.032f);
}

TEST_F(ProgressCheckerTest, CapacityAlphaAndTheGridStep) {
    // The grid nodes of 64 x 64 with a 16-px step: 16 of them. Alpha rules which count.
    auto coverage = Solid(64, 64, Color{0, 0, 0, 0});
    coverage->SetPixel(0, 0, Color{1, 1, 1, 0.5f});           // alpha 128
    coverage->SetPixel(16, 0, Color{1, 1, 1, 100.0f / 255});  // alpha 100 = minAlpha: no point
    coverage->SetPixel(32, 16, Color{1, 1, 1, 1});
    checker->SetDataByTexture(coverage.get(), pen64.get(), 1.0f, 100, false);
    EXPECT_EQ(checker->checkData->checkPoints, (std::vector<glm::vec2>{{0, 64}, {32, 48}}));

    engine::LogCapture log;
    checker->MaxPosCount = 3;
    // Half a brush halves the step to 8, so 64 opaque nodes compete for 6 places. The texture is a
    // temporary that dies with this statement, so the scan must be done with it before the call
    // returns.
    checker->SetDataByTexture(Solid(64, 64, Color{1, 1, 1, 1}).get(), pen64.get(), 0.5f, 0, false);
    EXPECT_EQ(checker->checkData->checkPoints.size(), 6u);  // 3 x trunc(1 / 0.5)
    EXPECT_TRUE(log.Contains("长度不够 需要增加6"));
    // MaxPosCount was 3 before this call. With true as the last argument the checker sizes the
    // list itself, or these 64 points would not fit.
    checker->SetDataByTexture(Solid(8, 8, Color{1, 1, 1, 1}).get(), Solid(2, 2, Color{}).get(), 1.0f, 0, true);
    EXPECT_EQ(checker->checkData->gridSize, glm::vec2(1, 1));  // 0.5 px counts as 1
    EXPECT_EQ(checker->checkData->checkPoints.size(), 64u);
    checker->MaxPosCount = 10;
    // Pen 8 at brush 2 steps by 4, giving 2 x 2 nodes. Here trunc(1 / 2) is 0, so scaling the
    // capacity as for the half brush would leave no room at all.
    checker->SetDataByTexture(Solid(8, 8, Color{1, 1, 1, 1}).get(), Solid(8, 8, Color{}).get(), 2.0f, 0, false);
    EXPECT_EQ(checker->checkData->checkPoints.size(), 4u);  // brushes above 1 keep MaxPosCount
    checker->SetDataByTexture(Solid(8, 8, Color{1, 1, 1, 1}).get(), Solid(8, 8, Color{}).get(), 0.0f, 0, true);
    EXPECT_EQ(checker->checkData->checkPoints.size(), 0u);
    EXPECT_EQ(checker->Progress(), 0.0f);  // no points: no progress, not a division by zero
}

TEST_F(ProgressCheckerTest, StrokesCoverAndJumpsOfTenPixelsDoNot) {
    auto record = std::make_unique<PainterCheckData>();
    record->checkPoints = {{100, 100}, {104, 100}, {300, 300}, {400, 400}};
    checker->checkData = record.get();
    checker->Reset();
    ASSERT_EQ(checker->TotalCount(), 4);
    // Step 0.032 px, radius 32 px: everything within 32 px of the stroke goes.
    checker->Drawing(glm::vec3(90, 100, 0), nullptr);
    // A move of 9 pixels still counts as a stroke. The first two points lie 1 and 5 pixels from
    // its end, so 2 of 4 go and progress is 0.5.
    checker->Drawing(glm::vec3(99, 100, 0), nullptr);
    EXPECT_EQ(checker->RemainingCount(), 2);
    EXPECT_FLOAT_EQ(checker->Progress(), 0.5f);
    checker->Drawing(glm::vec3(300, 290, 0), nullptr);  // 10 px or more from the last: nothing
    EXPECT_EQ(checker->RemainingCount(), 2);
    // The jump covered nothing but did move the last point, so this touch is a 1-pixel step. (300,
    // 300) is about 10.05 pixels away, inside the radius of 32.
    checker->Drawing(glm::vec3(301, 290, 0), nullptr);  // the stroke goes on from the jump
    EXPECT_EQ(checker->RemainingCount(), 1);
    EXPECT_EQ(record->checkPoints.size(), 4u);  // canResetData: a copy was covered
}

// Unlike the fixture above, this one runs no frame. The first frame resets the checker, so a test
// with its own record must assign it before stepping the world.
class ScribbleCheckerTest : public ::testing::Test {
protected:
    ScribbleCheckerTest() {
        SceneObject* o = w.world.CreateObject("quad");
        painter = o->AddComponent<LumoRenderTexturePainter>();
        painter->penTex = pen64.get();
        checker = o->AddComponent<LumoPaintCompleteChecker>();
    }
    PaintWorld w;
    LumoRenderTexturePainter* painter = nullptr;
    LumoPaintCompleteChecker* checker = nullptr;
    std::unique_ptr<Texture2D> pen64 = Solid(64, 64, Color{1, 1, 1, 1});
};

// Distances are in world units here. The eraser puts back points covered by ClickDraw but not
// those covered by a Drawing stroke, so the checker has to tell the two apart.
TEST_F(ScribbleCheckerTest, ClickDrawCoversAndTheEraserPutsBackOnlyItsOwn) {
    auto record = std::make_unique<ScribbleCheckData>();
    record->checkPoints = {{0, 0}, {0.2f, 0}, {0.5f, 0}, {1, 1}};
    checker->checkData = record.get();
    w.world.Step();  // first frame: Reset
    EXPECT_FLOAT_EQ(checker->LerpSize().x, 0.32f);  // radius 0.24
    EXPECT_FALSE(checker->CheckPosValid(w.Screen(2, 2), nullptr, false));
    EXPECT_TRUE(checker->CheckPosValid(w.Screen(0.1f, 0), nullptr, false));
    checker->ClickDraw(w.Screen(0.1f, 0), nullptr, false);  // 0 and 0.2 are within 0.24
    EXPECT_EQ(checker->RemainingCount(), 2);
    checker->Drawing(w.Screen(1, 0.6f), nullptr);
    checker->Drawing(w.Screen(1, 1.2f), nullptr);  // the step at (1, 0.92) covers (1, 1)
    EXPECT_EQ(checker->RemainingCount(), 1);
    checker->ClickDraw(w.Screen(1, 1), nullptr, true);  // stroke-covered points stay covered
    EXPECT_EQ(checker->RemainingCount(), 1);
    checker->ClickDraw(w.Screen(0.1f, 0), nullptr, true);
    EXPECT_EQ(checker->RemainingCount(), 3);
    // canResetData false: the record's own list shrinks, and Reset counts what is left.
    EXPECT_EQ(record->checkPoints.size(), 3u);
    // Only (0.5, 0) goes, as the point at 0.2 is 0.3 away. Reset then takes the two points left in
    // the record as the new total.
    checker->ClickDraw(w.Screen(0.5f, 0), nullptr, false);
    checker->Reset();
    EXPECT_EQ(checker->TotalCount(), 2);
    EXPECT_EQ(checker->Progress(), 0.0f);
}

// Pixels become units around the texture's centre, 100 to a unit: (48, 16) gives (48 - 32) / 100 =
// 0.16 and (16 - 16) / 100 = 0. Unlike in the progress checker, y is not flipped.
TEST_F(ScribbleCheckerTest, PointsFromATextureAreLocalUnits) {
    auto texture = Solid(64, 32, Color{0, 0, 0, 0});
    texture->SetPixel(0, 0, Color{1, 1, 1, 1});
    texture->SetPixel(48, 16, Color{1, 1, 1, 1});
    texture->SetPixel(40, 16, Color{1, 1, 1, 1});  // off the 16-px grid
    checker->SetDataByTexture(texture.get(), pen64.get(), 1.0f, 0);
    ASSERT_TRUE(checker->checkData);
    const auto& p = checker->checkData->checkPoints;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0].x, -0.32f, 1e-6f);
    EXPECT_NEAR(p[0].y, -0.16f, 1e-6f);
    EXPECT_NEAR(p[1].x, 0.16f, 1e-6f);
    EXPECT_NEAR(p[1].y, 0.0f, 1e-6f);
}

TEST(CheckRecordTest, RecordsReadFromJsonOrRefuseWithAReason) {
    glm::vec2 grid;
    std::vector<glm::vec2> points;
    std::string why;
    ASSERT_TRUE(ReadCheckRecord(R"({"gridSize": [16, 16], "checkPoints": [[1, 2], [3.5, -4]]})", grid, points, why));
    EXPECT_EQ(grid, glm::vec2(16, 16));
    EXPECT_EQ(points, (std::vector<glm::vec2>{{1, 2}, {3.5f, -4}}));
    // The texts fail in turn on empty input, an array at the top, a checkPoints that is no list, a
    // pair with one number, a string for a number, a gridSize that is no pair, and 1e99, which
    // overflows a float.
    for (const char* bad : {"", "[]", R"({"checkPoints": 3})", R"({"checkPoints": [[1]]})", R"({"checkPoints": [["a", 1]]})",
                            R"({"gridSize": 4, "checkPoints": []})", R"({"checkPoints": [[1e99, 1]]})"}) {
        // Without this, the reason left by the previous text would satisfy the check below.
        why.clear();
        EXPECT_FALSE(ReadCheckRecord(bad, grid, points, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

}  // namespace
}  // namespace lumo::test

namespace lumo::test {
namespace {

// The scan reads only grid nodes; its points are those of the written walk over
// every pixel, whatever the texture, grid, capacity and alpha rule.
TEST(ScanJobTest, TheScanEqualsTheWalkOverEveryPixel) {
    // The seed is fixed and the standard specifies mt19937 exactly, so a failing round has the
    // same input on each run.
    std::mt19937 rng(94);
    for (int round = 0; round < 60; ++round) {
        JobCheckTextureData job;
        job.width = 1 + static_cast<int>(rng() % 40);
        job.height = 1 + static_cast<int>(rng() % 40);
        job.gx = 1 + static_cast<int>(rng() % 9);
        job.gy = 1 + static_cast<int>(rng() % 9);
        job.argb32 = rng() % 2;
        job.fullTexcoord = rng() % 4 == 0;
        job.minAlpha = static_cast<uint8_t>(rng() % 256);
        job.bytes.resize(static_cast<size_t>(job.width) * job.height * 4);
        for (auto& b : job.bytes) b = static_cast<uint8_t>(rng());
        // The length of this list is the capacity, 0 to 59, so a scan may have no room at all or
        // run full.
        job.outPutPos.assign(rng() % 60, glm::vec2(-1));
        // The walk as written: pixel by pixel in byte order.
        std::vector<glm::vec2> want;
        int row = 0, col = 0, count = 0;
        for (size_t k = 0; k < job.bytes.size() / 4; ++k) {
            const uint8_t alpha = job.bytes[k * 4 + (job.argb32 ? 0 : 3)];
            if ((alpha > job.minAlpha || job.fullTexcoord) && col % job.gx == 0 && row % job.gy == 0 &&
                want.size() < job.outPutPos.size())
                want.emplace_back(col, job.height - row);
            ++col;
            // The comma keeps ++row inside the if. After the last pixel, row equals the height
            // while col and count are 0, and the job's own cursors must end there too.
            if (++count == job.width) count = col = 0, ++row;
        }
        job.Execute();
        ASSERT_EQ(job.indexs[0], static_cast<int>(want.size())) << round;
        EXPECT_EQ(std::vector<glm::vec2>(job.outPutPos.begin(), job.outPutPos.begin() + job.indexs[0]), want) << round;
        EXPECT_EQ(job.row, row);
        EXPECT_EQ(job.col, col);
        EXPECT_EQ(job.pixelCount, count);
    }
}

}  // namespace
}  // namespace lumo::test
