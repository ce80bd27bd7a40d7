/*
 * Applies the app settings when the service is created, reacts to the app's return to the
 * foreground, and declares the service and its event type to scripts. The return arrives as a
 * named message whose handler is registered in the constructor; it raises the resume event first
 * and then passes a chain of conditions before asking the ads plugin for an interstitial. Scripts
 * reach the two events through small free functions, and templates fill their scene listeners
 * through LoadEvent.
 */
#include "services/GlobalManager.h"

#include <exception>

#include "engine/core/AppSettings.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "services/CameraBannerAdjust.h"
#include "services/PluginManager.h"

namespace lumo {

using engine::Log;

GlobalManager::GlobalManager() {
    // The message is matched by this text, so it must stay equal to the name the native side
    // sends. Its string argument is not used.
    AddMessageHandler("OnApplicationWillEnterForeground", [this](const std::string&) { OnApplicationWillEnterForeground(); });
}

void GlobalManager::OnServiceCreated() {
    // The values are copied once; writing frameRate or multiTouchEnabled later does not by itself
    // change the app settings.
    engine::AppSettings::targetFrameRate = frameRate;
    engine::AppSettings::multiTouchEnabled = multiTouchEnabled;
}

void GlobalManager::OnApplicationWillEnterForeground() {
    // Raised before the ad conditions, so listeners hear of every return even when no ad may
    // follow. A listener that clears resumeShowAd also stops the ad for this same return.
    onAppResume.Invoke();
    PluginManager* plugins = PluginManager::Instance();
    if (!resumeShowAd || !plugins->CanShowAdOnResume()) return;
    engine::Scene* scene = GetWorld().ActiveScene();
    // Without an active scene the index is -1, which is below any threshold of 0 or more.
    int index = scene ? scene->buildIndex : -1;
    // With showBannerSceneIdx at 2, scenes 0 and 1 end here and scene 2 goes on.
    if (index < plugins->showBannerSceneIdx || plugins->CheckScreenAdIsShowed()) return;
    Log::Info("OnApplicationWillEnterForeground: will show interstitial.");
    bool shown = false;
    // A failure in the ads plugin is logged and leaves shown false, so it does not escape into the
    // message handler and the interstitial event is not raised.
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
// Returns the address of the service's own member, so listeners added by a script land on the
// event that is raised, not on a copy.
AppEvent* GmOnResume(GlobalManager* g) { return &g->onAppResume; }
AppEvent* GmOnInterstitial(GlobalManager* g) { return &g->onInterstitialWillShow; }
void EvAdd(AppEvent* e, engine::LuaRef fn) { e->AddScriptListener(fn); }
void EvRemove(AppEvent* e, engine::LuaRef fn) { e->RemoveScriptListener(fn); }
void EvRemoveAll(AppEvent* e) { e->RemoveAllListeners(); }
void EvInvoke(AppEvent* e) { e->Invoke(); }
int EvCount(AppEvent* e) { return e->ScriptListenerCount(); }

// The member pointer is a template argument, so each event gets its own plain function, which can
// be stored in a field's load pointer.
template <AppEvent GlobalManager::*M>
bool LoadEvent(void* self, const nlohmann::json& v, engine::TemplateRefs& refs, std::string& error) {
    // A void pointer can only be cast back to the type it was made from, so it becomes an
    // EngineObject first and the service after that; a direct cast could give a wrong address.
    auto* g = static_cast<GlobalManager*>(static_cast<engine::EngineObject*>(self));
    return (g->*M).LoadSceneCalls(v, refs, error);
}

}  // namespace

void DeclareGlobalManagerApi() {
    using engine::ClassDecl;
    engine::Declare<AppEvent>("AppEvent", "An app-wide event with scene listeners and script listeners.", [](ClassDecl<AppEvent>& d) {
        d.Method<&EvAdd>("AddListener", "Adds a script listener (a function).")
            .Method<&EvRemove>("RemoveListener", "Removes the last subscription of that function.")
            .Method<&EvRemoveAll>("RemoveAllListeners", "Removes every script listener; the scene's listeners stay.")
            .Method<&EvInvoke>("Invoke", "Calls the scene listeners, then the script listeners.")
            .Method<&EvCount>("GetListenerCount", "How many script listeners it has.");
    });
    engine::Declare<GlobalManager>("GlobalManager", "The app-wide frame rate, multi-touch switch and return-to-foreground events.", [](ClassDecl<GlobalManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&GmInstance>("Instance", "The service, made on first use.")
            .Static<&GmIsInited>("IsInited", "Whether the service exists (never makes it).")
            .Field<&GlobalManager::frameRate>("frameRate", "Target frame rate applied at creation.")
            .Field<&GlobalManager::multiTouchEnabled>("multiTouchEnabled", "Whether several touches are tracked, applied at creation.")
            .Field<&GlobalManager::resumeShowAd>("resumeShowAd", "Whether a return to the foreground may show an interstitial.")
            .Property<&GmOnResume>("onAppResume", "Raised on every return to the foreground (an AppEvent).")
            .Property<&GmOnInterstitial>("onInterstitialWillShow", "Raised when a return to the foreground started an interstitial.")
            .Method<&GlobalManager::OnApplicationWillEnterForeground>("OnApplicationWillEnterForeground", "The native notice of a return to the foreground.");
        // Runs after the properties are declared, since it looks them up by name in the finished
        // field list. The names must match those above, or the event keeps its default loader and
        // LoadSceneCalls is not reached from a template.
        for (auto& f : d.Info().fields) {
            if (f.name == "onAppResume") f.load = &LoadEvent<&GlobalManager::onAppResume>;
            if (f.name == "onInterstitialWillShow") f.load = &LoadEvent<&GlobalManager::onInterstitialWillShow>;
        }
    });
    // Placed on cameras by scenes and templates; scripts do not name it.
    engine::Declare<CameraBannerAdjust>("CameraBannerAdjust", [](ClassDecl<CameraBannerAdjust>& d) {
        // Only debug is declared; the scales and the offset are worked out at run time and are not
        // meant to be loaded.
        d.Base<engine::Component>().Hidden().Field<&CameraBannerAdjust::debug>("debug");
    });
}

}  // namespace lumo
