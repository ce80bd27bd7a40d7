// ArchiveUnzip: the unpacking of one downloaded archive on a worker thread. The
// worker touches only the archive and its destination: it extracts with the safe
// checks of ZipArchive (an unsafe archive extracts nothing) and deletes the archive
// when the extraction fails. The main thread polls Done(), an atomic flag.
//
// A task stopped while its unpack runs leaves the worker to finish; Busy() tells
// later fetches of the same archive to wait for it, so two writers never meet.
#pragma once

#include <memory>
#include <string>

#include "engine/time/Task.h"

namespace lumo::engine {
class World;
class WorkerJob;
}  // namespace lumo::engine

namespace lumo {

class ArchiveUnzip {
public:
    // Hands the extraction of `archive` into `destDir` to a worker of `world`.
    // Main thread only.
    static std::shared_ptr<ArchiveUnzip> Start(engine::World& world, std::string archive, std::string destDir);
    // Whether an unpack of `archive` (the same path) started earlier still runs or
    // waits for a worker. Main thread only.
    static bool Busy(const std::string& archive);

    // Frame-stepped: waits for an earlier unpack of the same archive, hands this one
    // to a worker of `world` and checks its flag at the end of every frame until
    // it is set. A failure is logged with `tag`; the caller goes on either way.
    static engine::Task Unpack(engine::World& world, std::string archive, std::string destDir, std::string tag);
    // Frame-stepped: ends once no earlier unpack of `archive` runs (at once when none).
    static engine::Task WaitIdle(std::string archive);

    // Set once by the worker at the very end.
    bool Done() const;
    // Valid once Done(): whether everything was extracted, and why not.
    bool Succeeded() const;
    const std::string& Error() const;

private:
    struct Result;
    std::shared_ptr<engine::WorkerJob> m_job;
    std::shared_ptr<Result> m_result;
};

}  // namespace lumo
