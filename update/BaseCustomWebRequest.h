// BaseCustomWebRequest: a transfer with its own progress that a frame-stepped task
// waits on, such as a streaming fetch into a file.
#pragma once

#include <functional>

#include "engine/time/Task.h"

namespace lumo {

class BaseCustomWebRequest : public engine::WaitCondition {
public:
    // Called with the progress (0..1) at each still-waiting test; may be empty.
    std::function<void(float)> OnProgress;
    bool isError = false;

    // Whether the transfer failed.
    virtual bool IsError() const { return isError; }
    // 0..1.
    virtual float Progress() const { return 0.0f; }
    // Releases the transfer and what it holds open.
    virtual void Dispose() {}
};

}  // namespace lumo
