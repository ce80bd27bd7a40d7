// AndroidHelper: where the native managers live and how the adapters reach them.
// Each manager is a native singleton read from its static field "instance" once
// and kept (until another native bridge is installed). Every call goes through
// the engine's native bridge; a failure throws engine::NativeError.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/native/NativeValue.h"

namespace lumo {

class AndroidHelper {
public:
    static inline const std::string _internalPkgName = "com.common.android.InternalInterfaceManager";
    static inline const std::string _adsManagerPkgName = "com.common.android.ads.AdsManager";
    static inline const std::string _analyticsManagerPkgName = "com.common.android.analyticscenter.AnalyticsManager";
    static inline const std::string _permissionMangerPkgName = "com.common.android.permission.PermissionHelper";
    static inline const std::string _moregameMangerPkgName = "com.common.android.moregame.MoreGames";

    // The activity that hosts the engine, looked up on each call.
    static engine::NativeValue getObj();
    // The manager instances; the first call reads "instance", later calls return the kept reference.
    static engine::NativeValue getInternalAndroidObject();
    static engine::NativeValue getAdsManagerAndroidObject();
    static engine::NativeValue getAnalyticsManagerAndroidObject();
    static engine::NativeValue getPermissionManagerAndroidObject();
    static engine::NativeValue getMoregamesManagerAndroidObject();
    // A new java.util.HashMap holding the entries (an empty map for none).
    static engine::NativeValue javaMapFromDic(const std::map<std::string, std::string>& dic);

    // The static "instance" of `className`, not kept.
    static engine::NativeValue Singleton(const std::string& className);
    // Calls `method` on `target` with the signature that the arguments' types and
    // `resultDescriptor` ("V", "Z", "I", "J", "F", "Ljava/lang/String;") give;
    // the typed result, unchanged.
    static engine::NativeValue Call(const engine::NativeValue& target, const std::string& method,
                                    const std::string& resultDescriptor, const std::vector<engine::NativeValue>& args = {});
};

}  // namespace lumo
