/*
 * Shrinks a camera's picture vertically to make room for a banner and draws a black bar in the
 * freed strip. Each frame UpdateTarget picks the wanted height scale, OnFrame eases the current
 * scale towards it, and UpdateCameraMatrix turns the current scale into a projection matrix and a
 * bar height. The instances share one bar and one registry, both static, and Enable and Disable
 * use them to switch all cameras together.
 */
#include "services/CameraBannerAdjust.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "services/AdsManagerScript.h"
#include "services/InternalSDKManagerScript.h"
#include "services/PluginManager.h"

namespace lumo {

using engine::Handle;

void CameraBannerAdjust::OnFirstFrame() {
    // Returning here leaves m_Camera null and the instance unregistered, so OnFrame, Enable and
    // Disable all pass it by.
    if (!debug && !GetWorld().GetDevice().IsPhone()) return;
    m_Camera = Object()->GetComponent<engine::Camera>();
    s_instances.emplace_back(this);
}

void CameraBannerAdjust::OnFrame() {
    if (!m_Camera) return;
    UpdateTarget();
    if (m_CurrHeightScale == m_HeightScale) return;
    // The step is a share of the remaining distance: going from 1.0 to 0.9 with a frame of 1/60 s,
    // t is 0.05 and the scale becomes 0.995. The clamp keeps a frame longer than a third of a
    // second from overshooting.
    const float t = std::clamp(static_cast<float>(GetWorld().GetTime().deltaTime) * 3.0f, 0.0f, 1.0f);
    m_CurrHeightScale += (m_HeightScale - m_CurrHeightScale) * t;
    // The ease only nears its target: within half a pixel it arrives, so the updates end.
    const float height = static_cast<float>(std::max(1, GetWorld().GetDevice().screenHeight));
    if (std::fabs(m_HeightScale - m_CurrHeightScale) * height < 0.5f) m_CurrHeightScale = m_HeightScale;
    UpdateCameraMatrix();
}

void CameraBannerAdjust::UpdateTarget() {
    PluginManager* plugins = PluginManager::Instance();
    if (!plugins || !plugins->CheckAdIsShowed(AdType::AdTypeBannerAds)) {
        m_HeightScale = 1.0f;
        return;
    }
    // A scale other than 1 means this banner has been measured. While its height reads as 0 the
    // scale stays 1, so the size is asked for again on the next frame.
    if (m_HeightScale != 1.0f) return;  // once per banner appearance
    float h = plugins->adsPlugin()->GetBannerSize().y;
    if (plugins->internalSDk()->hasNotch()) h += 34.0f;
    const float screen = static_cast<float>(GetWorld().GetDevice().screenHeight);
    // A 100 pixel banner on a 1000 pixel screen gives 0.9. The clamp keeps the scale at 0 when the
    // banner is taller than the screen.
    if (screen > 0.0f) m_HeightScale = std::clamp(1.0f - h / screen, 0.0f, 1.0f);
}

void CameraBannerAdjust::UpdateCameraMatrix() {
    engine::Camera* camera = m_Camera.Get();
    if (!camera) return;
    const float s = m_CurrHeightScale;
    // Starts from the camera's own projection; squeezing the matrix set last time would shrink the
    // picture further with each update.
    camera->ResetProjectionMatrix();
    glm::mat4 m = camera->ProjectionMatrix();
    // Clip y becomes s·y + (1 − s)·w: the picture's top stays, its bottom rises to
    // 1 − s of the screen, for orthographic and perspective projections alike.
    for (int c = 0; c < 4; ++c) m[c][1] = s * m[c][1] + (1.0f - s) * m[c][3];
    m_OffsetY = 1.0f - s;
    camera->SetProjectionMatrix(m);
    engine::RectTransform* bar = s_bottom.Get();
    if (!bar) bar = MakeBottom(GetWorld());
    // The bar's anchors span the bottom edge: zero width beyond them is the screen's width.
    bar->sizeDelta = {0.0f, m_OffsetY * static_cast<float>(GetWorld().GetDevice().screenHeight)};
}

engine::RectTransform* CameraBannerAdjust::MakeBottom(engine::World& world) {
    engine::SceneObject* root = world.CreateObject("__BottomCanvas__");
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->renderMode = engine::RenderMode::ScreenSpaceOverlay;
    canvas->sortingOrder = 9999;
    root->AddComponent<engine::GraphicRaycaster>();
    engine::SceneObject* img = world.CreateObject("__Img__", root->GetTransform());
    auto* rect = img->AddComponent<engine::RectTransform>();
    // Anchors and pivot sit on the bottom edge, so the bar grows upwards as sizeDelta.y increases.
    rect->anchorMin = {0.0f, 0.0f};
    rect->anchorMax = {1.0f, 0.0f};
    rect->pivot = {0.5f, 0.0f};
    rect->SetAnchoredPosition({0.0f, 0.0f});
    rect->sizeDelta = {0.0f, 0.0f};
    auto* image = img->AddComponent<engine::Image>();
    image->color = {0.0f, 0.0f, 0.0f, 1.0f};
    s_bottom = rect;
    return rect;
}

void CameraBannerAdjust::Enable() {
    if (engine::RectTransform* bar = s_bottom.Get()) bar->Object()->SetActive(true);
    for (CameraBannerAdjust* c : Instances())
        if (c->m_Camera) {
            c->SetEnabled(true);
            // Applies the scale kept from before Disable at once, since OnFrame updates the matrix
            // only while the scale is still changing.
            c->UpdateCameraMatrix();
        }
}

void CameraBannerAdjust::Disable() {
    for (CameraBannerAdjust* c : Instances())
        if (engine::Camera* camera = c->m_Camera.Get()) {
            c->SetEnabled(false);
            camera->ResetProjectionMatrix();
        }
    if (engine::RectTransform* bar = s_bottom.Get()) bar->Object()->SetActive(false);
}

engine::RectTransform* CameraBannerAdjust::Bottom() { return s_bottom.Get(); }

// Builds a separate list, so a caller's loop stays valid if s_instances changes meanwhile. Objects
// already marked for destruction are left out.
std::vector<CameraBannerAdjust*> CameraBannerAdjust::Instances() {
    std::vector<CameraBannerAdjust*> out;
    for (auto& h : s_instances)
        if (CameraBannerAdjust* c = h.Get(); c && !c->Object()->DestroyPending()) out.push_back(c);
    return out;
}

void CameraBannerAdjust::OnDestroyed() {
    // Handles that no longer point to anything are swept out along with this one.
    std::erase_if(s_instances, [this](const Handle<CameraBannerAdjust>& h) { return !h || h.Get() == this; });
}

}  // namespace lumo
