/*
 * Registers four launch classes with the script binder through one Declare call each.
 * ModuleManager is the one described for scripts, with its Instance and IsInited routed through
 * two small wrapper functions. The other three are components marked Hidden, whose declared fields
 * are handles. Nothing is created here: each lambda only fills in the class description it is
 * given.
 */
#include "launch/LaunchApi.h"

#include "engine/core/Transform.h"
#include "engine/lua/ClassDecl.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "launch/MainAppLaunchController.h"
#include "launch/MainAppLaunchPageManager.h"
#include "launch/MainAppLoadingPage.h"
#include "launch/ModuleManager.h"
#include "launch/ScriptHostStarter.h"

namespace lumo {
namespace {

// The wrappers give the binder plain functions whose addresses can be template arguments. Instance
// makes the service when there is none, so a script that only wants to test for it has to use
// IsInited.
ModuleManager* MmInstance() { return ModuleManager::Instance(); }
bool MmIsInited() { return ModuleManager::IsInited(); }

}  // namespace

void DeclareLaunchApi() {
    using engine::ClassDecl;
    using engine::Declare;
    Declare<ModuleManager>("ModuleManager", "Records the module the player is in and reports each change.", [](ClassDecl<ModuleManager>& d) {
        d.Base<engine::Component>()
            .StaticProperty<&MmInstance>("Instance", "The service, made on first use.")
            .Static<&MmIsInited>("IsInited", "Whether the service exists (never makes it).")
            .Field<&ModuleManager::currentModuleName>("currentModuleName", "The module last entered (\"\" at first).")
            .Method<&ModuleManager::EnterModule>("EnterModule", "Enters a module: an analytics screen when it changed, maybe an interstitial; true when one was shown.");
    });
    // Placed by the app's scenes and templates; scripts do not name them.
    Declare<MainAppLaunchController>("MainAppLaunchController", [](ClassDecl<MainAppLaunchController>& d) {
        // Only the handles are declared; the timer, the ticks and the flags are run-time state the
        // controller sets itself. A handle may stay unset, because the controller tests each one
        // before use.
        d.Base<engine::Component>()
            .Hidden()
            .Field<&MainAppLaunchController::luaCom>("luaCom")
            .Field<&MainAppLaunchController::loadingBarGroup>("loadingBarGroup")
            .Field<&MainAppLaunchController::progress>("progress")
            .Field<&MainAppLaunchController::loading>("loading")
            .Field<&MainAppLaunchController::ball>("ball");
    });
    Declare<MainAppLaunchPageManager>("MainAppLaunchPageManager", [](ClassDecl<MainAppLaunchPageManager>& d) {
        d.Base<engine::Component>()
            .Hidden()
            .Field<&MainAppLaunchPageManager::logoAnim>("logoAnim")
            .Field<&MainAppLaunchPageManager::link>("link");
    });
    Declare<ScriptHostStarter>("ScriptHostStarter",
                               [](ClassDecl<ScriptHostStarter>& d) { d.Base<engine::Component>().Hidden(); });
    // PlaceCanvas overwrites `loading` with the canvas it has just instantiated, so a value set
    // earlier does not last.
    Declare<MainAppLoadingPage>("MainAppLoadingPage", [](ClassDecl<MainAppLoadingPage>& d) {
        d.Base<engine::Component>().Hidden().Field<&MainAppLoadingPage::loading>("loading");
    });
}

}  // namespace lumo
