// `lumo run --source SRC`: the run packs SRC (as `lumo pack`) into a temporary
// folder and runs that package; SourceReload then watches SRC and, a moment after
// the last change, packs it again off the main thread. A pack that fails logs its
// errors and the running content stays. One that succeeds tears the content down
// (script runtime, bundles, loaded resources, sounds, messages, and every object
// made since the run began), swaps the new package in, lays it into the writable
// directory as the script entry does, and starts the hub again at Main. The world,
// its preferences and data.db are untouched. Each reload says what changed.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SourceWatch.h"
#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/time/Task.h"

namespace lumo::app {

// The temporary folder a --source run packs into and runs from: Out()/package and
// Out()/server. Removed with everything in it when this ends.
class SourceFolder {
public:
    SourceFolder() = default;
    ~SourceFolder();
    SourceFolder(const SourceFolder&) = delete;
    SourceFolder& operator=(const SourceFolder&) = delete;

    // Makes the folder and packs `src` into it; false with every reason in `errors`.
    bool Pack(const std::string& src, std::vector<std::string>& errors);
    const std::string& Out() const { return m_out; }
    std::string PackageDir() const { return m_out + "/package"; }

private:
    std::string m_out;
};

class SourceReload : public engine::Component {
public:
    std::string source;                // SRC
    std::string out;                   // the running package's folder (SourceFolder::Out)
    std::vector<std::string> servers;  // the run's content servers, set again for each start
    double quietSeconds = 0.1;         // a pack starts once SRC has been still this long

    // Reloads that ran (their hub started), and packs that failed.
    int Reloads() const { return m_reloads; }
    int FailedPacks() const { return m_failedPacks; }

protected:
    // Everything alive now belongs to the runner and outlives reloads.
    void OnCreated() override;
    void OnFirstFrame() override;

private:
    struct Pack;
    engine::Task Watch();
    void TearDown(const std::set<std::string>& changedApps);
    bool SwapIn(std::string& why);
    void StartHub();

    SourceWatch m_watch;
    SourceSnapshot m_snapshot;
    std::vector<engine::Handle<engine::SceneObject>> m_keep;
    int m_reloads = 0;
    int m_failedPacks = 0;
};

}  // namespace lumo::app
