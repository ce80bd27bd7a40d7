// CameraBannerAdjust: on a camera, squeezes the picture into the part of the
// screen above the banner ad while the banner is marked on screen, easing the
// change in over a few frames, and covers the strip beneath with a black bar on
// a top-most overlay canvas that all instances share. Off a phone it stays inert
// unless `debug` is set. The bar belongs to the scene: after a scene change the
// next matrix update makes it again. Main thread only.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EngineObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace lumo {

class CameraBannerAdjust : public engine::Component {
public:
    bool debug = false;  // also adjust off a phone platform

    // The camera of the same object, set on the first frame (null until then or when inert).
    engine::Camera* cam() const { return m_Camera.Get(); }
    float HeightScale() const { return m_HeightScale; }
    float CurrentHeightScale() const { return m_CurrHeightScale; }
    float OffsetY() const { return m_OffsetY; }

    // Shows the bar and turns every registered instance with a camera on, its matrix updated at once.
    static void Enable();
    // Turns every registered instance with a camera off, its camera's own projection back; hides the bar.
    static void Disable();
    // The shared black bar (the image's rectangle); null until a matrix update makes it.
    static engine::RectTransform* Bottom();
    // The registered instances that still exist.
    static std::vector<CameraBannerAdjust*> Instances();

protected:
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void UpdateTarget();
    void UpdateCameraMatrix();
    static engine::RectTransform* MakeBottom(engine::World& world);

    engine::Handle<engine::Camera> m_Camera;
    float m_HeightScale = 1.0f;
    float m_CurrHeightScale = 1.0f;
    float m_OffsetY = 0.0f;
    static inline engine::Handle<engine::RectTransform> s_bottom;
    static inline std::vector<engine::Handle<CameraBannerAdjust>> s_instances;
};

}  // namespace lumo
