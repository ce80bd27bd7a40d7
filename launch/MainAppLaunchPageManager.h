// MainAppLaunchPageManager: the app's first screen. On its first frame it reads
// config.json from the package (through a web request on the package URL), has
// the downloader bring the packaged hub into the writable directory, and sets up
// the terms link; when the hub content is in place (the enter step) it closes any
// script runtime, drops the scripts' resume listeners and instantiates the launch
// screen "Launch" from the launch-page bundle.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/EngineObject.h"
#include "engine/time/Task.h"

namespace lumo::engine {
class Text;
}

namespace lumo {

class MainAppLaunchPageManager : public engine::Component {
public:
    static constexpr const char* kLaunchBundle = "mainapp/mainapp_launchpage_assets.zorb3d";
    static constexpr const char* kChineseLinkText =
        "点击继续，同意<color=#FCE23E><a href=1> 使用条款</a></color> 及 <color=#FCE23E><a href=2>隐私政策</a></color>。";

    engine::Handle<engine::Component> logoAnim;
    engine::Handle<engine::Text> link;

    // "1" opens the terms of use, "2" the privacy policy, in the in-app browser.
    void LinkTouchCall(const std::string& index);
    // The page a link opens on this platform ("" for an unknown index).
    std::string LinkUrl(const std::string& index) const;

    // The publishers' web sites (build settings LUMO_PUBLISHER_IOS_SITE and
    // LUMO_PUBLISHER_ANDROID_SITE).
    static const char* IosSite();
    static const char* AndroidSite();

protected:
    void OnFirstFrame() override;

private:
    engine::Task LaunchPage();
    void EnterGame();
};

}  // namespace lumo
