// UpdateNative: what the downloader asks of the phone's native side: whether the
// device is in China, the store name, the server lists, a toast, and analytics
// events. By default each goes through PluginManager's facades (which answer
// their fixed defaults off a phone); a native failure counts as the default
// answer, so a broken native side never stops an update. Tests replace them.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace lumo {

struct UpdateNative {
    std::function<bool()> isInCN;
    std::function<std::string()> getAppStoreName;
    std::function<std::string()> getMainAppUrls;
    std::function<void(const std::string&)> makeToast;
    std::function<void(const std::string&, const std::map<std::string, std::string>&)> sendEvent;

    // The facades of PluginManager.
    static UpdateNative Plugins();

    // The hooks in force; each missing one answers the off-phone default.
    bool IsInCN() const;
    std::string AppStoreName() const;
    std::string MainAppUrls() const;
    void Toast(const std::string& text) const;
    void Event(const std::string& name, const std::map<std::string, std::string>& data) const;
};

}  // namespace lumo
