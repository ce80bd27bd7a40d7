// Xvfb: a virtual X display of its own for the window tests (CI has no screen).
// Started on a free display number, named in DISPLAY for this process while it
// lives, stopped when it ends or the process does.
#pragma once

#include <string>

#include <sys/types.h>

namespace lumo::test {

class Xvfb {
public:
    // Throws std::runtime_error when Xvfb cannot be started.
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_previous;
    bool m_hadPrevious = false;
};

}  // namespace lumo::test
