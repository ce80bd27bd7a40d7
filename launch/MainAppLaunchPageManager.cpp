/*
 * Takes the app from its first frame to the launch screen. LaunchPage waits for the configuration,
 * gives the downloader its completion handler, starts the copy of the hub and then prepares the
 * link text. EnterGame runs from that handler, clears away any earlier script runtime and loads
 * the launch bundle. Link touches take a separate path through LinkTouchCall and LinkUrl and do
 * not affect the launch.
 */
#include "launch/MainAppLaunchPageManager.h"

#include <exception>

#include "assets/AssetBundleManager.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/ObjectTemplate.h"
#include "engine/core/Language.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/lua/AssetClasses.h"
#include "engine/ui/Text.h"
#include "engine/web/BufferReceiveHandler.h"
#include "engine/web/WebRequest.h"
#include "launch/AppConst.h"
#include "script/LuaManager.h"
#include "services/GlobalManager.h"
#include "services/PluginManager.h"
#include "update/AppUpdateAndDownloader.h"

#ifndef LUMO_PUBLISHER_IOS_SITE
// Used only when the build defines no site. LinkUrl appends paths that begin with a slash, so a
// replacement should not end in one.
#define LUMO_PUBLISHER_IOS_SITE "https://ios.publisher.example.invalid"
#endif
#ifndef LUMO_PUBLISHER_ANDROID_SITE
#define LUMO_PUBLISHER_ANDROID_SITE "https://android.publisher.example.invalid"
#endif

namespace lumo {

using engine::Log;

const char* MainAppLaunchPageManager::IosSite() { return LUMO_PUBLISHER_IOS_SITE; }
const char* MainAppLaunchPageManager::AndroidSite() { return LUMO_PUBLISHER_ANDROID_SITE; }

void MainAppLaunchPageManager::OnFirstFrame() { StartTask(LaunchPage()); }

// The braces end the request before the downloader starts, and `body` with it, since the request
// owns the handler. A failed request only skips SetConfig: the launch goes on with the values
// AppConst already has.
engine::Task MainAppLaunchPageManager::LaunchPage() {
    {
        engine::WebRequest request(GetWorld().Dirs().packageUrl + "/config.json");
        auto* body = request.SetReceiveHandler(std::make_unique<engine::BufferReceiveHandler>());
        request.Send(&GetWorld());
        co_await engine::Wait(request);
        if (!request.IsTransportError() && !request.IsHttpError()) AppConst::SetConfig(body->Text());
    }

    AppUpdateAndDownloader& s = *AppUpdateAndDownloader::Instance();
    engine::Handle<MainAppLaunchPageManager> self(this);
    // The handler has to be in place before InitGame is called, so that a completion reported
    // during the call is not lost.
    s.OnComplete = [self](std::string) {
        if (auto* page = self.Get()) page->EnterGame();
    };
    s.InitGame();

    if (engine::Text* text = link.Get()) {
        // Only Chinese replaces the text; other languages keep what the text component already
        // shows. The href values 1 and 2 in the replacement are the indexes LinkUrl understands.
        if (engine::IsChineseLanguage(GetWorld().GetDevice().language)) text->text = kChineseLinkText;
        text->onLinkClick = [self](std::string index) {
            if (auto* page = self.Get()) page->LinkTouchCall(index);
        };
    }
}

// Runs inside the downloader's OnComplete, which it clears: it touches nothing
// of that handler afterwards.
void MainAppLaunchPageManager::EnterGame() {
    Log::Info("======Enter Game========");
    // An exception from closing the old runtime is logged and goes no further, so the launch
    // screen is still loaded.
    try {
        GlobalManager::Instance()->onAppResume.RemoveAllListeners();
        if (LuaManager::IsInited()) {
            LuaManager* host = LuaManager::Instance();
            host->Close();
            GetWorld().Destroy(host->Object());
        }
    } catch (const std::exception& e) {
        Log::Exception(std::string("MainAppLaunchPageManager: ") + e.what());
    }
    AppUpdateAndDownloader::Instance()->OnComplete = nullptr;
    // The callback captures nothing, so it does not depend on this page still existing when the
    // bundle arrives. A missing bundle or template leaves the screen as it is.
    AssetBundleManager::Instance()->LoadAsset(kLaunchBundle, [](engine::AssetBundle* bundle) {
        if (!bundle) return;
        if (auto* tpl = bundle->LoadAsset<engine::ObjectTemplate>("Launch")) engine::InstantiateTemplate(*tpl, nullptr);
    });
}

// The paths differ by platform as well as the site: index "1" gives "/terms-of-use" on iOS and
// "/term-of-service" elsewhere. Platforms other than iOS use the Android site.
std::string MainAppLaunchPageManager::LinkUrl(const std::string& index) const {
    bool ios = GetWorld().GetDevice().platform == engine::Platform::IOS;
    std::string site = ios ? IosSite() : AndroidSite();
    if (index == "1") return site + (ios ? "/terms-of-use" : "/term-of-service");
    if (index == "2") return site + (ios ? "/privacy-policy" : "/privacy");
    return "";
}

void MainAppLaunchPageManager::LinkTouchCall(const std::string& index) {
    std::string url = LinkUrl(index);
    if (url.empty()) return;
    PluginManager::Instance()->internalSDk()->openUrlInApp(url);
    Log::Info(index == "1" ? "touch terms" : "touch privacy");
}

}  // namespace lumo
