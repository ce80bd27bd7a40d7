// What the fuzz targets share: a scratch directory of their own, and quiet logs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/core/Log.h"

namespace lumo::fuzz {

// A directory for this process, made once and kept for the run (a fuzz run is
// millions of inputs: it is emptied, not made again, for each), and removed at exit.
inline const std::string& ScratchDir() {
    // Never freed: the removal at exit may run after static objects are gone.
    static const std::string* dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumo-fuzz-" + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        auto* made = new std::string(std::filesystem::weakly_canonical(d).string());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return made;
    }();
    return *dir;
}

// Keeps the console quiet: every refused input writes its reason to the log.
inline void QuietLog() {
    static const bool once = [] {
        engine::Log::SetConsole(false);
        return true;
    }();
    (void)once;
}

// Stops the run at once with `what`: libFuzzer records the input as a crash.
[[noreturn]] inline void Violation(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

}  // namespace lumo::fuzz
