// ModuleManager: the singleton service "[ModuleManager]" that records which
// module (hub area or sub-app) the player is in. Each change is sent as an
// analytics screen and may show an interstitial. The name outlives hub
// re-entries, so entering the module last entered reports nothing.
#pragma once

#include <string>

#include "engine/core/SingletonService.h"

namespace lumo {

class ModuleManager : public engine::SingletonService<ModuleManager> {
public:
    static constexpr const char* kServiceName = "ModuleManager";

    std::string currentModuleName;

    // True when an interstitial was shown for the change.
    bool EnterModule(const std::string& moduleName, bool isShowAd);
};

}  // namespace lumo
