/*
 * Runs the launch as a chain of tasks and callbacks: Opening arms the timer and calls InitSubApp,
 * whose completion leads through InitLoad and OnNetworkReady to the update and then to
 * BeginHandOver. TimerUp is a second route to the same end. The flags isTimeUp and m_handOver
 * arbitrate between the two: once either is set, Waiting is false and late downloader calls are
 * ignored. The fill shows the stage, rising to 0.2 while opening, to 0.4 for the sub-apps and to
 * 0.6 for the update.
 */
#include "launch/MainAppLaunchController.h"

#include <map>

#include "assets/AssetBundleManager.h"
#include "audio/Lumo_AudioManager.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AudioClip.h"
#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "launch/AppConst.h"
#include "script/LuaManager.h"
#include "services/PluginManager.h"
#include "update/AppUpdateAndDownloader.h"

namespace lumo {

using engine::Handle;
using engine::Log;

// One second is 10,000,000 ticks, the same factor StartLua divides by to get seconds back.
int64_t MainAppLaunchController::NowTicks() const {
    return static_cast<int64_t>(GetWorld().GetClock().Now() * 1e7);
}

void MainAppLaunchController::OnFirstFrame() { StartTask(Opening()); }

// The marker is placed from the fill actually shown, so it follows whichever tween is moving the
// bar. A fill of 0 gives x = -246, 0.5 gives -26 and 1 gives 194.
void MainAppLaunchController::OnFrame() {
    if (engine::Image* bar = progress.Get(); bar && ball)
        engine::DOLocalMoveX(ball.Get(), MarkerX(bar->FillAmount()), 0.0f);
}

void MainAppLaunchController::OnDestroyed() {
    if (timer) timer->Stop();
}

// The running fill is killed first, so that two tweens never pull the bar towards different
// targets.
void MainAppLaunchController::SetProgress(float pst, float time) {
    if (!progress) return;
    engine::DOKill(progress.Get());
    engine::DOFillAmount(progress.Get(), pst, time);
}

engine::Task MainAppLaunchController::Opening() {
    engine::World& world = GetWorld();
    if (auto* canvas = Object()->GetComponent<engine::Canvas>()) canvas->worldCamera = engine::Camera::Main();
    // The group is activated fully transparent, so the bar stays unseen until the fade near the
    // end of this task.
    if (auto* group = loadingBarGroup.Get()) {
        group->Object()->SetActive(true);
        group->alpha = 0.0f;
    }
    if (engine::Transform* labels = loading.Get()) {
        // Child 1 is the Chinese label and child 0 serves every other language.
        int child = engine::IsChineseLanguage(world.GetDevice().language) ? 1 : 0;
        if (engine::Transform* label = labels->GetChild(child)) label->Object()->SetActive(true);
    }
    // A 1080 × 2400 screen has a ratio of about 2.22 and takes the new reference; 1080 × 1920 is
    // about 1.78 and keeps the one it has.
    if (auto* scaler = Object()->GetComponent<engine::CanvasScaler>();
        scaler && IsTallScreen(world.GetDevice().screenWidth, world.GetDevice().screenHeight))
        scaler->referenceResolution = {720.0f, 1280.0f};

    co_await engine::WaitSeconds(0.1);

    int ran = 1;
    // With `ran` at 1, the clip "bgm1" is taken from the bgm1 bundle, which MainAppLoadingPage
    // also keeps on a return to the hub.
    std::string clip = "bgm" + std::to_string(ran);
    AssetBundleManager::Instance()->LoadAsset(
        "mainapp/mainapp_bgm" + std::to_string(ran) + ".zorb3d", [clip](engine::AssetBundle* bundle) {
            if (!bundle) return;
            if (auto* c = bundle->LoadAsset<engine::AudioClip>(clip)) Lumo_AudioManager::Instance()->PlayBgMusic(c, true);
        });

    // A timeOut of 30 gives 28000 ms, the same as the fallback. A timeOut of 2 gives 0 and one of
    // 0 gives -2000, and both take the fallback.
    int64_t interval = IntervalMs(AppConst::timeOut());
    if (interval <= 0) {
        Log::Warning("MainAppLaunch: timeOut " + std::to_string(AppConst::timeOut()) +
                     " gives no time-out; using 30 s");
        interval = kFallbackIntervalMs;
    }
    timer = std::make_unique<engine::OneShotTimer>(world);
    Handle<MainAppLaunchController> self(this);
    timer->Start(static_cast<double>(interval) / 1000.0, [self] {
        if (auto* c = self.Get()) c->TimerUp();
    });
    Log::Info("^^^Start Timer 30s");
    // This is the start mark for the time StartLua reports, taken as the timer starts, so the wait
    // above is not counted.
    currentTicks = NowTicks();

    if (auto* group = loadingBarGroup.Get()) engine::DOFade(group, 1.0f, 0.25f);
    // The slow fill gives the bar some movement until the first progress report replaces it.
    SetProgress(0.2f, 10.0f);
    InitSubApp();
}

void MainAppLaunchController::InitSubApp() {
    AppUpdateAndDownloader& s = *AppUpdateAndDownloader::Instance();
    Handle<MainAppLaunchController> self(this);
    // The downloader is a singleton and can outlive this screen, so each handler holds a Handle
    // and tests it instead of capturing `this`. The handlers are set before InitSubApp is called,
    // so that a report made during the call finds them.
    s.OnProgress = [self](float p) {
        auto* c = self.Get();
        if (!c || !c->Waiting()) return;
        // Progress p from 0 to 1 maps to a fill of 0.2 to 0.4; half way gives 0.3.
        c->SetProgress(0.2f + 0.2f * p, 0.15f);
    };
    s.OnComplete = [self](std::string) {
        auto* c = self.Get();
        if (!c || !c->Waiting()) return;
        Log::Info("Copy Sub Finish");
        c->InitLoad();
    };
    s.InitSubApp();
}

void MainAppLaunchController::InitLoad() {
    AppConst::UpdateMode = true;
    PluginManager* plugins = PluginManager::Instance();
    AppConst::DebugMode = plugins->internalSDk()->isTestMode();
    Log::Info("AddNetworkCheckCallBack");
    Handle<MainAppLaunchController> self(this);
    plugins->AddNetworkCheckCallBack([self](std::string message) {
        if (auto* c = self.Get()) c->OnNetworkReady(message);
    });
}

// Decides between updating and going straight on. Without a network the update is skipped and the
// bar fills to 0.8 before the hand-over; with one, new handlers replace those of InitSubApp and
// the update starts.
void MainAppLaunchController::OnNetworkReady(const std::string&) {
    bool net = PluginManager::Instance()->netAvailable();
    Log::Info(net ? "Network is OK" : "Network is not OK");
    if (!Waiting()) {
        // Too late to update: the hand-over is under way.
        isNetAvailable = net;
        return;
    }
    if (!net) {
        isNetAvailable = false;
        return FillThenHandOver(0.8f, 0.5f);
    }
    AppUpdateAndDownloader& s = *AppUpdateAndDownloader::Instance();
    Handle<MainAppLaunchController> self(this);
    s.OnProgress = [self](float p) {
        auto* c = self.Get();
        if (!c || !c->Waiting()) return;
        c->SetProgress(0.4f + 0.2f * p, 0.1f);
    };
    // A finished update asks for another one, so completion alone never leads to the hand-over.
    // The launch leaves this stage through OnNoUpdate, OnFail or the time-out.
    s.OnComplete = [self](std::string) {
        auto* c = self.Get();
        if (!c || !c->Waiting()) return;
        AppUpdateAndDownloader::Instance()->UpdateGame(AppUpdateAndDownloader::MAINAPP, -1);
    };
    s.OnNoUpdate = [self] {
        if (auto* c = self.Get(); c && c->Waiting()) c->OnUpdateNoUpdate();
    };
    s.OnFail = [self](std::string) {
        if (auto* c = self.Get(); c && c->Waiting()) c->OnUpdateFail();
    };
    s.UpdateGame(AppUpdateAndDownloader::MAINAPP, -1);
}

// Both run inside the downloader's call of the field they clear: they touch
// nothing of the handler after that.
void MainAppLaunchController::OnUpdateNoUpdate() {
    AppUpdateAndDownloader::Instance()->ClearCallbacks();
    Log::Info("MainAppLauch 更新完成");
    FillThenHandOver(0.6f, 0.1f);
}

void MainAppLaunchController::OnUpdateFail() {
    // `s` refers to the singleton and not to anything the handler captured, so it stays usable
    // after the callbacks are cleared.
    AppUpdateAndDownloader& s = *AppUpdateAndDownloader::Instance();
    s.ClearCallbacks();
    s.CancelDownload();
    Log::Info("MainAppLauch 更新失败");
    FillThenHandOver(0.6f, 0.1f);
}

// Without a bar there is no tween whose completion could continue the launch, so the hand-over
// begins at once.
void MainAppLaunchController::FillThenHandOver(float target, float seconds) {
    if (!progress) return BeginHandOver();
    engine::DOKill(progress.Get());
    Handle<MainAppLaunchController> self(this);
    engine::DOFillAmount(progress.Get(), target, seconds).OnComplete([self] {
        if (auto* c = self.Get()) c->BeginHandOver();
    });
}

// Ends the wait when the timer fires first. A short fill to 0.8 comes before the download is
// cancelled and the hand-over begins; without a bar both happen immediately.
void MainAppLaunchController::TimerUp() {
    if (m_handOver) return;
    Log::Info("^^^timer up");
    if (progress) engine::DOKill(progress.Get());
    // The flag must be set before the last fill starts: otherwise a progress report could call
    // SetProgress, which would kill the tween that carries `expire`.
    isTimeUp = true;
    Handle<MainAppLaunchController> self(this);
    auto expire = [self] {
        auto* c = self.Get();
        if (!c) return;
        AppUpdateAndDownloader::Instance()->CancelDownload();
        Log::Info("^^^DelayShow1-5:");
        c->BeginHandOver();
    };
    if (!progress) return expire();
    engine::DOFillAmount(progress.Get(), 0.8f, 0.1f).OnComplete(expire);
}

// The update, the missing network and the time-out all end here, and the flag lets only the first
// of them start StartLua.
void MainAppLaunchController::BeginHandOver() {
    if (m_handOver) return;
    m_handOver = true;
    StartTask(StartLua());
}

engine::Task MainAppLaunchController::StartLua() {
    // StartLua is public and can be started without BeginHandOver, so it sets the flag itself.
    m_handOver = true;
    if (timer) timer->Stop();
    Log::Info("^^^Stop Timer");
    std::map<std::string, std::string> data;
    if (isTimeUp) {
        data["time_spent"] = "27s";
        data["reason"] = "timeout";
    } else {
        // Whole seconds are counted and 2 added: 35,000,000 ticks give 3 + 2, reported as "5s".
        int64_t seconds = (NowTicks() - currentTicks) / 10000000 + 2;
        data["time_spent"] = std::to_string(seconds) + "s";
        data["reason"] = "normal";
        Log::Info("^^^Spend Timer:" + std::to_string(seconds));
    }
    // A missing network overrides both "timeout" and "normal" as the reason, while time_spent
    // keeps its value.
    if (!isNetAvailable) data["reason"] = "fail";
    PluginManager::Instance()->analyticsPlugin()->SendEvent("home_loading_finish", data);

    co_await engine::EndOfFrame();
    // An old host has to be gone before luaCom is activated, because ScriptHostStarter makes a new
    // one only when none exists. The waits that follow leave time for the destruction.
    if (LuaManager::IsInited()) {
        LuaManager* host = LuaManager::Instance();
        host->Close();
        GetWorld().Destroy(host->Object());
    }
    co_await engine::EndOfFrame();
    co_await engine::WaitSeconds(2.0);
    if (engine::SceneObject* o = luaCom.Get()) o->SetActive(true);
    else Log::Warning("MainAppLaunch: no luaCom to start the scripts with");
}

}  // namespace lumo
