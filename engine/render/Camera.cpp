/*
 * Turns a camera's transform and lens settings into view and projection matrices, and uses them to
 * carry points between world, viewport and screen space. Enabling a camera puts it in a shared
 * list, from which the camera queries build a sorted copy on each call. World to screen goes
 * through the viewport; the way back unprojects the screen point onto the near and far planes and
 * works along the line between them. The matrices are computed anew on each call, so a change to
 * the transform or a field shows at once.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/EnabledList.h"
#include "engine/render/RenderTexture.h"

namespace lumo::engine {
namespace {
EnabledList<Camera>& Cameras() {
    static EnabledList<Camera> list;
    return list;
}
}  // namespace

void Camera::OnEnabled() { m_enabledOrder = Cameras().Add(this); }
void Camera::OnDisabled() { Cameras().Remove(this); }

std::vector<Camera*> Camera::AllCameras() {
    std::vector<Camera*> out = Cameras().Live();
    // Cameras of equal depth fall back to the number Add gave them, so the one enabled first comes
    // first.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) {
        if (a->depth != b->depth) return a->depth < b->depth;
        return a->m_enabledOrder < b->m_enabledOrder;
    });
    return out;
}

Camera* Camera::Main() {
    // The list is already sorted, so of several cameras with the searched name the one with the
    // lowest depth wins.
    auto all = AllCameras();
    for (Camera* c : all)
        if (c->Object()->Name() == "Main Camera") return c;
    return all.empty() ? nullptr : all.front();
}

int Camera::TargetWidth() const {
    if (RenderTexture* t = targetTexture.Get()) return t->Width();
    return std::max(1, GetWorld().GetDevice().screenWidth);
}
int Camera::TargetHeight() const {
    if (RenderTexture* t = targetTexture.Get()) return t->Height();
    return std::max(1, GetWorld().GetDevice().screenHeight);
}
// At least one pixel, so Aspect and Unproject do not divide by zero. Half of an 801 pixel target
// is 400.5, which lround takes to 401.
int Camera::PixelWidth() const { return std::max(1, static_cast<int>(std::lround(rect.width * TargetWidth()))); }
int Camera::PixelHeight() const { return std::max(1, static_cast<int>(std::lround(rect.height * TargetHeight()))); }
float Camera::Aspect() const { return static_cast<float>(PixelWidth()) / static_cast<float>(PixelHeight()); }

glm::mat4 Camera::WorldToCameraMatrix() const {
    const Transform* t = GetTransform();
    // Scale is left out on purpose: view-space z must stay a distance in world units.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), t->Position()) * glm::mat4_cast(t->Rotation());
    return glm::inverse(m);
}

glm::mat4 Camera::ProjectionMatrix() const {
    if (m_hasOverride) return m_override;
    const float n = nearClipPlane, f = farClipPlane;
    glm::mat4 p(0.0f);  // column-major: p[col][row]
    if (orthographic) {
        const float h = orthographicSize, w = orthographicSize * Aspect();
        p[0][0] = 1.0f / w;
        p[1][1] = 1.0f / h;
        // Together with p[3][2] this takes z = n to -1 and z = f to 1.
        p[2][2] = 2.0f / (f - n);
        p[3][2] = -(f + n) / (f - n);
        p[3][3] = 1.0f;
    } else {
        const float k = 1.0f / std::tan(glm::radians(fieldOfView) * 0.5f);
        p[0][0] = k / Aspect();
        p[1][1] = k;
        // At z = n the clip z is -n and w is n, giving -1 after the divide; at z = f both are f,
        // giving 1.
        p[2][2] = (f + n) / (f - n);
        p[3][2] = -2.0f * f * n / (f - n);
        p[2][3] = 1.0f;  // w = depth in front of the camera
    }
    return p;
}

void Camera::SetProjectionMatrix(const glm::mat4& m) {
    m_override = m;
    m_hasOverride = true;
}
void Camera::ResetProjectionMatrix() { m_hasOverride = false; }

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const {
    const glm::vec3 vp = WorldToViewportPoint(world);
    return glm::vec3(rect.x * TargetWidth() + vp.x * PixelWidth(), rect.y * TargetHeight() + vp.y * PixelHeight(), vp.z);
}

glm::vec3 Camera::WorldToViewportPoint(glm::vec3 world) const {
    const glm::vec4 view = WorldToCameraMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = ProjectionMatrix() * view;
    const float w = clip.w != 0.0f ? clip.w : 1e-20f;
    return glm::vec3(clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z);
}

glm::vec3 Camera::Unproject(glm::vec3 screen, float ndcZ) const {
    // Undoes WorldToScreenPoint: with the view starting at pixel 400 and 400 wide, x = 600 gives
    // 200 / 400 * 2 - 1 = 0, the middle.
    const float nx = (screen.x - rect.x * TargetWidth()) / PixelWidth() * 2.0f - 1.0f;
    const float ny = (screen.y - rect.y * TargetHeight()) / PixelHeight() * 2.0f - 1.0f;
    const glm::vec4 w = glm::inverse(ViewProjection()) * glm::vec4(nx, ny, ndcZ, 1.0f);
    return glm::vec3(w) / w.w;
}

glm::vec3 Camera::ScreenToWorldPoint(glm::vec3 screen) const {
    const glm::vec3 a = Unproject(screen, -1.0f), b = Unproject(screen, 1.0f);
    const glm::mat4 v = WorldToCameraMatrix();
    // Depth is measured in view space and not taken from the clip planes, so this also works under
    // an overriding projection.
    const float za = (v * glm::vec4(a, 1.0f)).z, zb = (v * glm::vec4(b, 1.0f)).z;
    if (zb == za) return a;
    return a + (b - a) * ((screen.z - za) / (zb - za));
}

glm::vec3 Camera::ViewportToWorldPoint(glm::vec3 viewport) const {
    return ScreenToWorldPoint(glm::vec3(rect.x * TargetWidth() + viewport.x * PixelWidth(),
                                        rect.y * TargetHeight() + viewport.y * PixelHeight(), viewport.z));
}

Ray Camera::ScreenPointToRay(glm::vec3 screen) const {
    const glm::vec3 a = Unproject(screen, -1.0f), b = Unproject(screen, 1.0f);
    Ray r;
    r.origin = a;
    const glm::vec3 d = b - a;
    r.direction = glm::length(d) > 0.0f ? glm::normalize(d) : glm::vec3(0.0f, 0.0f, 1.0f);
    return r;
}

}  // namespace lumo::engine
