/*
 * Extracts archives on worker threads while main-thread tasks follow along frame by frame. Start
 * gives the job a shared Result and notes the archive's path in one process-wide list; Busy prunes
 * that list and answers from it, and Unpack chains the steps: wait until idle, start, poll. The
 * Result carries no lock, so a caller must see Done() before it reads Error().
 */
#include "update/ArchiveUnzip.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/time/Workers.h"
#include "update/ZipArchive.h"

namespace lumo {

// Written by the worker before its job's done flag, read after it.
struct ArchiveUnzip::Result {
    bool ok = false;
    std::string error;
};

namespace {

struct Running {
    std::string archive;
    std::weak_ptr<engine::WorkerJob> job;  // expires once the pool let go of it
};

// One list for the whole process, without a lock: this is why Start and Busy belong to the main
// thread.
std::vector<Running>& RunningUnzips() {
    static std::vector<Running> running;
    return running;
}

}  // namespace

std::shared_ptr<ArchiveUnzip> ArchiveUnzip::Start(engine::World& world, std::string archive, std::string destDir) {
    auto unzip = std::make_shared<ArchiveUnzip>();
    auto result = std::make_shared<Result>();
    unzip->m_result = result;
    // The job holds its own reference to the Result, so it can still write there after the
    // ArchiveUnzip has been dropped.
    unzip->m_job = world.Workers().Run([result, archive, destDir] {
        std::string why;
        result->ok = ZipArchive::Extract(archive, destDir, &why);
        result->error = why;
        if (!result->ok) {
            std::error_code ec;
            if (std::filesystem::exists(archive, ec)) std::filesystem::remove(archive, ec);
        }
    });
    RunningUnzips().push_back({std::move(archive), unzip->m_job});
    return unzip;
}

bool ArchiveUnzip::Busy(const std::string& archive) {
    auto& running = RunningUnzips();
    // Finished and expired jobs are dropped on each call, which keeps the list from growing.
    std::erase_if(running, [](const Running& r) {
        auto job = r.job.lock();
        return !job || job->Done();
    });
    return std::any_of(running.begin(), running.end(), [&](const Running& r) { return r.archive == archive; });
}

engine::Task ArchiveUnzip::WaitIdle(std::string archive) {
    // By reference: GCC 12 destroys a by-value capture inside co_await twice.
    if (Busy(archive)) co_await engine::WaitWhile([&archive] { return Busy(archive); });
}

engine::Task ArchiveUnzip::Unpack(engine::World& world, std::string archive, std::string destDir, std::string tag) {
    co_await WaitIdle(archive);
    auto unzip = Start(world, archive, destDir);
    // At least one frame end passes, even when the job finishes at once.
    do {
        co_await engine::EndOfFrame();
    } while (!unzip->Done());
    if (!unzip->Succeeded()) engine::Log::Error(tag + "unzip failed, the archive is removed: " + unzip->Error());
}

bool ArchiveUnzip::Done() const { return m_job->Done(); }

bool ArchiveUnzip::Succeeded() const { return Done() && !m_job->Failed() && m_result->ok; }

const std::string& ArchiveUnzip::Error() const { return m_job->Failed() ? m_job->Error() : m_result->error; }

}  // namespace lumo
