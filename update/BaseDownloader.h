// BaseDownloader: a download that a frame-stepped task waits on. The scheduler asks
// its still-waiting test once per frame; `isError` tells how it ended.
#pragma once

#include "engine/time/Task.h"

namespace lumo {

class BaseDownloader : public engine::WaitCondition {
public:
    // Set when the transfer failed.
    bool isError() const { return m_isError; }
    // Releases the transfer; does nothing in the base.
    virtual void Dispose() {}

protected:
    bool m_isError = false;
};

}  // namespace lumo
