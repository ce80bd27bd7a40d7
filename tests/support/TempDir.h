// TempDir: a fresh directory for one test, removed with all it holds afterwards.
#pragma once

#include <string>
#include <string_view>

namespace lumo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path()/`relative`.
    std::string operator/(std::string_view relative) const { return m_path + "/" + std::string(relative); }
    // Writes `bytes` to Path()/`relative`, making parent directories; returns the full path.
    std::string Write(std::string_view relative, std::string_view bytes) const;

private:
    std::string m_path;
};

}  // namespace lumo::test
