/*
 * Puts replaceable hooks in front of the native plugin calls, so that a failed or unset hook gives
 * a default value. Plugins fills the hooks with lambdas over PluginManager. The const methods
 * check that their hook is set and run it through Ask, which logs a std::exception and returns the
 * fallback.
 */
#include "update/UpdateNative.h"

#include <exception>
#include <stdexcept>

#include "engine/core/Log.h"
#include "services/PluginManager.h"

namespace lumo {
namespace {

// A native failure is logged and answered with the default.
template <class R, class F>
R Ask(const char* what, R fallback, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("AppUpdateAndDownload>> native ") + what + " failed: " + e.what());
    }
    return fallback;
}

// Throws rather than returning null, so a missing manager reaches Ask's handler just as a failing
// plugin call does.
PluginManager& Manager() {
    PluginManager* pm = PluginManager::Instance();
    if (!pm) throw std::runtime_error("no world, no PluginManager");
    return *pm;
}

}  // namespace

UpdateNative UpdateNative::Plugins() {
    // The lambdas look the manager up when they run, not here, so the hooks can be built before a
    // manager exists.
    UpdateNative n;
    n.isInCN = [] { return Manager().internalSDk()->isInCN(); };
    n.getAppStoreName = [] { return Manager().internalSDk()->getAppStoreName().value_or(""); };
    n.getMainAppUrls = [] { return Manager().internalSDk()->getMainAppUrls().value_or(""); };
    n.makeToast = [](const std::string& text) { Manager().internalSDk()->makeToast(text); };
    n.sendEvent = [](const std::string& name, const std::map<std::string, std::string>& data) {
        Manager().analyticsPlugin()->SendEvent(name, data);
    };
    return n;
}

bool UpdateNative::IsInCN() const { return isInCN && Ask("isInCN", false, isInCN); }

std::string UpdateNative::AppStoreName() const {
    return getAppStoreName ? Ask("getAppStoreName", std::string(), getAppStoreName) : std::string();
}

std::string UpdateNative::MainAppUrls() const {
    return getMainAppUrls ? Ask("getMainAppUrls", std::string(), getMainAppUrls) : std::string();
}

void UpdateNative::Toast(const std::string& text) const {
    // The comma expression turns a void call into the value 0, since Ask must have something to
    // return.
    if (makeToast) Ask("makeToast", 0, [&] { return makeToast(text), 0; });
}

void UpdateNative::Event(const std::string& name, const std::map<std::string, std::string>& data) const {
    if (sendEvent) Ask("sendEvent", 0, [&] { return sendEvent(name, data), 0; });
}

}  // namespace lumo
