// HubStart: the start step of `lumo run` until the launch sequence exists. As the
// launch does, it extracts the packaged hub and sub-apps into the writable
// directory, then switches update mode on (when there is a content server) and
// updates the hub, logs the outcome, and hands over to `onDone`. For the script
// entry on a phone it only lays the package's content down, over what an earlier
// run left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/time/Task.h"

namespace lumo::app {

class HubStart : public engine::Component {
public:
    // Base URLs of the content servers, in probe order; empty: no server, so the
    // update completes without contacting one.
    std::vector<std::string> servers;
    // Called once when the update has ended, whatever its outcome.
    std::function<void()> onDone;
    // Lay the package's hub down again even when this version was extracted
    // before, and skip the hub update.
    bool extractOnly = false;

    // Makes the downloader and the background queue use these servers (in probe
    // order) and switches update mode on; nothing for none. What to call them in logs.
    static std::string UseServers(const std::vector<std::string>& servers);
    // Starts the script host (Comm/Main.lua and its Main); false, with an error
    // line, when the entry is missing.
    static bool StartScripts();

protected:
    // Starts at the first frame, so that the fields set after AddComponent count.
    void OnFirstFrame() override;

private:
    engine::Task Start();
};

}  // namespace lumo::app
