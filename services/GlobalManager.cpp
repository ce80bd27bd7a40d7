#include "services/GlobalManager.h"

#include <exception>

#include "engine/core/AppSettings.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "services/PluginManager.h"

namespace lumo {

using engine::Log;

GlobalManager::GlobalManager() {
    AddMessageHandler("OnApplicationWillEnterForeground", [this](const std::string&) { OnApplicationWillEnterForeground(); });
}

void GlobalManager::OnServiceCreated() {
    engine::AppSettings::targetFrameRate = frameRate;
    engine::AppSettings::multiTouchEnabled = multiTouchEnabled;
}

void GlobalManager::OnApplicationWillEnterForeground() {
    onAppResume.Invoke();
    PluginManager* plugins = PluginManager::Instance();
    if (!resumeShowAd || !plugins->CanShowAdOnResume()) return;
    engine::Scene* scene = GetWorld().ActiveScene();
    int index = scene ? scene->buildIndex : -1;
    if (index < plugins->showBannerSceneIdx || plugins->CheckScreenAdIsShowed()) return;
    Log::Info("OnApplicationWillEnterForeground: will show interstitial.");
    bool shown = false;
    try {
        shown = plugins->adsPlugin()->ShowAd(AdType::AdTypeInterstitialAds);
    } catch (const std::exception& e) {
        Log::Warning(std::string("OnApplicationWillEnterForeground: ") + e.what());
    }
    if (shown) onInterstitialWillShow.Invoke();
}

namespace {

GlobalManager* GmInstance() { return GlobalManager::Instance(); }
bool GmIsInited() { return GlobalManager::IsInited(); }
AppEvent* GmOnResume(GlobalManager* g) { return &g->onAppResume; }
AppEvent* GmOnInterstitial(GlobalManager* g) { return &g->onInterstitialWillShow; }
void EvAdd(AppEvent* e, engine::LuaRef fn) { e->AddScriptListener(fn); }
void EvRemove(AppEvent* e, engine::LuaRef fn) { e->RemoveScriptListener(fn); }
void EvRemoveAll(AppEvent* e) { e->RemoveAllListeners(); }
void EvInvoke(AppEvent* e) { e->Invoke(); }
int EvCount(AppEvent* e) { return e->ScriptListenerCount(); }

template <AppEvent GlobalManager::*M>
bool LoadEvent(void* self, const nlohmann::json& v, engine::TemplateRefs& refs, std::string& error) {
    auto* g = static_cast<GlobalManager*>(static_cast<engine::EngineObject*>(self));
    return (g->*M).LoadSceneCalls(v, refs, error);
}

}  // namespace

void DeclareGlobalManagerApi() {
    using engine::ClassDecl;
    engine::Declare<AppEvent>("AppEvent", [](ClassDecl<AppEvent>& d) {
        d.Method<&EvAdd>("AddListener")
            .Method<&EvRemove>("RemoveListener")
            .Method<&EvRemoveAll>("RemoveAllListeners")
            .Method<&EvInvoke>("Invoke")
            .Method<&EvCount>("GetListenerCount");
    });
    engine::Declare<GlobalManager>("GlobalManager", [](ClassDecl<GlobalManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&GmInstance>("Instance")
            .Static<&GmIsInited>("IsInited")
            .Field<&GlobalManager::frameRate>("frameRate")
            .Field<&GlobalManager::multiTouchEnabled>("multiTouchEnabled")
            .Field<&GlobalManager::resumeShowAd>("resumeShowAd")
            .Property<&GmOnResume>("onAppResume")
            .Property<&GmOnInterstitial>("onInterstitialWillShow")
            .Method<&GlobalManager::OnApplicationWillEnterForeground>("OnApplicationWillEnterForeground");
        for (auto& f : d.Info().fields) {
            if (f.name == "onAppResume") f.load = &LoadEvent<&GlobalManager::onAppResume>;
            if (f.name == "onInterstitialWillShow") f.load = &LoadEvent<&GlobalManager::onInterstitialWillShow>;
        }
    });
}

}  // namespace lumo
