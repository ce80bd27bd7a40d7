/*
 * Acts only on a change of module: it records the name, reports the screen and then decides on an
 * interstitial.
 */
#include "launch/ModuleManager.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "services/PluginManager.h"

namespace lumo {

bool ModuleManager::EnterModule(const std::string& moduleName, bool isShowAd) {
    if (moduleName == currentModuleName) return false;
    // The name is stored before the ad is tried, so a refused or failed ad is not tried again by
    // re-entering the same module.
    currentModuleName = moduleName;
    PluginManager* plugins = PluginManager::Instance();
    plugins->analyticsPlugin()->SendScreenEvent(moduleName);
    if (!isShowAd) return false;
    engine::Scene* scene = GetWorld().ActiveScene();
    // With showBannerSceneIdx at 2, a scene with build index 1 shows no ad and one with index 2
    // may.
    if (!scene || scene->buildIndex < plugins->showBannerSceneIdx) return false;
    try {
        return plugins->adsPlugin()->ShowAd(AdType::AdTypeInterstitialAds);
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("ModuleManager: the interstitial request failed: ") + e.what());
        return false;
    }
}

}  // namespace lumo
