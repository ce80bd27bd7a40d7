// Large draws split their rows in bands shared between the calling thread and a
// few render threads. Each pixel is still written by one thread with the same
// arithmetic, so the result does not depend on how the rows were split.
#pragma once

#include <cstddef>
#include <functional>

namespace lumo::engine {

// Runs `rows(from, to)` over rows first..last (inclusive) and returns when all
// are done. Draws of fewer than `kBandPixels` pixels stay on the calling thread;
// so does everything while the render threads are busy (the caller takes the
// bands nobody started).
void ForRowBands(int first, int last, size_t pixelsPerRow, const std::function<void(int, int)>& rows);

inline constexpr size_t kBandPixels = 128 * 1024;

// How many render threads help (default: up to 3, fewer on small machines; 0:
// the calling thread draws alone). Set it before drawing, not during.
void SetRenderThreads(unsigned count);
unsigned RenderThreads();

}  // namespace lumo::engine
