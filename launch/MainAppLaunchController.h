// MainAppLaunchController: the launch screen. From its first frame it owns the
// start of the app: it fades in the loading bar, starts the hub's music, arms
// the time-out, extracts the packaged sub-apps, waits for the native network
// notice, updates the hub and hands over to the script runtime by activating
// `luaCom`. The bar is moved by fill tweens; the marker rides on the fill.
//
// There is one hand-over: once the time-out has fired or the hand-over has
// begun, the network notice only records the network state, and the update
// handlers left in the downloader's fields do nothing. A time-out that is not
// above 2 s (a missing "timeOut" reads 0) is replaced by the usual 30 s.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/EngineObject.h"
#include "engine/time/Task.h"
#include "engine/time/Timer.h"

namespace lumo::engine {
class CanvasGroup;
class Image;
class SceneObject;
class Transform;
}  // namespace lumo::engine

namespace lumo {

class MainAppLaunchController : public engine::Component {
public:
    engine::Handle<engine::SceneObject> luaCom;
    engine::Handle<engine::CanvasGroup> loadingBarGroup;
    engine::Handle<engine::Image> progress;
    engine::Handle<engine::Transform> loading;
    engine::Handle<engine::Transform> ball;
    std::unique_ptr<engine::OneShotTimer> timer;
    int64_t currentTicks = 0;
    bool isTimeUp = false;
    bool isNetAvailable = true;

    // The time-out used when "timeOut" gives no positive interval.
    static constexpr int64_t kFallbackIntervalMs = 28000;
    // The marker's local x at fill f: f × 440 − 246.
    static float MarkerX(float fill) { return fill * 440.0f - 246.0f; }
    // Screens taller than 1.95 × their width take the 720 × 1280 reference.
    static bool IsTallScreen(int width, int height) {
        return width > 0 && static_cast<float>(height) / static_cast<float>(width) > 1.95f;
    }
    // The timer interval for `timeOut` seconds, 64-bit; ≤ 0 means not usable.
    static int64_t IntervalMs(int timeOut) { return static_cast<int64_t>(timeOut) * 1000 - 2000; }

    void SetProgress(float pst, float time);
    void InitSubApp();
    void InitLoad();
    void TimerUp();
    engine::Task StartLua();
    // Whether the hand-over has begun.
    bool HandedOver() const { return m_handOver; }

protected:
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    engine::Task Opening();
    void OnNetworkReady(const std::string& message);
    void OnUpdateNoUpdate();
    void OnUpdateFail();
    void BeginHandOver();
    // Kills the fill tween, fills to `target` over `seconds`, then hands over.
    void FillThenHandOver(float target, float seconds);
    // Local clock in 100-nanosecond ticks (the world clock: virtual in tests).
    int64_t NowTicks() const;
    // The update handlers act only while the launch still waits for them.
    bool Waiting() const { return !isTimeUp && !m_handOver; }

    bool m_handOver = false;
};

}  // namespace lumo
