/*
 * Splits the bar between a delivery's archives: three fill 0 to 0.1, 0.1 to 0.5 and 0.5 to 0.9,
 * two fill 0 to 0.4 and 0.5 to 0.9.
 */
#include "update/ProgressWindow.h"

namespace lumo {

ProgressWindow ProgressWindow::Package(int step, int total) {
    if (total == 3) {
        switch (step) {
            case 1: return {0.0f, 0.1f};
            case 2: return {0.1f, 0.4f};
            case 3: return {0.5f, 0.4f};
            default: return {};
        }
    }
    if (step == 1) return {0.0f, 0.4f};
    if (step == 2 || step == 3) return {0.5f, 0.4f};
    return {};
}

ProgressWindow ProgressWindow::Background(int step, int total) {
    if (total == 1) return {0.0f, 1.0f};
    return Package(step, total);
}

}  // namespace lumo
