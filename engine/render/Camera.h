// Camera: a view of the world through one view and one projection matrix. It
// looks along its local +z with +x right and +y up; screen points are pixels of
// its target from the bottom-left, their z the depth in world units in front of
// the camera. Front faces wind clockwise on its screen.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/render/Graphics.h"

namespace lumo::engine {

class RenderTexture;

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
public:
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view's height, in world units
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;             // cameras draw in increasing depth
    int cullingMask = -1;           // layers drawn; all by default
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f};  // part of the target, as fractions
    Handle<RenderTexture> targetTexture;

    // The camera on an object named "Main Camera", else the lowest depth; null without one.
    static Camera* Main();
    // Enabled cameras on active objects, by depth (then by when they were enabled).
    static std::vector<Camera*> AllCameras();

    // Size of the target: the render texture, else the screen.
    int TargetWidth() const;
    int TargetHeight() const;
    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;

    glm::mat4 WorldToCameraMatrix() const;
    // Camera space to clip space; a matrix set by SetProjectionMatrix wins until reset.
    glm::mat4 ProjectionMatrix() const;
    void SetProjectionMatrix(const glm::mat4& m);
    void ResetProjectionMatrix();
    bool HasProjectionOverride() const { return m_hasOverride; }
    glm::mat4 ViewProjection() const { return ProjectionMatrix() * WorldToCameraMatrix(); }

    glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
    glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const;
    // From the near plane through the screen point.
    Ray ScreenPointToRay(glm::vec3 screen) const;
    glm::vec3 WorldToViewportPoint(glm::vec3 world) const;
    glm::vec3 ViewportToWorldPoint(glm::vec3 viewport) const;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    // Clip-space point of the screen point at ndc depth -1 (near) or 1 (far), in world space.
    glm::vec3 Unproject(glm::vec3 screen, float ndcZ) const;

    bool m_hasOverride = false;
    glm::mat4 m_override{1.0f};
    long long m_enabledOrder = 0;
};

}  // namespace lumo::engine
