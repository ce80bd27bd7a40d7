// Cameras: screen and world points through one view and projection matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"

namespace lumo::engine::test {
namespace {

// Checks Camera by projecting points with known answers and by sending points to the screen and
// back. The fixture builds a world with a 1080 by 1920 screen and one camera at z = -10 looking
// along +z, so a point's depth is its z plus 10. Screen points are x and y in pixels from the
// bottom left, with that depth as z.
void ExpectNear(glm::vec3 a, glm::vec3 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class CameraTest : public ::testing::Test {
protected:
    CameraTest() {
        world.GetDevice().screenWidth = 1080;
        world.GetDevice().screenHeight = 1920;
        SceneObject* o = world.CreateObject("Main Camera");
        o->GetTransform()->localPosition = glm::vec3(0, 0, -10);
        cam = o->AddComponent<Camera>();
    }
    World world;
    Camera* cam = nullptr;
};

TEST_F(CameraTest, OrthographicMapsItsSizeToTheScreen) {
    cam->orthographic = true;
    cam->orthographicSize = 5;
    ExpectNear(cam->WorldToScreenPoint(glm::vec3(0, 0, 0)), glm::vec3(540, 960, 10));
    ExpectNear(cam->WorldToScreenPoint(glm::vec3(0, 5, 2)), glm::vec3(540, 1920, 12));
    // Half the height is 5 units, so half the width is 5 * 1080 / 1920 = 2.8125, and this is the
    // bottom left corner.
    ExpectNear(cam->WorldToScreenPoint(glm::vec3(-5.0f * 1080 / 1920, -5, 0)), glm::vec3(0, 0, 10));
    ExpectNear(cam->ScreenToWorldPoint(glm::vec3(1080, 0, 10)), glm::vec3(5.0f * 1080 / 1920, -5, 0));
    const Ray r = cam->ScreenPointToRay(glm::vec3(270, 480, 0));
    ExpectNear(r.direction, glm::vec3(0, 0, 1));
    // A quarter across and up: -2.8125 + 0.25 * 5.625 = -1.40625 and -5 + 0.25 * 10 = -2.5. The
    // ray starts 0.3 in front of the camera.
    ExpectNear(r.origin, glm::vec3(-1.40625f, -2.5f, -9.7f));
}

TEST_F(CameraTest, PerspectivePointsRoundTrip) {
    cam->fieldOfView = 60;
    // Half the view's height at distance 10, about 5.77, so the point lands on the top edge.
    const float top = std::tan(glm::radians(30.0f)) * 10;
    ExpectNear(cam->WorldToScreenPoint(glm::vec3(0, top, 0)), glm::vec3(540, 1920, 10), 2e-2f);
    for (glm::vec3 p : {glm::vec3(1, 2, 3), glm::vec3(-4, 0.5f, 40), glm::vec3(0, 0, -9)}) {
        const glm::vec3 s = cam->WorldToScreenPoint(p);
        // The error grows with distance, so the tolerance does too.
        ExpectNear(cam->ScreenToWorldPoint(s), p, 2e-3f * (1 + std::fabs(s.z)));
    }
    const Ray r = cam->ScreenPointToRay(glm::vec3(540, 960, 0));
    ExpectNear(r.direction, glm::vec3(0, 0, 1));
    ExpectNear(r.origin, glm::vec3(0, 0, -9.7f));
}

TEST_F(CameraTest, TurnedCamerasAndTargetsAndOverrides) {
    cam->orthographic = true;
    cam->GetTransform()->localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));  // looks along +x
    cam->GetTransform()->localPosition = glm::vec3(0, 0, 0);
    ExpectNear(cam->WorldToScreenPoint(glm::vec3(7, 0, 0)), glm::vec3(540, 960, 7));
    RenderTexture rt(200, 100);
    cam->targetTexture = &rt;
    EXPECT_EQ(cam->PixelWidth(), 200);
    EXPECT_FLOAT_EQ(cam->Aspect(), 2.0f);
    // The target's size replaces the screen's: y = 5 is the top edge, row 100, and x = 3 is now
    // the depth.
    ExpectNear(cam->WorldToScreenPoint(glm::vec3(3, 5, 0)), glm::vec3(100, 100, 3));
    cam->SetProjectionMatrix(glm::mat4(1.0f));
    // With an identity projection 0.5 maps to (0.5 + 1) / 2 = 0.75, while the depth still comes
    // from the view.
    ExpectNear(cam->WorldToViewportPoint(glm::vec3(3, 0.5f, 0)), glm::vec3(0.5f, 0.75f, 3));
    cam->ResetProjectionMatrix();
    EXPECT_FALSE(cam->HasProjectionOverride());
}

TEST_F(CameraTest, MainIsTheNamedCameraElseTheLowestDepth) {
    SceneObject* other = world.CreateObject("Other");
    Camera* second = other->AddComponent<Camera>();
    second->depth = -5;
    // The name wins although the other camera has the lower depth and leads the list. Disabled
    // cameras and inactive objects drop out below.
    EXPECT_EQ(Camera::Main(), cam);
    EXPECT_EQ(Camera::AllCameras().front(), second);
    cam->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), second);
    other->SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

}  // namespace
}  // namespace lumo::engine::test
