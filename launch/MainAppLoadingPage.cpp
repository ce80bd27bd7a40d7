/*
 * Clears the sub-app's state and then brings the hub back in two asynchronous steps. OnFirstFrame
 * runs TearDown and requests the loading canvas; PlaceCanvas fits the canvas to its parent and
 * fades its block. The end of the fade activates the "Script" child, which starts the new runtime.
 * Teardown therefore has to come first, and the callbacks hold handles because the page, the
 * canvas or the block may be gone when they run.
 */
#include "launch/MainAppLoadingPage.h"

#include <exception>

#include "assets/AssetBundleManager.h"
#include "assets/LumoResManager.h"
#include "audio/Lumo_AudioManager.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetStore.h"
#include "engine/bundles/ObjectTemplate.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/AssetClasses.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "messaging/Lumo_Messenger.h"
#include "script/LuaManager.h"
#include "services/GlobalManager.h"
#include "script/Util.h"
#include "services/PluginManager.h"
#include "toolkit/effects/Lumo_TransformExtension.h"

namespace lumo {

using engine::Log;

const std::vector<std::string>& MainAppLoadingPage::KeptBundles() {
    static const std::vector<std::string> kept = {"mainapp/mainapp_comm.zorb3d", "mainapp/mainapp_bgm1.zorb3d",
                                                  "mainapp/mainapp_bgm2.zorb3d"};
    return kept;
}

void MainAppLoadingPage::OnFirstFrame() {
    // The loading bundle is not in KeptBundles, so it is requested only after DisposeAll has run.
    TearDown();
    engine::Handle<MainAppLoadingPage> self(this);
    AssetBundleManager::Instance()->LoadAsset(kLoadingBundle, [self](engine::AssetBundle* bundle) {
        auto* page = self.Get();
        if (!page || !bundle) return;
        auto* tpl = bundle->LoadAsset<engine::ObjectTemplate>("LoadingCanvas");
        if (!tpl) return;
        // When the scene has no "Canvas", the loading canvas is instantiated without a parent.
        engine::SceneObject* parent = page->GetWorld().Find("Canvas");
        engine::SceneObject* canvas = engine::InstantiateTemplate(*tpl, parent ? parent->GetTransform() : nullptr);
        if (canvas) page->PlaceCanvas(canvas);
    });
}

// Services are tested with IsInited before use where teardown has nothing to do if they do not
// exist, because Instance would create one merely to clear it.
void MainAppLoadingPage::TearDown() {
    if (GlobalManager::IsInited()) {
        GlobalManager* g = GlobalManager::Instance();
        g->onAppResume.RemoveAllListeners();
        g->onInterstitialWillShow.RemoveAllListeners();
    }
    PluginManager::Instance()->RemoveAllAds();
    Util::SendCanShowInterstitialAd(false);
    if (AssetBundleManager::IsInited()) AssetBundleManager::Instance()->DisposeAll(KeptBundles());
    if (LumoResManager::IsInited()) LumoResManager::Instance()->DisposeAll(false);
    if (LuaManager::IsInited()) {
        LuaManager* host = LuaManager::Instance();
        // A failing Close is logged and the host object is destroyed all the same. If it stayed,
        // ScriptHostStarter would find a host and make no new one.
        try {
            host->Close();
        } catch (const std::exception& e) {
            Log::Exception(std::string("MainAppLoadingPage: ") + e.what());
        }
        GetWorld().Destroy(host->Object());
        if (Lumo_AudioManager::IsInited()) Lumo_AudioManager::Instance()->StopAll(false);
    }
    // Message types are dropped after the runtime has closed, so script listeners have had their
    // chance to be removed by the close itself.
    Lumo_Messenger::Cleanup();
}

void MainAppLoadingPage::PlaceCanvas(engine::SceneObject* canvas) {
    loading = canvas;
    // Anchors at the parent's two opposite corners with zero offsets make the canvas cover its
    // parent at whatever size it has.
    if (auto* rect = canvas->GetComponent<engine::RectTransform>()) {
        rect->anchorMin = {0.0f, 0.0f};
        rect->anchorMax = {1.0f, 1.0f};
        rect->SetOffsetMin({0.0f, 0.0f});
        rect->SetOffsetMax({0.0f, 0.0f});
    }
    engine::Transform* t = canvas->GetTransform();
    Lumo_TransformExtension::SetLocalPosZ(t, 0.0f);
    Lumo_TransformExtension::SetLocalScaleX(t, 1.0f);
    Lumo_TransformExtension::SetLocalScaleY(t, 1.0f);
    Lumo_TransformExtension::SetLocalScaleZ(t, 1.0f);
    canvas->SetName("[MainAppLoading]");

    engine::Transform* blockT = t->Find("Block");
    auto* block = blockT ? blockT->Object()->GetComponent<engine::Image>() : nullptr;
    engine::Handle<engine::SceneObject> held(canvas);
    // Normally runs about 0.4 s later, after a delay of 0.1 and a fade of 0.3, hence the handles.
    // The block is transparent by then but still active, so its raycastTarget is switched off to
    // let touches through. Unused assets are unloaded before the script starts loading its own.
    auto finish = [held, blockH = engine::Handle<engine::Image>(block)] {
        if (auto* b = blockH.Get()) b->raycastTarget = false;
        engine::AssetStore::Shared().UnloadUnusedAssets();
        engine::SceneObject* c = held.Get();
        // A canvas already marked for destruction must not activate its script, which would start
        // a runtime for a screen that is going away.
        if (!c || c->DestroyPending()) return;
        if (engine::Transform* script = c->GetTransform()->Find("Script")) script->Object()->SetActive(true);
    };
    // Without a block there is no fade to wait for, so finish is called directly; otherwise the
    // runtime would never start.
    if (!block) {
        Log::Warning("MainAppLoadingPage: the loading canvas has no Block image");
        return finish();
    }
    block->Object()->SetActive(true);
    engine::DOFade(block, 0.0f, 0.3f).SetDelay(0.1f).OnComplete(finish);
}

}  // namespace lumo
