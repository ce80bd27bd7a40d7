// GlobalManager: the singleton service "[GlobalManager]". At creation it applies
// the app-wide frame rate and multi-touch switch. The native side's notice that
// the app came back to the foreground (OnApplicationWillEnterForeground, a
// by-name callback) raises onAppResume and, when ads allow it outside the launch
// scenes and no full-screen ad is up, asks for an interstitial; an accepted one
// raises onInterstitialWillShow. Main thread only.
#pragma once

#include "engine/core/SingletonService.h"
#include "services/AppEvent.h"

namespace lumo {

class GlobalManager : public engine::SingletonService<GlobalManager> {
public:
    static constexpr const char* kServiceName = "GlobalManager";

    int frameRate = 60;
    bool multiTouchEnabled = false;
    bool resumeShowAd = true;
    AppEvent onAppResume{"onAppResume"};
    AppEvent onInterstitialWillShow{"onInterstitialWillShow"};

    GlobalManager();
    void OnApplicationWillEnterForeground();

protected:
    void OnServiceCreated() override;
};

// Declares GlobalManager and AppEvent for scripts and templates.
void DeclareGlobalManagerApi();

}  // namespace lumo
