// ProgressWindow: the part of the progress bar one archive transfer of a delivery
// fills: it reports start + width * p while it runs.
#pragma once

namespace lumo {

struct ProgressWindow {
    float start = 0.0f;
    float width = 0.0f;

    // The window of archive `step` of `total` in a foreground package delivery.
    static ProgressWindow Package(int step, int total);
    // The same for the background queue, where a single archive fills the bar.
    static ProgressWindow Background(int step, int total);

    float At(float p) const { return start + width * p; }
    float End() const { return start + width; }
    bool operator==(const ProgressWindow&) const = default;
};

}  // namespace lumo
