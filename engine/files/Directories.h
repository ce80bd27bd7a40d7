// Directories: where the app reads its package and keeps its data, set by the runner.
#pragma once

#include <string>

namespace lumo::engine {

struct Directories {
    std::string packageDir;   // read-only package data, plain path
    std::string packageUrl;   // the same as a URL, read through web requests
    std::string writableDir;  // persistent: installed content, databases, preferences
    std::string cacheDir;     // temporary cache

    // Sets the package directory and its file:// URL form (made absolute).
    void SetPackage(const std::string& dir);
};

}  // namespace lumo::engine
