// MainThreadQueue: the one way other threads reach the main thread. Actions and
// by-name messages are delivered in the order posted, at the start of a frame.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace lumo::engine {

class World;

class MainThreadQueue {
public:
    // Any thread.
    void Post(std::function<void()> action);
    // Any thread: calls `method` with `arg` on the scene object named `objectName`.
    void PostMessage(std::string objectName, std::string method, std::string arg);

    // Main thread: runs what was posted before the call; later posts wait for the next drain.
    size_t Drain();
    size_t Pending() const;

    explicit MainThreadQueue(World& world) : m_world(world) {}

private:
    World& m_world;
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_items;
};

}  // namespace lumo::engine
