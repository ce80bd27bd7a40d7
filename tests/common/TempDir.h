// A fresh directory under the system temp dir, removed with its contents.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace lumo::testing {

// Gives a test a private scratch directory that lives as long as the object: the constructor
// creates it, Write fills it and the destructor deletes it. Copying is disabled because two owners
// would delete the same directory.
class TempDir {
public:
    TempDir() {
        // Separates directories within one process, as the pid does between processes.
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("lumo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A reused pid could otherwise inherit leftover files.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        // Collects a removal error that would otherwise throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return (m_path / rel).string(); }

    void Write(const std::string& rel, const std::string& bytes) const {
        auto p = m_path / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path m_path;
};

}  // namespace lumo::testing
