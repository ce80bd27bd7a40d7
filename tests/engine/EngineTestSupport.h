// Helpers shared by the engine tests: a scratch directory and a plain component.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "engine/core/Component.h"

namespace lumo::engine::test {

// A fresh directory under the system temp dir, removed with its contents.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("lumo-engine-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return (m_path / rel).string(); }

private:
    std::filesystem::path m_path;
};

// A component that owns tasks and message handlers; `onFrame` runs once on its next frame update.
class Host : public Component {
public:
    std::function<void()> onFrame;

protected:
    void OnFrame() override {
        if (auto action = std::move(onFrame)) {
            onFrame = nullptr;
            action();
        }
    }
};

}  // namespace lumo::engine::test
