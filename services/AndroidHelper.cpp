/*
 * Reaches the Java managers through the engine's native bridge and hands out references to them.
 * The five manager getters share one path: KeptSingleton checks the getter's own cache and goes to
 * Singleton, which reads the class's static field, only when the cache is void or belongs to
 * another bridge generation. javaMapFromDic and Call work on the current bridge directly. Results
 * are unwrapped with ValueOrThrow, so a failed step ends the call before the next one runs.
 */
#include "services/AndroidHelper.h"

#include <algorithm>

#include "engine/native/NativeBridge.h"
#include "engine/native/NativeSignature.h"

namespace lumo {
namespace {

using engine::NativeBridge;
using engine::NativeValue;

std::string Slashed(std::string name) {
    std::replace(name.begin(), name.end(), '.', '/');
    return name;
}

// A manager reference kept for as long as the same bridge is installed.
struct Kept {
    unsigned long long generation = 0;
    NativeValue value;
};

NativeValue KeptSingleton(Kept& kept, const std::string& className) {
    // The generation is stored only after the lookup succeeds, so a throwing lookup leaves the
    // cache as it was and the next call tries again.
    if (kept.generation != NativeBridge::Generation() || kept.value.IsVoid()) {
        kept.value = AndroidHelper::Singleton(className);
        kept.generation = NativeBridge::Generation();
    }
    return kept.value;
}

}  // namespace

NativeValue AndroidHelper::Singleton(const std::string& className) {
    NativeBridge& bridge = NativeBridge::Current();
    auto cls = bridge.FindClass(className);
    // A JNI field descriptor spells the class with slashes, so com.common.android.ads.AdsManager
    // becomes Lcom/common/android/ads/AdsManager; here, while FindClass above gets the dotted
    // name.
    auto field = bridge.GetStaticField(cls.ValueOrThrow(), "instance", "L" + Slashed(className) + ";");
    return field.ValueOrThrow();
}

NativeValue AndroidHelper::getObj() { return NativeBridge::Current().CurrentActivity().ValueOrThrow(); }

NativeValue AndroidHelper::getInternalAndroidObject() {
    static Kept kept;  // _internalJavaObj
    return KeptSingleton(kept, _internalPkgName);
}

NativeValue AndroidHelper::getAdsManagerAndroidObject() {
    static Kept kept;  // _adsManagerJavaObj
    return KeptSingleton(kept, _adsManagerPkgName);
}

NativeValue AndroidHelper::getAnalyticsManagerAndroidObject() {
    static Kept kept;  // _analyticsManagerJavaObj
    return KeptSingleton(kept, _analyticsManagerPkgName);
}

NativeValue AndroidHelper::getPermissionManagerAndroidObject() {
    static Kept kept;  // _permissonManagerJavaObj
    return KeptSingleton(kept, _permissionMangerPkgName);
}

NativeValue AndroidHelper::getMoregamesManagerAndroidObject() {
    static Kept kept;  // _moregameManagerJavaObj
    return KeptSingleton(kept, _moregameMangerPkgName);
}

NativeValue AndroidHelper::javaMapFromDic(const std::map<std::string, std::string>& dic) {
    NativeBridge& bridge = NativeBridge::Current();
    auto cls = bridge.FindClass("java.util.HashMap");
    NativeValue map = bridge.NewObject(cls.ValueOrThrow(), "()V", {}).ValueOrThrow();
    // Strings are values here, so there are no temporary native strings to release.
    for (auto& [key, value] : dic) {
        // The signature is written out because Java erases HashMap's type parameters: put takes
        // Objects, and a signature derived from two string arguments would not match it.
        auto put = bridge.CallMethod(map, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;",
                                     {NativeValue::String(key), NativeValue::String(value)});
        // The returned previous value is not needed; unwrapping it makes a failed insertion throw.
        put.ValueOrThrow();
    }
    return map;
}

NativeValue AndroidHelper::Call(const NativeValue& target, const std::string& method, const std::string& resultDescriptor,
                                const std::vector<NativeValue>& args) {
    // For example, one string argument with the result "V" gives (Ljava/lang/String;)V.
    std::string signature = engine::NativeSignature::Of(args, resultDescriptor);
    return NativeBridge::Current().CallMethod(target, method, signature, args).ValueOrThrow();
}

}  // namespace lumo
