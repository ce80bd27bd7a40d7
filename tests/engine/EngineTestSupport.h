// Helpers shared by the engine tests: a plain component.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "engine/core/Component.h"

namespace lumo::engine::test {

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
